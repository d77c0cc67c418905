// The document panel's tools on the tool bar handed to it, and what they do.
#include "pdfview/control/PDFViewDocumentPanel.h"

#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewArtProvider.h"

#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <cstdint>
#include <cwchar>

// Detaches from the old tool bar, then fills and binds the new one. The old handlers are unbound
// while m_toolBar still points to the old bar, since BindTools works on that member. Null stops
// after the detach, and the event handlers then skip their tool bar work.
void wxPDFViewDocumentPanel::SetToolBar(wxToolBar* toolBar)
{
    if (m_toolBar) {
        m_searchCtrl = nullptr;
        m_pageTxtCtrl = nullptr;
        m_pageCountTxtCtrl = nullptr;
        m_zoomComboBox = nullptr;
        BindTools(false);
    }
    m_toolBar = toolBar;
    if (!m_toolBar)
        return;
    AddTools();
    // Realize has to follow the adding of tools, or the tool bar does not show them.
    m_toolBar->Realize();
    BindTools(true);
    // These tools start disabled and are enabled by the view's events once there is a document.
    // The casts give the list a single element type, because the ids come from different enums.
    for (int id : {int(wxID_FORWARD), int(wxID_BACKWARD), int(wxID_PRINT), int(wxPDFVIEW_ID_ZOOM_OUT),
                   int(wxPDFVIEW_ID_ZOOM_IN), int(wxPDFVIEW_ID_NAVIGATION)})
        m_toolBar->EnableTool(id, false);
    m_pageTxtCtrl->Disable();
    m_zoomComboBox->Disable();
    m_searchCtrl->Disable();
    UpdateSearchControls();
}

// The order of the calls is the order on the bar. Controls are created as children of the tool
// bar, which owns them; the panel keeps pointers to those it reads or updates later.
void wxPDFViewDocumentPanel::AddTools()
{
    wxToolBar* tb = m_toolBar;
    if (tb->GetToolsCount() > 0)
        tb->AddSeparator();
    auto bitmap = [this](const wxString& artId) {
        wxBitmap b = GetToolbarBitmap(artId);
        // The toolkit's tool bar takes no tool without an image.
        return b.IsOk() ? b : wxArtProvider::GetBitmap(wxART_MISSING_IMAGE, wxART_TOOLBAR);
    };
    auto tool = [&](int id, const wxString& label, const wxString& artId, const wxString& help,
                    wxItemKind kind = wxITEM_NORMAL) { tb->AddTool(id, label, bitmap(artId), help, kind); };

    // Created first but added near the end, after the stretchable space, which pushes it and the
    // two find tools to the far side. wxTE_PROCESS_ENTER is needed for the Enter key to arrive as
    // wxEVT_TEXT_ENTER.
    m_searchCtrl = new wxSearchCtrl(tb, wxID_ANY, wxString(), wxDefaultPosition, wxSize(100, -1),
                                    wxTE_PROCESS_ENTER);
    m_searchCtrl->SetMinSize(wxSize(100, -1));
    m_searchCtrl->Bind(wxEVT_SEARCHCTRL_CANCEL_BTN, &wxPDFViewDocumentPanel::OnSearchCtrlCancel, this);
    m_searchCtrl->Bind(wxEVT_SEARCHCTRL_SEARCH_BTN, &wxPDFViewDocumentPanel::OnSearchCtrlFind, this);
    m_searchCtrl->Bind(wxEVT_TEXT_ENTER, &wxPDFViewDocumentPanel::OnSearchCtrlFind, this);
    m_searchCtrl->Bind(wxEVT_TEXT, &wxPDFViewDocumentPanel::OnSearchCtrlText, this);

    tool(wxPDFVIEW_ID_NAVIGATION, _("Navigation"), wxART_HELP_SIDE_PANEL, _("Show/Hide Navigation"), wxITEM_CHECK);
    tool(wxID_PRINT, _("Print"), wxART_PRINT, _("Print Document"));
    tb->AddSeparator();
    tool(wxID_BACKWARD, _("Previous Page"), wxART_GO_BACK, _("Show previous page"));
    tool(wxID_FORWARD, _("Next Page"), wxART_GO_FORWARD, _("Show next page"));

    m_pageTxtCtrl = new wxTextCtrl(tb, wxID_ANY, "0", wxDefaultPosition, wxSize(48, -1),
                                   wxTE_PROCESS_ENTER | wxTE_RIGHT, wxDefaultValidator, "text");
    m_pageTxtCtrl->Bind(wxEVT_TEXT_ENTER, &wxPDFViewDocumentPanel::OnPageTextEnter, this);
    tb->AddControl(m_pageTxtCtrl, wxString());
    tb->AddControl(new wxStaticText(tb, wxID_ANY, "/", wxDefaultPosition, wxSize(8, -1), wxALIGN_CENTRE_HORIZONTAL));
    m_pageCountTxtCtrl = new wxStaticText(tb, wxID_ANY, "0", wxDefaultPosition, wxSize(24, -1), 0);
    tb->AddControl(m_pageCountTxtCtrl);

    // Wide enough for "100.0%" beside the toolkit's drop-down button.
    m_zoomComboBox = new wxComboBox(tb, wxID_ANY, "100%", wxDefaultPosition, wxSize(110, -1), 0, nullptr,
                                    wxTE_PROCESS_ENTER);
    // The percentage itself is stored in the client data pointer, so nothing is allocated or
    // freed. OnZoomComboBox turns it back into a number and must never dereference it.
    for (int percent : {50, 100, 150, 200})
        m_zoomComboBox->Append(wxString::Format("%d%%", percent), reinterpret_cast<void*>(intptr_t(percent)));
    m_zoomComboBox->Bind(wxEVT_COMBOBOX, &wxPDFViewDocumentPanel::OnZoomComboBox, this);
    m_zoomComboBox->Bind(wxEVT_TEXT_ENTER, &wxPDFViewDocumentPanel::OnZoomTextEnter, this);

    tb->AddSeparator();
    tool(wxPDFVIEW_ID_ZOOM_OUT, _("Zoom Out"), wxART_PDFVIEW_ZOOM_OUT, _("Zoom Out"));
    tool(wxPDFVIEW_ID_ZOOM_IN, _("Zoom In"), wxART_PDFVIEW_ZOOM_IN, _("Zoom In"));
    tb->AddControl(m_zoomComboBox);
    tb->AddSeparator();
    // Check tools and not radio tools, because neither is pressed when the zoom is of another
    // type. OnPDFZoomTypeChanged keeps them in step.
    tool(wxPDFVIEW_ID_PAGE_FIT, _("Page Fit"), wxART_PDFVIEW_PAGE_FIT, _("Fit one full page to window"), wxITEM_CHECK);
    tool(wxPDFVIEW_ID_PAGE_WIDTH, _("Fit Width"), wxART_PDFVIEW_PAGE_WIDTH, _("Fit to window width"), wxITEM_CHECK);
    tb->AddSeparator();
    // Adjacent radio tools form one group, so pressing one releases the other two. A separator or
    // another kind of tool between them would split the group.
    tool(wxPDFVIEW_ID_SINGLE_PAGE, _("Single Page"), wxART_PDFVIEW_SINGLE_PAGE, _("Show a single page"), wxITEM_RADIO);
    tool(wxPDFVIEW_ID_TWO_PAGES, _("Two Pages"), wxART_PDFVIEW_TWO_PAGES, _("Show two pages side by side"),
         wxITEM_RADIO);
    tool(wxPDFVIEW_ID_TWO_PAGES_COVER, _("Two Pages (Cover)"), wxART_PDFVIEW_TWO_PAGES_COVER,
         _("Show two pages side by side with cover"), wxITEM_RADIO);
    tb->AddStretchableSpace();
    tb->AddControl(m_searchCtrl);
    tool(wxPDFVIEW_ID_FIND_NEXT, _("Next"), wxART_GO_DOWN, _("Find next"));
    tool(wxPDFVIEW_ID_FIND_PREV, _("Previous"), wxART_GO_UP, _("Find previous"));
}

// One table serves both directions, because Unbind removes a handler only when the event type,
// method, object and id range all match those given to Bind.
void wxPDFViewDocumentPanel::BindTools(bool bind)
{
    using Handler = void (wxPDFViewDocumentPanel::*)(wxCommandEvent&);
    struct Entry {
        // The id range is inclusive at both ends. The zoom type entry covers 1603 to 1604 and the
        // page layout entry 1605 to 1607, so the ids in the enum must stay adjacent and in order.
        int first, last;
        Handler handler;
    };
    const Entry entries[] = {
        {wxID_FORWARD, wxID_FORWARD, &wxPDFViewDocumentPanel::OnPageNextClick},
        {wxID_BACKWARD, wxID_BACKWARD, &wxPDFViewDocumentPanel::OnPagePrevClick},
        {wxPDFVIEW_ID_ZOOM_IN, wxPDFVIEW_ID_ZOOM_IN, &wxPDFViewDocumentPanel::OnZoomInClick},
        {wxPDFVIEW_ID_ZOOM_OUT, wxPDFVIEW_ID_ZOOM_OUT, &wxPDFViewDocumentPanel::OnZoomOutClick},
        {wxPDFVIEW_ID_PAGE_FIT, wxPDFVIEW_ID_PAGE_WIDTH, &wxPDFViewDocumentPanel::OnZoomTypeClick},
        {wxPDFVIEW_ID_SINGLE_PAGE, wxPDFVIEW_ID_TWO_PAGES_COVER, &wxPDFViewDocumentPanel::OnDisplayTypeClick},
        {wxPDFVIEW_ID_NAVIGATION, wxPDFVIEW_ID_NAVIGATION, &wxPDFViewDocumentPanel::OnNavigationClick},
        {wxID_PRINT, wxID_PRINT, &wxPDFViewDocumentPanel::OnPrintClicked},
        {wxPDFVIEW_ID_FIND_NEXT, wxPDFVIEW_ID_FIND_NEXT, &wxPDFViewDocumentPanel::OnSearchNext},
        {wxPDFVIEW_ID_FIND_PREV, wxPDFVIEW_ID_FIND_PREV, &wxPDFViewDocumentPanel::OnSearchPrev},
    };
    for (const Entry& e : entries) {
        if (bind)
            m_toolBar->Bind(wxEVT_MENU, e.handler, this, e.first, e.last);
        else
            m_toolBar->Unbind(wxEVT_MENU, e.handler, this, e.first, e.last);
    }
}

// Repeating a search needs a text, so both find tools follow m_searchText. The early return
// matters because Find can be called with no tool bar attached.
void wxPDFViewDocumentPanel::UpdateSearchControls()
{
    if (!m_toolBar)
        return;
    m_toolBar->EnableTool(wxPDFVIEW_ID_FIND_NEXT, !m_searchText.empty());
    m_toolBar->EnableTool(wxPDFVIEW_ID_FIND_PREV, !m_searchText.empty());
}

void wxPDFViewDocumentPanel::OnPageNextClick(wxCommandEvent& event)
{
    m_pdfView->NavigateToPage(wxPDFVIEW_PAGE_NAV_NEXT);
    event.Skip();
}

void wxPDFViewDocumentPanel::OnPagePrevClick(wxCommandEvent& event)
{
    m_pdfView->NavigateToPage(wxPDFVIEW_PAGE_NAV_PREV);
    event.Skip();
}

void wxPDFViewDocumentPanel::OnZoomInClick(wxCommandEvent& event)
{
    // Steps by ten percentage points, not by a ratio: 1.0 becomes 1.1, and 2.0 becomes 2.1.
    // OnPDFZoomChanged disables the tool at the view's maximum.
    m_pdfView->SetZoom(m_pdfView->GetZoom() + 0.1);
    event.Skip();
}

void wxPDFViewDocumentPanel::OnZoomOutClick(wxCommandEvent& event)
{
    m_pdfView->SetZoom(m_pdfView->GetZoom() - 0.1);
    event.Skip();
}

void wxPDFViewDocumentPanel::OnZoomTypeClick(wxCommandEvent& event)
{
    // The zoom type is computed from the tool id: 1603 - 1602 gives 1 for Page Fit and 1604 - 1602
    // gives 2 for Fit Width. Changing the order of these ids or of the zoom type values would
    // select the wrong type.
    m_pdfView->SetZoomType(static_cast<wxPDFViewZoomType>(event.GetId() - wxPDFVIEW_ID_NAVIGATION));
    SaveZoomConfig();
    event.Skip();
}

void wxPDFViewDocumentPanel::OnDisplayTypeClick(wxCommandEvent& event)
{
    // Zero means a single page. Cover mode is a variant of two pages and so carries both flags.
    int flags = 0;
    if (event.GetId() == wxPDFVIEW_ID_TWO_PAGES)
        flags = wxPDFVIEW_DISPLAY_TWO_PAGES;
    else if (event.GetId() == wxPDFVIEW_ID_TWO_PAGES_COVER)
        flags = wxPDFVIEW_DISPLAY_TWO_PAGES | wxPDFVIEW_DISPLAY_COVER_PAGE;
    m_pdfView->SetDisplayFlags(flags);
    wxConfigBase* config = wxConfigBase::Get();
    wxConfigPathChanger group(config, GetName() + "/");
    // Writes the flags as the view reports them after the change, under the key that
    // OnPDFDocumentReady reads for the next document.
    config->Write("DisplayFlags", m_pdfView->GetDisplayFlags());
}

// The tool bar has already flipped the check tool when the event arrives, so its state is the
// wanted one. This is the place where the choice is stored, and it then overrides the default
// based on bookmarks.
void wxPDFViewDocumentPanel::OnNavigationClick(wxCommandEvent& event)
{
    const bool show = m_toolBar->GetToolState(wxPDFVIEW_ID_NAVIGATION);
    SplitNavigation(show);
    m_toolBar->ToggleTool(wxPDFVIEW_ID_NAVIGATION, show);
    wxConfigBase* config = wxConfigBase::Get();
    wxConfigPathChanger group(config, GetName() + "/");
    config->Write("ShowNavigation", show);
    event.Skip();
}

void wxPDFViewDocumentPanel::OnPrintClicked(wxCommandEvent& event)
{
    // Deferred until the tool's event has been handled, so that printing does not run inside the
    // tool bar's click handling.
    CallAfter(&wxPDFViewDocumentPanel::StartPrint);
    event.Skip();
}

void wxPDFViewDocumentPanel::OnSearchNext(wxCommandEvent& event)
{
    Find(m_searchText, true);
    event.Skip();
}

void wxPDFViewDocumentPanel::OnSearchPrev(wxCommandEvent& event)
{
    Find(m_searchText, false);
    event.Skip();
}

void wxPDFViewDocumentPanel::OnSearchCtrlCancel(wxCommandEvent& event)
{
    // An empty text clears the remembered search, which disables the find tools, and passes the
    // empty text to the view.
    Find(wxString(), true);
    event.Skip();
}

void wxPDFViewDocumentPanel::OnSearchCtrlFind(wxCommandEvent& event)
{
    Find(m_searchCtrl->GetValue(), true);
    event.Skip();
}

// Follows each edit of the field, so Next and Previous use what is typed now even if Enter was not
// pressed. Emptying the field disables them.
void wxPDFViewDocumentPanel::OnSearchCtrlText(wxCommandEvent& event)
{
    m_searchText = m_searchCtrl->GetValue();
    UpdateSearchControls();
    event.Skip();
}

void wxPDFViewDocumentPanel::OnPageTextEnter(wxCommandEvent& event)
{
    // wxAtoi gives 0 for text that is not a number, so "abc", "0" and negative entries are
    // ignored. Users count from 1 and the view from 0: "12" goes to page 11.
    const int page = wxAtoi(m_pageTxtCtrl->GetValue());
    if (page > 0) {
        m_pdfView->GoToPage(page - 1);
        m_pdfView->SetFocus();
    }
    event.Skip();
}

void wxPDFViewDocumentPanel::OnZoomComboBox(wxCommandEvent& event)
{
    const int selected = m_zoomComboBox->GetSelection();
    if (selected != wxNOT_FOUND) {
        const auto percent = reinterpret_cast<intptr_t>(m_zoomComboBox->GetClientData(unsigned(selected)));
        // The stored 150 becomes the factor 1.5. Focus then moves to the view so that the keyboard
        // works on the document again.
        m_pdfView->SetZoom(double(percent) / 100.0);
        m_pdfView->SetFocus();
    }
    // Only the zoom type is saved, so the chosen percentage itself is not restored with the next
    // document.
    SaveZoomConfig();
    event.Skip();
}

void wxPDFViewDocumentPanel::OnZoomTextEnter(wxCommandEvent& event)
{
    const wxString text = m_zoomComboBox->GetValue();
    // Parsing stops at the first character that is not part of the number, so "125.5%" gives 125.5
    // and the factor 1.255. Text without a leading number gives 0 and leaves the zoom as it is.
    const double value = std::wcstod(text.wc_str(), nullptr);
    if (value > 0) {
        m_pdfView->SetZoom(value / 100.0);
        m_pdfView->SetFocus();
    }
    SaveZoomConfig();
    event.Skip();
}
