/*
 * Builds the panel's windows and turns events from the PDF view into changes of the surrounding
 * controls. Create lays out the splitter and binds the view's events; a load then leads to the
 * document-ready handler, which restores the saved settings and enables the tools. The tool bar is
 * optional, so code that touches its controls tests m_toolBar first. m_filePath, set on each load,
 * is the base for files that a document names. Requests from a document end in the info bar, a
 * question to the user, or one of the two replaceable handlers.
 */
#include "pdfview/control/PDFViewDocumentPanel.h"

#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewActivityPanel.h"
#include "pdfview/control/PDFViewArtProvider.h"
#include "pdfview/control/PDFViewBookmarksCtrl.h"
#include "pdfview/control/PDFViewThumbnailListBox.h"

#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/infobar.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/print.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/uri.h>
#include <wx/utils.h>

#include <sys/stat.h>

#include <memory>

const wxString wxPDFViewDocumentPanel::DefaultName = "wxPDFView Document Panel";

namespace {

// Files that run rather than open: an executable file, or one whose type a
// desktop runs (launchers, scripts, installers).
bool isProgram(const wxString& path)
{
    // The permission bits are tried first, so a file with no telling extension still counts as a
    // program if owner, group or others may execute it. A failed stat is no verdict: the name is
    // still checked below.
    struct stat info {};
    if (::stat(path.fn_str(), &info) == 0 && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return true;
    // Entries must be lower case and without the dot, because they are compared with the
    // lower-cased extension.
    static const char* const RUNNABLE[] = {"desktop", "sh",  "bash", "csh", "zsh", "py",  "pl", "rb",  "exe", "com",
                                           "bat",     "cmd", "msi",  "jar", "run", "bin", "appimage", "deb", "rpm",
                                           "flatpakref", "snap", "x86_64", "elf", "so"};
    // Only the part after the last dot counts: "notes.pdf.SH" gives "sh" and is a program, while
    // "setup.sh.pdf" gives "pdf" and is not.
    const wxString ext = wxFileName(path).GetExt().Lower();
    for (const char* e : RUNNABLE)
        if (ext == e)
            return true;
    return false;
}

} // namespace

// Builds the whole window tree before any event is bound, because the handlers use the child
// pointers unchecked. When the base panel cannot be created it returns false with no child made,
// so those pointers must not be used then. The children belong to their parent windows, which
// destroy them; the panel's pointers own nothing.
bool wxPDFViewDocumentPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                    long style, const wxString& name)
{
    if (!wxPanel::Create(parent, id, pos, size, style, name))
        return false;
    m_toolBar = nullptr;
    wxPDFViewArtProvider::Initialize();
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    mainSizer->SetMinSize(wxSize(400, 300));
    m_infoBar = new wxInfoBar(this, wxID_ANY);
    mainSizer->Add(m_infoBar, 0, wxEXPAND, 0);

    m_splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE,
                                      "splitter");
    m_splitter->SetSashPosition(160);
    // A minimum above zero also keeps the user from closing a pane by dragging the sash, which
    // would leave the navigation tool's check mark out of step with the splitter.
    m_splitter->SetMinimumPaneSize(160);

    m_navPanel = new wxPanel(m_splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* navSizer = new wxBoxSizer(wxVERTICAL);
    m_notebook = new wxNotebook(m_navPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    m_notebook->SetMinSize(wxSize(80, -1));

    m_bookmarksPage = new wxPanel(m_notebook);
    auto* bookmarksSizer = new wxBoxSizer(wxVERTICAL);
    m_bookmarksCtrl = new wxPDFViewBookmarksCtrl(m_bookmarksPage, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                 wxDV_ROW_LINES);
    bookmarksSizer->Add(m_bookmarksCtrl, 1, wxEXPAND | wxALL, 2);
    m_bookmarksPage->SetSizer(bookmarksSizer);
    m_notebook->AddPage(m_bookmarksPage, _("Bookmarks"), true);

    m_thumbnailsPage = new wxPanel(m_notebook);
    auto* thumbnailsSizer = new wxBoxSizer(wxVERTICAL);
    m_thumbnailListBox = new wxPDFViewThumbnailListBox(m_thumbnailsPage, wxID_ANY, wxDefaultPosition,
                                                       wxDefaultSize, 0, "wxVListBox");
    thumbnailsSizer->Add(m_thumbnailListBox, 1, wxEXPAND | wxALL, 5);
    m_thumbnailsPage->SetSizer(thumbnailsSizer);
    m_notebook->AddPage(m_thumbnailsPage, _("Thumbnails"), false);
    navSizer->Add(m_notebook, 1, wxEXPAND | wxALL, 3);
    m_navPanel->SetSizer(navSizer);

    m_viewPanel = new wxPanel(m_splitter);
    auto* viewSizer = new wxBoxSizer(wxVERTICAL);
    m_pdfView = new wxPDFView(m_viewPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL);
    viewSizer->Add(m_pdfView, 1, wxEXPAND);
    m_viewPanel->SetSizer(viewSizer);
    m_splitter->SplitVertically(m_navPanel, m_viewPanel, 220);
    mainSizer->Add(m_splitter, 1, wxEXPAND);
    SetSizerAndFit(mainSizer);
    Layout();

    // Event handlers that end with Skip let other handlers bound to the view see the event too;
    // those without it consume the event here.
    m_pdfView->Bind(wxEVT_PDFVIEW_DOCUMENT_READY, &wxPDFViewDocumentPanel::OnPDFDocumentReady, this);
    m_pdfView->Bind(wxEVT_PDFVIEW_PAGE_CHANGED, &wxPDFViewDocumentPanel::OnPDFPageChanged, this);
    m_pdfView->Bind(wxEVT_PDFVIEW_ZOOM_CHANGED, &wxPDFViewDocumentPanel::OnPDFZoomChanged, this);
    m_pdfView->Bind(wxEVT_PDFVIEW_ZOOM_TYPE_CHANGED, &wxPDFViewDocumentPanel::OnPDFZoomTypeChanged, this);
    m_pdfView->Bind(wxEVT_PDFVIEW_URL_CLICKED, &wxPDFViewDocumentPanel::OnPDFURLClicked, this);
    m_pdfView->Bind(wxEVT_PDFVIEW_REMOTE_GOTO, &wxPDFViewDocumentPanel::OnPDFRemoteGoto, this);
    m_pdfView->Bind(wxEVT_PDFVIEW_LAUNCH, &wxPDFViewDocumentPanel::OnPDFLaunch, this);
    m_pdfView->Bind(wxEVT_PDFVIEW_UNSUPPORTED_FEATURE, &wxPDFViewDocumentPanel::OnPDFUnsupportedFeature, this);
    m_pdfView->Bind(wxEVT_PDFVIEW_ACTIVITY, &wxPDFViewDocumentPanel::OnPDFActivity, this);
    m_bookmarksCtrl->SetPDFView(m_pdfView);
    m_thumbnailListBox->SetPDFView(m_pdfView);

    // The navigation pane starts closed and SplitNavigation opens it later. Unsplit only hides the
    // pane and does not destroy it, so m_navPanel stays valid for the next split.
    m_splitter->Unsplit(m_navPanel);

    m_activityPanel = new wxPDFViewActivityPanel(this);
    // The activity panel has to exist before the size event is bound, because OnFrameSize goes
    // straight to PlaceActivityPanel, which reads its size without a null test.
    PlaceActivityPanel();
    m_activityPanel->Hide();
    Bind(wxEVT_SIZE, &wxPDFViewDocumentPanel::OnFrameSize, this);

    SetName(DefaultName);
    return true;
}

// Virtual so that a subclass can supply its own images. An invalid bitmap is allowed as a result,
// since AddTools puts the missing-image picture in its place.
wxBitmap wxPDFViewDocumentPanel::GetToolbarBitmap(const wxString& artId)
{
    return wxArtProvider::GetBitmap(artId, wxART_TOOLBAR, wxDefaultSize);
}

// The handler's answer is returned as it is, so it must use the wxMessageBox codes: OnPDFLaunch
// goes on only for exactly wxYES.
int wxPDFViewDocumentPanel::ShowMessage(const wxString& message, const wxString& caption, long style)
{
    if (m_messageHandler)
        return m_messageHandler(message, caption, style);
    return wxMessageBox(message, caption, style, this);
}

// The path is kept because SiblingPath later takes the document's folder from it.
bool wxPDFViewDocumentPanel::LoadFile(const wxString& fileName)
{
    m_filePath = fileName;
    return m_pdfView->LoadFile(fileName, wxString());
}

// The text is remembered so that the Next and Previous tools can repeat the search, and the tools
// are updated before the search runs. A result of -1 means no match; it is reported only for a
// non-empty text, so clearing the search brings up no warning.
void wxPDFViewDocumentPanel::Find(const wxString& text, bool forward)
{
    m_searchText = text;
    UpdateSearchControls();
    const int found = m_pdfView->Find(text, forward ? 0 : wxPDFVIEW_FIND_BACKWARDS);
    if (found == -1 && !text.empty())
        ShowMessage(_("Text not found"), _("Warning"), wxOK | wxICON_EXCLAMATION);
}

// Changes the splitter only when its state differs from the wanted one, so repeated calls do no
// harm and an open pane keeps the sash position the user chose. The opening width is given in
// dialog units, so it grows with the font.
void wxPDFViewDocumentPanel::SplitNavigation(bool show)
{
    if (show) {
        if (!m_splitter->IsSplit())
            m_splitter->SplitVertically(m_navPanel, m_viewPanel, ConvertDialogToPixels(wxSize(160, -1)).x);
    } else if (m_splitter->IsSplit()) {
        m_splitter->Unsplit(m_navPanel);
    }
}

// Also sets the tool's check mark, since a change made from code does not pass through the tool.
// The choice is not saved; only OnNavigationClick writes it to the configuration.
void wxPDFViewDocumentPanel::ShowNavigationPane(bool show)
{
    SplitNavigation(show);
    if (m_toolBar)
        m_toolBar->ToggleTool(wxPDFVIEW_ID_NAVIGATION, show);
}

bool wxPDFViewDocumentPanel::IsNavigationPaneShown() const
{
    return m_splitter->IsSplit();
}

void wxPDFViewDocumentPanel::SaveZoomConfig()
{
    wxConfigBase* config = wxConfigBase::Get();
    // The trailing slash makes the name a group instead of an entry. The object restores the
    // former configuration path when it goes out of scope.
    wxConfigPathChanger group(config, GetName() + "/");
    // Stores the zoom type, not the percentage. The key must stay the same as the one
    // OnPDFDocumentReady reads.
    config->Write("ZoomType2", static_cast<int>(m_pdfView->GetZoomType()));
}

// Brings the controls in line with the new document, then applies the saved view settings. The
// page arrows are left out here because OnPDFPageChanged decides them from the current page.
void wxPDFViewDocumentPanel::OnPDFDocumentReady(wxCommandEvent& event)
{
    wxConfigBase* config = wxConfigBase::Get();
    wxConfigPathChanger group(config, GetName() + "/");
    if (m_toolBar) {
        for (int id : {wxPDFVIEW_ID_ZOOM_OUT, wxPDFVIEW_ID_ZOOM_IN, wxPDFVIEW_ID_NAVIGATION})
            m_toolBar->EnableTool(id, true);
        m_zoomComboBox->Enable();
        m_toolBar->EnableTool(wxID_PRINT, m_pdfView->IsPrintAllowed());
        m_pageCountTxtCtrl->SetLabel(wxString::Format("%d", m_pdfView->GetPageCount()));
        m_pageTxtCtrl->Enable();
        m_searchCtrl->Enable();
    }
    // The bookmarks page is shown only for a document that has an outline. RemovePage takes it out
    // of the notebook without destroying it, so the same window can be inserted again for a later
    // document. FindPage tells whether it is in the notebook now, which prevents a second
    // insertion.
    const bool hasBookmarks = m_pdfView->GetRootBookmark() != nullptr;
    const int bookmarksIndex = m_notebook->FindPage(m_bookmarksPage);
    if (hasBookmarks && bookmarksIndex == wxNOT_FOUND)
        m_notebook->InsertPage(0, m_bookmarksPage, _("Bookmarks"), false);
    else if (!hasBookmarks && bookmarksIndex != wxNOT_FOUND)
        m_notebook->RemovePage(size_t(bookmarksIndex));

    // Until the user has clicked the navigation tool nothing is stored, and the pane opens just
    // for documents with bookmarks. After that the stored choice wins for each document.
    const bool showNavigation = config->ReadBool("ShowNavigation", hasBookmarks);
    SplitNavigation(showNavigation);
    if (m_toolBar)
        m_toolBar->ToggleTool(wxPDFVIEW_ID_NAVIGATION, showNavigation);
    m_pdfView->SetFocus();

    // The default of 1 is the value OnZoomTypeClick derives for the Page Fit tool: 1603 - 1602.
    m_pdfView->SetZoomType(static_cast<wxPDFViewZoomType>(config->ReadLong("ZoomType2", 1)));
    m_pdfView->SetDisplayFlags(static_cast<int>(config->ReadLong("DisplayFlags", 0)));
    if (m_toolBar) {
        // The cover flag is tested first because cover mode sets both flags; testing for two pages
        // first would press the wrong button.
        if (m_pdfView->GetDisplayFlags() & wxPDFVIEW_DISPLAY_COVER_PAGE)
            m_toolBar->ToggleTool(wxPDFVIEW_ID_TWO_PAGES_COVER, true);
        else if (m_pdfView->GetDisplayFlags() & wxPDFVIEW_DISPLAY_TWO_PAGES)
            m_toolBar->ToggleTool(wxPDFVIEW_ID_TWO_PAGES, true);
        else
            m_toolBar->ToggleTool(wxPDFVIEW_ID_SINGLE_PAGE, true);
    }
    event.Skip();
}

// The event carries a zero-based page. With five pages, page 0 shows "1" and disables the back
// tool, while page 4 shows "5" and disables the forward tool, as 4 < 4 is false.
void wxPDFViewDocumentPanel::OnPDFPageChanged(wxCommandEvent& event)
{
    if (!m_toolBar)
        return;
    const int page = event.GetInt();
    m_pageTxtCtrl->ChangeValue(wxString::Format("%d", page + 1));
    m_toolBar->EnableTool(wxID_BACKWARD, page > 0);
    m_toolBar->EnableTool(wxID_FORWARD, page < m_pdfView->GetPageCount() - 1);
}

void wxPDFViewDocumentPanel::OnPDFZoomChanged(wxCommandEvent& event)
{
    if (m_toolBar) {
        const double zoom = m_pdfView->GetZoom();
        // Zoom is a factor, so 1.25 is shown as "125.0%". OnZoomTextEnter can read this form back.
        m_zoomComboBox->SetValue(wxString::Format("%.1f%%", zoom * 100));
        m_toolBar->EnableTool(wxPDFVIEW_ID_ZOOM_IN, zoom < m_pdfView->GetMaxZoom());
        m_toolBar->EnableTool(wxPDFVIEW_ID_ZOOM_OUT, zoom > m_pdfView->GetMinZoom());
    }
    event.Skip();
}

// Both buttons are set from the view's state, so one is released when the other applies, and both
// are released for a zoom type that is neither.
void wxPDFViewDocumentPanel::OnPDFZoomTypeChanged(wxCommandEvent& event)
{
    if (m_toolBar) {
        m_toolBar->ToggleTool(wxPDFVIEW_ID_PAGE_FIT, m_pdfView->GetZoomType() == wxPDFVIEW_ZOOM_TYPE_PAGE_FIT);
        m_toolBar->ToggleTool(wxPDFVIEW_ID_PAGE_WIDTH, m_pdfView->GetZoomType() == wxPDFVIEW_ZOOM_TYPE_PAGE_WIDTH);
    }
    event.Skip();
}

void wxPDFViewDocumentPanel::OnPDFURLClicked(wxCommandEvent& event)
{
    // A document's link chooses what opens: only the web and mail go to the
    // browser, never a file or a program of another scheme.
    const wxString url = event.GetString();
    // Schemes are compared in lower case, so "HTTPS" passes too. A link without a scheme yields an
    // empty string and is refused with a message; an empty link is ignored silently.
    const wxString scheme = wxURI(url).GetScheme().Lower();
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
        if (m_openHandler)
            m_openHandler(url, true);
        else
            wxLaunchDefaultBrowser(url);
    } else if (!url.empty()) {
        m_infoBar->ShowMessage(wxString::Format(_("Link not opened: %s"), url), wxICON_WARNING);
    }
    event.Skip();
}

// Keeps the folder of m_filePath and replaces only the file name: for "/docs/a.pdf", the name
// "../other/b.pdf" gives "/docs/b.pdf". With an empty m_filePath the result is a bare name, so
// callers must check for that.
wxString wxPDFViewDocumentPanel::SiblingPath(const wxString& named) const
{
    wxFileName target(m_filePath);
    const wxFileName name(named);
    target.SetFullName(name.GetFullName());
    return target.GetFullPath();
}

void wxPDFViewDocumentPanel::OnPDFRemoteGoto(wxCommandEvent& event)
{
    // As for a launch: a document without a file of its own has no folder.
    if (m_filePath.empty()) {
        m_infoBar->ShowMessage(wxString::Format(_("File not found: %s"), event.GetString()), wxICON_WARNING);
        return;
    }
    // Goes through LoadFile so that m_filePath follows to the new document and its own links are
    // resolved from there.
    LoadFile(SiblingPath(event.GetString()));
}

void wxPDFViewDocumentPanel::OnPDFLaunch(wxCommandEvent& event)
{
    // Without a file of its own the document has no folder: a bare name
    // would be looked up in the working directory.
    const wxString path = SiblingPath(event.GetString());
    // A name such as "sub/" has no file part and would leave just the folder, so it is refused
    // along with missing files. The message shows the name as the document gave it.
    if (m_filePath.empty() || wxFileName(event.GetString()).GetFullName().empty() || !wxFileName::FileExists(path)) {
        m_infoBar->ShowMessage(wxString::Format(_("File not found: %s"), event.GetString()), wxICON_WARNING);
        return;
    }
    // Tested before the question, so the user is never offered the choice to run a program.
    if (isProgram(path)) {
        m_infoBar->ShowMessage(wxString::Format(_("The document asked to run a program; it was not run: %s"),
                                                wxFileName(path).GetFullName()),
                               wxICON_WARNING);
        return;
    }
    const wxString question = wxString::Format(_("The document asks to open the file \"%s\". Open it?"),
                                               wxFileName(path).GetFullName());
    // No is the default button, and any answer other than wxYES leaves the file closed.
    if (ShowMessage(question, _("Open File"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxYES)
        return;
    if (m_openHandler)
        m_openHandler(path, false);
    else
        wxLaunchDefaultApplication(path);
}

void wxPDFViewDocumentPanel::OnPDFUnsupportedFeature(wxCommandEvent& event)
{
    m_infoBar->ShowMessage(wxString::Format(_("Unsupported PDF feature: %s"), event.GetString()),
                           wxICON_INFORMATION);
}

// One event type serves both ends of an activity: a text starts or updates it, and an empty string
// ends it.
void wxPDFViewDocumentPanel::OnPDFActivity(wxCommandEvent& event)
{
    if (!event.GetString().empty())
        StartActivity(event.GetString());
    else
        EndActivity();
}

void wxPDFViewDocumentPanel::OnFrameSize(wxSizeEvent& event)
{
    PlaceActivityPanel();
    event.Skip();
}

// Puts the panel 32 pixels from the bottom right corner. A client area of 800 by 600 and a panel
// of 200 by 50 give the position (568, 518).
void wxPDFViewDocumentPanel::PlaceActivityPanel()
{
    const wxSize client = GetClientSize();
    const wxSize size = m_activityPanel->GetSize();
    m_activityPanel->SetPosition(wxPoint(client.x - size.x - 32, client.y - size.y - 32));
}

void wxPDFViewDocumentPanel::StartActivity(const wxString& text)
{
    // Each step of one activity updates its text; only the first begins the
    // busy cursor that EndActivity ends once.
    if (!m_activityPanel->IsShown())
        wxBeginBusyCursor();
    UpdateActivity(text);
}

// The panel is placed again after the text is set, because its position depends on its size.
// Showing it also marks the activity as running for StartActivity and EndActivity, so
// StartActivity must test the flag before calling here.
void wxPDFViewDocumentPanel::UpdateActivity(const wxString& text)
{
    m_activityPanel->SetText(text);
    PlaceActivityPanel();
    m_activityPanel->Show();
}

void wxPDFViewDocumentPanel::EndActivity()
{
    // Read before Hide clears it. An end without a running activity must not end a busy cursor
    // that other code began, as those calls are counted.
    const bool active = m_activityPanel->IsShown();
    m_activityPanel->Hide();
    if (active && wxIsBusy())
        wxEndBusyCursor();
}

void wxPDFViewDocumentPanel::StartPrint()
{
    m_pdfView->Print();
}
