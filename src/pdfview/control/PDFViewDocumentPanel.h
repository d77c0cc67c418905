// The ready-made document panel: the PDF view beside a collapsible
// navigation pane (outline and thumbnails), an info bar above them, an
// activity display over them and, once a tool bar is handed to it, the
// document tools on that tool bar. Three settings (navigation pane, zoom
// type, page layout) live in the configuration group of the panel's name.
//
// Links of the document are outside input: only http, https and mailto
// links go to the browser, and a file the document asks to launch is
// opened, after the user agreed, only from the document's folder and never
// when it is a program.
#pragma once

#include <wx/panel.h>
#include <wx/cmndata.h>

#include <functional>

class wxComboBox;
class wxInfoBar;
class wxNotebook;
class wxPDFView;
class wxPDFViewActivityPanel;
class wxPDFViewBookmarksCtrl;
class wxPDFViewThumbnailListBox;
class wxSearchCtrl;
class wxSplitterWindow;
class wxStaticText;
class wxTextCtrl;
class wxToolBar;

enum {
    wxPDFVIEW_ID_ZOOM_IN = 1600,
    wxPDFVIEW_ID_ZOOM_OUT = 1601,
    wxPDFVIEW_ID_NAVIGATION = 1602,
    wxPDFVIEW_ID_PAGE_FIT = 1603,
    wxPDFVIEW_ID_PAGE_WIDTH = 1604,
    wxPDFVIEW_ID_SINGLE_PAGE = 1605,
    wxPDFVIEW_ID_TWO_PAGES = 1606,
    wxPDFVIEW_ID_TWO_PAGES_COVER = 1607,
    wxPDFVIEW_ID_FIND_NEXT = 1608,
    wxPDFVIEW_ID_FIND_PREV = 1609,
};

class wxPDFViewDocumentPanel : public wxPanel {
public:
    // Shows a message box; answers its button (wxOK, wxYES, wxNO...).
    using MessageHandler = std::function<int(const wxString& message, const wxString& caption, long style)>;
    // Opens a web or mail link (url set) or a file with its default
    // application; false when it could not.
    using OpenHandler = std::function<bool(const wxString& target, bool url)>;

    static const wxString DefaultName;

    wxPDFViewDocumentPanel() = default;
    wxPDFViewDocumentPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                           const wxString& name = DefaultName)
    {
        Create(parent, id, pos, size, style, name);
    }
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL, const wxString& name = DefaultName);

    // Adds the document tools to the tool bar (after a separator when it
    // holds tools already); null only detaches. The tools stay on a tool
    // bar the panel leaves.
    void SetToolBar(wxToolBar* toolBar);
    wxToolBar* GetToolBar() const { return m_toolBar; }
    bool LoadFile(const wxString& fileName);
    void Find(const wxString& text, bool forward);
    void ShowNavigationPane(bool show);
    bool IsNavigationPaneShown() const;
    void StartActivity(const wxString& text);
    void UpdateActivity(const wxString& text);
    void EndActivity();
    void StartPrint();
    void SaveZoomConfig();

    void SetMessageHandler(MessageHandler handler) { m_messageHandler = std::move(handler); }
    void SetOpenHandler(OpenHandler handler) { m_openHandler = std::move(handler); }

    wxPDFView* GetPDFView() const { return m_pdfView; }
    wxNotebook* GetNotebook() const { return m_notebook; }
    wxPanel* GetBookmarksPage() const { return m_bookmarksPage; }
    wxInfoBar* GetInfoBar() const { return m_infoBar; }
    wxPDFViewActivityPanel* GetActivityPanel() const { return m_activityPanel; }
    wxTextCtrl* GetPageField() const { return m_pageTxtCtrl; }
    wxStaticText* GetPageCountLabel() const { return m_pageCountTxtCtrl; }
    wxComboBox* GetZoomField() const { return m_zoomComboBox; }
    wxSearchCtrl* GetSearchField() const { return m_searchCtrl; }

protected:
    virtual wxBitmap GetToolbarBitmap(const wxString& artId);
    int ShowMessage(const wxString& message, const wxString& caption, long style);

    // The file a remote go-to or a launch names: its name in the folder of
    // the document shown (any folder it names is ignored).
    wxString SiblingPath(const wxString& named) const;

    void OnPDFDocumentReady(wxCommandEvent& event);
    void OnPDFPageChanged(wxCommandEvent& event);
    void OnPDFZoomChanged(wxCommandEvent& event);
    void OnPDFZoomTypeChanged(wxCommandEvent& event);
    void OnPDFURLClicked(wxCommandEvent& event);
    virtual void OnPDFRemoteGoto(wxCommandEvent& event);
    virtual void OnPDFLaunch(wxCommandEvent& event);
    void OnPDFUnsupportedFeature(wxCommandEvent& event);
    void OnPDFActivity(wxCommandEvent& event);
    void OnFrameSize(wxSizeEvent& event);

    // Tool bar (PDFViewDocumentTools.cpp).
    void OnPageNextClick(wxCommandEvent& event);
    void OnPagePrevClick(wxCommandEvent& event);
    void OnZoomInClick(wxCommandEvent& event);
    void OnZoomOutClick(wxCommandEvent& event);
    void OnZoomTypeClick(wxCommandEvent& event);
    void OnNavigationClick(wxCommandEvent& event);
    void OnPrintClicked(wxCommandEvent& event);
    void OnSearchNext(wxCommandEvent& event);
    void OnSearchPrev(wxCommandEvent& event);
    void OnSearchCtrlCancel(wxCommandEvent& event);
    void OnSearchCtrlFind(wxCommandEvent& event);
    void OnSearchCtrlText(wxCommandEvent& event);
    void OnPageTextEnter(wxCommandEvent& event);
    void OnZoomComboBox(wxCommandEvent& event);
    void OnZoomTextEnter(wxCommandEvent& event);
    void OnDisplayTypeClick(wxCommandEvent& event);

    wxSplitterWindow* m_splitter = nullptr;
    wxPanel* m_navPanel = nullptr;
    wxNotebook* m_notebook = nullptr;
    wxPanel* m_bookmarksPage = nullptr;
    wxPDFViewBookmarksCtrl* m_bookmarksCtrl = nullptr;
    wxPanel* m_thumbnailsPage = nullptr;
    wxPDFViewThumbnailListBox* m_thumbnailListBox = nullptr;
    wxPanel* m_viewPanel = nullptr;
    wxPDFView* m_pdfView = nullptr;
    wxToolBar* m_toolBar = nullptr;
    wxInfoBar* m_infoBar = nullptr;
    wxSearchCtrl* m_searchCtrl = nullptr;
    wxTextCtrl* m_pageTxtCtrl = nullptr;
    wxStaticText* m_pageCountTxtCtrl = nullptr;
    wxComboBox* m_zoomComboBox = nullptr;
    wxString m_filePath;
    wxString m_searchText;
    wxPDFViewActivityPanel* m_activityPanel = nullptr;

private:
    void AddTools();
    void BindTools(bool bind);
    void UpdateSearchControls();
    void SplitNavigation(bool show);
    void PlaceActivityPanel();

    MessageHandler m_messageHandler;
    OpenHandler m_openHandler;
};
