/*
 * Carries the content manager's status from its task threads to a label, and requests for the main
 * window to a list. A status change is queued to the user-interface thread and ends in
 * showManagerStatus, which also starts the update check once the library has opened. Requests come
 * in by direct call or as content path events bound on the application object; both ways end in
 * addRequest. The destructor detaches what the constructor attached, so that neither the manager
 * nor the application object calls a frame that is gone.
 */
#include "ui/app/StandInMainFrame.h"

#include "ui/app/ContentPathEvent.h"
#include "ui/common/ApplicationInfo.h"
#include "ui/common/StringHelpers.h"
#include "ui/common/SysInfoReportGenerator.h"

#include "softwareupdate/SUUpdateChecker.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

StandInMainFrame::StandInMainFrame(wxWindow* parent, YEX::ContentManager& manager)
    : wxFrame(parent, wxID_ANY, wxStrFromStd(ApplicationInfo::DISPLAY_NAME), wxDefaultPosition, wxSize(800, 550),
              wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL | wxWANTS_CHARS),
      m_manager(manager) {
    wxPanel* panel = new wxPanel(this);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticText* title = new wxStaticText(panel, wxID_ANY, wxStrFromStd(ApplicationInfo::DISPLAY_NAME));
    title->SetFont(title->GetFont().Larger().Larger().Bold());
    sizer->Add(title, 0, wxALL, 16);
    sizer->Add(new wxStaticText(panel, wxID_ANY, _("The library window is not there yet.")), 0,
               wxLEFT | wxRIGHT, 16);
    // Stays empty until showManagerStatus fills it further down.
    m_libraryText = new wxStaticText(panel, wxID_ANY, wxString());
    sizer->Add(m_libraryText, 0, wxALL, 16);
    sizer->Add(new wxStaticText(panel, wxID_ANY, _("Requests:")), 0, wxLEFT | wxRIGHT, 16);
    m_requests = new wxListBox(panel, wxID_ANY);
    // The one item with proportion 1: the list takes the height that the other rows leave over.
    sizer->Add(m_requests, 1, wxALL | wxEXPAND, 16);
    panel->SetSizer(sizer);
    CreateStatusBar();

    wxTheApp->Bind(wxEVT_CONTENTPATH, &StandInMainFrame::onContentPath, this);
    try {
        // Made before the first showManagerStatus below, which asks for a check at once if the
        // manager is already past its opening.
        m_checker.reset(new SUUpdateChecker(wxString(), false));
        m_checker->m_installedVersion = SysInfoReportGenerator::GetSetupVersion();
        m_checker->Bind(wxEVT_SU_UPDATE_STATUS_CHANGED, &StandInMainFrame::onUpdateStatus, this);
    } catch (const Poco::Exception& e) {
        wxLogInfo("No software update settings: %s", wxStrFromStd(e.displayText()));
    }
    showManagerStatus(m_manager.getStatus());
    // Subscribed before activate(), so that a status change set off by it is not missed.
    m_manager.statusChanged += Poco::delegate(this, &StandInMainFrame::onManagerStatus);
    m_manager.activate();
}

StandInMainFrame::~StandInMainFrame() {
    // After this no task thread calls in; calls queued already go with the
    // frame's pending events.
    m_manager.statusChanged -= Poco::delegate(this, &StandInMainFrame::onManagerStatus);
    wxTheApp->Unbind(wxEVT_CONTENTPATH, &StandInMainFrame::onContentPath, this);
    // Unbound while the checker still exists: the member is destroyed only after this body has
    // run.
    if (m_checker) {
        m_checker->Unbind(wxEVT_SU_UPDATE_STATUS_CHANGED, &StandInMainFrame::onUpdateStatus, this);
    }
}

void StandInMainFrame::onManagerStatus(const void*, const YEX::ContentManager::Status& status) {
    // On a task thread: carried over to the user-interface thread.
    CallAfter([this, status] { showManagerStatus(status); });
}

void StandInMainFrame::showManagerStatus(YEX::ContentManager::Status status) {
    switch (status) {
    case YEX::ContentManager::STATUS_NOT_ACTIVE:
        m_libraryText->SetLabel(_("Library: not started"));
        break;
    case YEX::ContentManager::STATUS_INITIALISING:
        m_libraryText->SetLabel(_("Library: opening..."));
        break;
    case YEX::ContentManager::STATUS_UPDATING:
        m_libraryText->SetLabel(_("Library: updating..."));
        break;
    case YEX::ContentManager::STATUS_READY:
        m_libraryText->SetLabel(_("Library: ready"));
        break;
    }
    // Passes once only, at the first status past the opening. With INITIALISING, UPDATING and
    // READY in turn, the check starts at UPDATING; READY then finds m_ready set, and later library
    // updates start no further check from here.
    if (!m_ready && status != YEX::ContentManager::STATUS_INITIALISING &&
        status != YEX::ContentManager::STATUS_NOT_ACTIVE) {
        m_ready = true;
        wxLogInfo("The library is ready");
        if (m_checker) {
            m_checker->Check(false, wxString());
        }
    }
}

void StandInMainFrame::onUpdateStatus(wxCommandEvent& event) {
    event.Skip();
    // No null test is needed: this handler is bound on the checker itself.
    SetStatusText(m_checker->GetStatusDescription());
}

void StandInMainFrame::onContentPath(wxCommandEvent& event) { setContentDiscPath(event.GetString()); }

void StandInMainFrame::setContentDiscPath(const wxString& path) {
    wxLogInfo("Content disc: \"%s\"", path);
    addRequest(wxString::Format(_("Content disc: %s"), path));
}

void StandInMainFrame::localFileAction(const wxString& action, const wxString& file) {
    wxLogInfo("Local file action \"%s\" on \"%s\"", action, file);
    addRequest(wxString::Format(_("%s: %s"), action, file));
}

void StandInMainFrame::addRequest(const wxString& text) { m_requests->Append(text); }
