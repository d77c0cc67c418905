// PDF documents whose first page holds links, and clicks on those links
// in the real view, for the tests of the windows that show a package's PDF
// files.
#pragma once

#include "pdfview/PdfFixtures.h"
#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewImpl.h"

#include <string>
#include <vector>

namespace QeraTest {

// A document of letter pages showing the word; the first page holds one
// link per action, 200 x 40 points each, from the top down (at 700, 600,
// ...). An unreferenced stream of padding bytes makes it as large as asked;
// random bytes (seeded) when it must stay so large in a deflated package.
inline std::string linkedPdf(const std::string& word, int pages, const std::vector<std::string>& actions,
                             std::size_t padding = 0, bool randomPadding = false) {
    PdfWriter w;
    const int annots = w.reserve();
    std::vector<std::string> extras(static_cast<std::size_t>(pages));
    extras[0] = "/Annots " + PdfWriter::ref(annots);
    const int root = addPages(w, std::vector<std::string>(static_cast<std::size_t>(pages), "0 0 612 792"),
                              std::vector<std::string>(static_cast<std::size_t>(pages),
                                                       "BT /F1 24 Tf 72 100 Td (" + word + ") Tj ET"),
                              nullptr, extras);
    std::string links = "[";
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const int y = 700 - 100 * static_cast<int>(i);
        links += "<< /Subtype /Link /Rect [100 " + std::to_string(y) + " 300 " + std::to_string(y + 40) + "] /A " +
                 actions[i] + " >> ";
    }
    w.set(annots, links + "]");
    if (padding > 0) {
        w.add(PdfWriter::stream("", randomPadding ? randomBytes(padding, 11) : std::string(padding, 'p')));
    }
    return w.write(root);
}

inline std::string remote(const std::string& file) {
    return "<< /S /GoToR /F (" + file + ") /D [0 /Fit] >>";
}

// A click on the first page's link number index (see linkedPdf).
inline void clickLink(wxPDFView* view, int index) {
    const QeraPdf::LayoutRect& r = view->GetImpl()->GetLayout().pageRects()[0];
    const double zoom = view->GetZoom();
    const int y = 720 - 100 * index;
    const wxPoint point = view->CalcScrolledPosition(
        wxPoint(static_cast<int>((r.x + 200) * zoom), static_cast<int>((r.y + 792 - y) * zoom)));
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(point);
    up.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(up);
}

} // namespace QeraTest
