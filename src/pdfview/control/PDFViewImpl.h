// The implementation behind wxPDFView: the open document and its stream,
// the page layout in the window, zoom and zoom type, the visible and most
// visible pages, painting, link clicks, named actions and search.
#pragma once

#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewBookmarks.h"
#include "pdfview/control/PDFViewPages.h"
#include "pdfview/engine/PdfDocument.h"
#include "pdfview/engine/PdfFormFocus.h"
#include "pdfview/view/PdfViewLayout.h"

#include <wx/cursor.h>
#include <wx/event.h>

#include <memory>
#include <vector>

// A run of characters on a page: a search match or a highlight.
struct wxPDFViewTextRange {
    int page = -1;
    int charIndex = 0;
    int charCount = 0;
};

class wxPDFViewImpl;

// The document's JavaScript calls, answered by the view (PDFViewScripts.cpp).
class wxPDFViewScriptHost : public QeraPdf::PdfScriptHost {
public:
    explicit wxPDFViewScriptHost(wxPDFViewImpl& impl) : m_impl(impl) {}
    int alert(const QeraPdf::PdfAlert& alert) override;
    void print() override;
    int currentPage() override;
    void goToPage(int page) override;
    void executeMenuItem(const std::string& name) override;
    void openDocument(const std::string& path) override;
    void scriptsFinished() override;

private:
    wxPDFViewImpl& m_impl;
};

// The message box style of a script's alert and the answer of the button pressed.
long AlertStyle(int buttons, int icon);
int AlertAnswer(int pressed);

class wxPDFViewImpl : public wxEvtHandler {
public:
    explicit wxPDFViewImpl(wxPDFView* ctrl);
    ~wxPDFViewImpl() override;

    bool LoadStream(wxSharedPtr<std::istream> stream, const wxString& password);
    void CloseDocument();
    void SetPasswordPrompt(wxPDFView::PasswordPrompt prompt) { m_passwordPrompt = std::move(prompt); }
    void SetAlertHandler(wxPDFView::AlertHandler handler) { m_alertHandler = std::move(handler); }
    void SetPrintHandler(wxPDFView::PrintHandler handler) { m_printHandler = std::move(handler); }
    int ShowAlert(const wxString& message, const wxString& title, int buttons, int icon);
    void Print();
    // Runs the page actions held back while the scripts ran.
    void OnScriptsFinished();
    // Posts wxEVT_PDFVIEW_REMOTE_GOTO with the path.
    void GoToRemote(const wxString& path);

    int GetPageCount() const { return m_document ? m_document->pageCount() : 0; }
    int GetMostVisiblePage() const { return m_mostVisiblePage; }
    bool IsPrintAllowed() const { return m_document && m_document->canPrint(); }
    wxString GetDocumentTitle() const { return m_documentTitle; }
    const QeraPdf::PdfDocument* GetDocument() const { return m_document.get(); }
    wxPDFViewPages& GetPages() { return m_pages; }
    wxPDFViewBookmark* GetRootBookmark() const { return m_bookmarks ? m_bookmarks->GetRoot() : nullptr; }

    // Layout, zoom and navigation.
    void SetZoom(double zoom);
    double GetZoom() const { return m_zoom; }
    double GetMaxZoom() const { return m_maxZoom; }
    double GetMinZoom() const { return m_minZoom; }
    void SetZoomType(wxPDFViewZoomType type);
    wxPDFViewZoomType GetZoomType() const { return m_zoomType; }
    void SetDisplayFlags(int flags);
    int GetDisplayFlags() const { return m_displayFlags; }
    void GoToPage(int page);
    void NavigateToPage(wxPDFViewPageNavigation navigation);
    void HandleScrollWindow() { CalcVisiblePages(); }
    // The page under a client point and the point on it (unscaled); -1 when none.
    int ClientToPage(const wxPoint& clientPos, wxPoint& pagePos) const;
    wxSize GetPageSize(int page) const;
    const QeraPdf::PdfViewLayout& GetLayout() const { return m_layout; }
    int GetFirstVisiblePage() const { return m_firstVisible; }
    int GetLastVisiblePage() const { return m_lastVisible; }

    // Follows a link's action as a click on it does.
    void FollowAction(const QeraPdf::PdfAction& action);
    void ExecuteNamedAction(const wxString& name);

    // Search (PDFViewFind.cpp).
    int Find(const wxString& text, int flags);
    int GetFocusedWidget() const { return m_formFocus.widget(); }

    const std::vector<wxPDFViewTextRange>& GetSelection() const { return m_selection; }
    int GetFindIndex() const { return m_findIndex; }

private:
    void RecalculatePageRects();
    // Units of the layout per point of the page: 1, except for a page the
    // layout had to scale down.
    double PageScale(int page) const;
    // A point of a page's rectangle in the layout as a point of the page.
    QeraPdf::PdfPoint LayoutToPage(int page, const wxPoint& pagePos) const;
    // A rectangle of a page (in its points) in client pixels, grown by
    // `grow` pixels; coordinates beyond the window's range are clamped.
    wxRect PageRectToClient(int page, const QeraPdf::PdfRect& rect, int grow) const;
    void UpdateVirtualSize();
    void CalcZoomLevel();
    void CalcVisiblePages();
    void RefreshPage(int page);
    void UpdateDocumentInfo();
    void RaiseEvent(wxEventType type, int value = 0, const wxString& text = wxString(), bool queued = false);
    int VirtualWidthUnscaled() const;
    const QeraPdf::PdfLink* LinkAt(const wxPoint& clientPos);
    void ClearFind();
    // Adds the page's matches to m_findResults in document order; with
    // first unset, only those before startIndex (when it is 0 or more).
    bool FindOnPage(int page, const std::u32string& needle, bool matchCase, int startIndex, bool first);

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnMouseLeftUp(wxMouseEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    // Clicks on form widgets: a check box toggles, a text field takes the focus.
    bool HandleWidgetClick(const wxPoint& clientPos);
    // Commits the focused text field's typed text (its scripts run) and blurs it.
    void CommitFocus();
    // Repaints what changed on the visible pages after a form change: the
    // changed appearances' rectangles.
    void RefreshChangedAppearances();
    void InvalidatePage(int page);
    // Runs the close action of the page whose open action ran last and the
    // open action of the page now most visible; deferred while a script runs.
    void SyncPageActions();

    wxPDFView* m_ctrl;
    wxSharedPtr<std::istream> m_dataStream;
    unsigned m_documentSerial = 0; // changes with every close: deferred work of a document checks it
    std::unique_ptr<QeraPdf::PdfDocument> m_document;
    std::unique_ptr<wxPDFViewBookmarks> m_bookmarks; // of the open document
    wxPDFView::PasswordPrompt m_passwordPrompt;
    wxPDFView::AlertHandler m_alertHandler;
    wxPDFView::PrintHandler m_printHandler;
    wxPDFViewScriptHost m_scriptHost{*this};
    QeraPdf::PdfViewLayout m_layout;
    std::vector<double> m_pageScale; // PageScale of each page
    wxPDFViewPages m_pages;
    std::map<int, std::vector<QeraPdf::PdfLink>> m_links; // of the visible pages, read on demand
    wxString m_documentTitle;
    wxString m_password;
    int m_prevPage = -1;
    wxPDFViewZoomType m_zoomType = wxPDFVIEW_ZOOM_TYPE_FREE;
    int m_displayFlags = 0;
    double m_zoom = 1.0;
    double m_maxZoom = 10.0;
    double m_minZoom = 0.1;
    int m_mostVisiblePage = -1;
    int m_openedPage = -1; // the page whose open action ran last
    bool m_pageActionsPending = false; // held back while a script ran
    bool m_announcePages = true; // queue wxEVT_PDFVIEW_PAGE_CHANGED when the most visible page changes
    int m_firstVisible = -1;
    int m_lastVisible = -1;
    wxCursor m_linkCursor;
    wxStockCursor m_defaultCursor = wxCURSOR_ARROW;

    // The text field that takes typed characters.
    QeraPdf::PdfFormFocus m_formFocus;

    std::vector<wxPDFViewTextRange> m_selection;
    wxString m_findText;
    std::vector<wxPDFViewTextRange> m_findResults;
    int m_findIndex = -1;
    int m_findFlags = 0;
    int m_findPage = -1;      // the page searched last; -1 before the first, the page count after the last
    int m_findStartPage = -1; // page and first character of the match highlighted when the text changed
    int m_findStartIndex = -1;
};
