// The PDF view control: a scrolled window that shows one PDF document page
// by page. A thin facade over wxPDFViewImpl, which it creates in Create and
// owns; everything it has to say reaches the outside as command events of
// its own types, raised on the control.
#pragma once

#include "pdfview/view/PdfViewLayout.h"

#include <wx/scrolwin.h>
#include <wx/cmndata.h>
#include <wx/sharedptr.h>

#include <functional>
#include <istream>

class wxPDFViewBookmark;
class wxPDFViewImpl;
class wxPrintout;

enum wxPDFViewZoomType : int {
    wxPDFVIEW_ZOOM_TYPE_FREE = QeraPdf::PDFVIEW_ZOOM_TYPE_FREE,
    wxPDFVIEW_ZOOM_TYPE_PAGE_FIT = QeraPdf::PDFVIEW_ZOOM_TYPE_PAGE_FIT,
    wxPDFVIEW_ZOOM_TYPE_PAGE_WIDTH = QeraPdf::PDFVIEW_ZOOM_TYPE_PAGE_WIDTH,
};

enum wxPDFViewPageNavigation : int {
    wxPDFVIEW_PAGE_NAV_NEXT = QeraPdf::PDFVIEW_PAGE_NAV_NEXT,
    wxPDFVIEW_PAGE_NAV_PREV = QeraPdf::PDFVIEW_PAGE_NAV_PREV,
    wxPDFVIEW_PAGE_NAV_FIRST = QeraPdf::PDFVIEW_PAGE_NAV_FIRST,
    wxPDFVIEW_PAGE_NAV_LAST = QeraPdf::PDFVIEW_PAGE_NAV_LAST,
};

enum {
    wxPDFVIEW_DISPLAY_TWO_PAGES = QeraPdf::PDFVIEW_DISPLAY_TWO_PAGES,
    wxPDFVIEW_DISPLAY_COVER_PAGE = QeraPdf::PDFVIEW_DISPLAY_COVER_PAGE,
};

// Flags of Find.
enum {
    wxPDFVIEW_FIND_MATCH_CASE = 1,
    wxPDFVIEW_FIND_BACKWARDS = 2,
};

// Command events (identifier 0) raised on the control; their types are
// integers from wxNewEventType, typed for Bind. Payloads: PAGE_CHANGED
// the most visible page as integer; URL_CLICKED the URI, REMOTE_GOTO and
// LAUNCH the file path, NAMED_ACTION the name, ACTIVITY a text as string;
// UNSUPPORTED_FEATURE the feature code as integer and its name as string.
wxDECLARE_EVENT(wxEVT_PDFVIEW_DOCUMENT_READY, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PDFVIEW_DOCUMENT_CLOSED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PDFVIEW_PAGE_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PDFVIEW_ZOOM_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PDFVIEW_ZOOM_TYPE_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PDFVIEW_URL_CLICKED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PDFVIEW_REMOTE_GOTO, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PDFVIEW_LAUNCH, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PDFVIEW_UNSUPPORTED_FEATURE, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PDFVIEW_ACTIVITY, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_PDFVIEW_NAMED_ACTION, wxCommandEvent);

class wxPDFView : public wxScrolled<wxWindow> {
public:
    // Asked for a password while the one tried does not open the document;
    // true with `entered` filled to try again. The default shows the
    // toolkit's password prompt.
    using PasswordPrompt = std::function<bool(const wxString& tried, wxString& entered)>;
    // Shows an alert of the document's JavaScript: buttons and icon are
    // QeraPdf::PdfAlertButtons and PdfAlertIcon; answers the button pressed
    // as a QeraPdf::PdfAlertAnswer. The default shows a message box.
    using AlertHandler = std::function<int(const wxString& message, const wxString& title, int buttons, int icon)>;
    // Prints the printout with the dialog data (the default shows the
    // toolkit's print dialog); false when printing failed.
    using PrintHandler = std::function<bool(wxPrintout* printout, const wxPrintDialogData& data)>;

    wxPDFView() = default;
    wxPDFView(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxHSCROLL | wxVSCROLL,
              const wxString& name = wxPanelNameStr);
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxHSCROLL | wxVSCROLL,
                const wxString& name = wxPanelNameStr);
    ~wxPDFView() override;

    void NavigateToPage(wxPDFViewPageNavigation navigation);
    int GetPageCount() const;
    // The root of the document's outline (not owned, valid until the
    // document closes); null without outline entries.
    wxPDFViewBookmark* GetRootBookmark() const;
    // Scrolls so that the space above the page is at the window's top; the
    // page is clamped to the document's. rect is accepted and not used.
    void GoToPage(int page, wxRect* rect = nullptr);
    int GetMostVisiblePage() const;
    // Sets the zoom type to free first, then the factor (within 0.1 to 10.0).
    void SetZoom(double zoom);
    double GetZoom() const;
    double GetMaxZoom() const;
    double GetMinZoom() const;
    void SetZoomType(wxPDFViewZoomType zoomType);
    wxPDFViewZoomType GetZoomType() const;
    void SetDisplayFlags(int flags);
    int GetDisplayFlags() const;
    // Searches the document for text (flags: wxPDFVIEW_FIND_*); answers the
    // number of matches found so far, -1 without a document or with an empty text.
    int Find(const wxString& text, int flags = 0);
    bool IsPrintAllowed() const;
    // A new printout of the document owned by the caller; null when the
    // document does not permit printing.
    wxPrintout* CreatePrintout();
    // Print dialog data for every page of the document.
    wxPrintDialogData GetPrintDialogData() const;
    wxString GetDocumentTitle() const;

    // Opens the file in binary mode and loads it (LoadStream).
    bool LoadFile(const wxString& fileName, const wxString& password = wxString());
    // Closes any open document and loads the stream's one; false (after a
    // "PDF Error: %s" log) when it cannot be loaded.
    bool LoadStream(wxSharedPtr<std::istream> stream, const wxString& password = wxString());
    void CloseDocument();
    void SetPasswordPrompt(PasswordPrompt prompt);
    void SetAlertHandler(AlertHandler handler);
    void SetPrintHandler(PrintHandler handler);
    // Prints the document through the print handler; a document that does
    // not permit printing logs "Document could not be printed" instead.
    void Print();

    // Scrolls the contents as the base does, then follows the new position.
    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;

    wxPDFViewImpl* GetImpl() const { return m_impl; }

private:
    wxPDFViewImpl* m_impl = nullptr;
};
