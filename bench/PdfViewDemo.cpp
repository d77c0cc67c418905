// Opens the PDF file named on the command line in the PDF view control:
// + and - zoom, w fits the page width, f the whole page, t toggles two
// pages a row, PageUp/PageDown move a page, Ctrl+P prints; the title shows the page.
// With --panel first, the file opens in the document panel instead, with
// its outline, thumbnails and tools on the frame's tool bar.
#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewDocumentPanel.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/toolbar.h>
#include <wx/sizer.h>

class DemoApp : public wxApp {
public:
    bool OnInit() override
    {
        if (argc < 2) {
            wxLogError("Usage: pdfview_demo FILE.pdf [PASSWORD] | --panel FILE.pdf");
            return false;
        }
        if (wxString(argv[1]) == "--panel" && argc > 2) {
            auto* frame = new wxFrame(nullptr, wxID_ANY, argv[2], wxDefaultPosition, wxSize(1100, 750));
            auto* panel = new wxPDFViewDocumentPanel(frame);
            panel->SetToolBar(frame->CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT));
            frame->Show();
            return panel->LoadFile(argv[2]);
        }
        auto* frame = new wxFrame(nullptr, wxID_ANY, argv[1], wxDefaultPosition, wxSize(900, 700));
        auto* view = new wxPDFView(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        const wxString name = argv[1];
        view->Bind(wxEVT_PDFVIEW_PAGE_CHANGED, [frame, view, name](wxCommandEvent& e) {
            frame->SetTitle(wxString::Format("%s - page %d of %d", name, e.GetInt() + 1, view->GetPageCount()));
        });
        view->Bind(wxEVT_PDFVIEW_URL_CLICKED, [](wxCommandEvent& e) { wxLogMessage("Link: %s", e.GetString()); });
        view->Bind(wxEVT_CHAR_HOOK, [view](wxKeyEvent& e) {
            if (e.ControlDown() && e.GetKeyCode() == 'P') {
                view->Print();
                return;
            }
            switch (e.GetKeyCode()) {
            case '+': view->SetZoom(view->GetZoom() * 1.25); break;
            case '-': view->SetZoom(view->GetZoom() / 1.25); break;
            case 'W': view->SetZoomType(wxPDFVIEW_ZOOM_TYPE_PAGE_WIDTH); break;
            case 'F': view->SetZoomType(wxPDFVIEW_ZOOM_TYPE_PAGE_FIT); break;
            case 'T': view->SetDisplayFlags(view->GetDisplayFlags() ^ wxPDFVIEW_DISPLAY_TWO_PAGES); break;
            case WXK_PAGEDOWN: view->NavigateToPage(wxPDFVIEW_PAGE_NAV_NEXT); break;
            case WXK_PAGEUP: view->NavigateToPage(wxPDFVIEW_PAGE_NAV_PREV); break;
            default: e.Skip(); break;
            }
        });
        frame->Show();
        if (!view->LoadFile(argv[1], argc > 2 ? argv[2] : wxString()))
            return false;
        return true;
    }
};

wxIMPLEMENT_APP(DemoApp);
