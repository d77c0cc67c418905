// The engine pages and rendered bitmaps of the pages a view shows. Pages
// are opened on demand; pages and bitmaps outside the visible range are
// released when it moves, so that memory follows what is shown, not what
// has been seen.
#pragma once

#include "pdfview/engine/PdfDocument.h"

#include <wx/bitmap.h>

#include <map>
#include <memory>
#include <vector>

class wxPDFViewPages {
public:
    void SetDocument(const QeraPdf::PdfDocument* document);
    // The engine page, opened on demand; null outside the document.
    QeraPdf::PdfPage* GetPage(int index);
    // The page rendered at size (pixels), as a bitmap of that scale factor
    // (pixels per window unit: the window's content scale); rendered again
    // when the size or the scale changed.
    const wxBitmap& GetCachedBitmap(int index, const wxSize& size, double scale = 1.0);
    void RemoveCachedBitmap(int index);
    void ClearBitmapCache();
    // Releases the pages and bitmaps outside first..last.
    void SetVisiblePages(int first, int last);
    size_t LoadedPageCount() const { return m_pages.size(); }
    size_t CachedBitmapCount() const { return m_bitmaps.size(); }

private:
    // Keeps a bitmap that leaves the cache for the next render of its size.
    void Recycle(wxBitmap& bitmap);
    // A bitmap of size pixels that nobody else holds: a recycled one, or new.
    wxBitmap TakeBitmap(const wxSize& size);

    const QeraPdf::PdfDocument* m_document = nullptr;
    std::map<int, std::unique_ptr<QeraPdf::PdfPage>> m_pages;
    std::map<int, wxBitmap> m_bitmaps;
    // Bitmaps dropped from the cache, rendered into again instead of new
    // ones: a fresh bitmap's pixels are faulted in page by page, which cost
    // more than the rendering. At most SPARE_BITMAPS, the newest last.
    static const size_t SPARE_BITMAPS = 2;
    std::vector<wxBitmap> m_spare;
    wxBitmap m_empty;
};
