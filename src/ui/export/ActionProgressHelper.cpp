#include "ui/export/ActionProgressHelper.h"

#include "ui/common/OpenModalDialogs.h"
#include "ui/common/TaskbarHelper_Linux.h"
#include "ui/layouts/VellMoviesFrames.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/weakref.h>

#include <exception>
#include <vector>

wxDEFINE_EVENT(wxEVT_COMMAND_ACTION_PROGRESS, wxThreadEvent);
wxDEFINE_EVENT(wxEVT_COMMAND_ACTION_FINISHED, wxThreadEvent);

namespace {
bool g_failThreadStart = false;

OpenModalDialogs& openModalDialogs() { return OpenModalDialogs::Get(); }

// Progress dialogs whose destruction waits until no modal dialog is open.
std::vector<wxWeakRef<wxWindow>>& waitingDialogs() {
    static std::vector<wxWeakRef<wxWindow>> dialogs;
    return dialogs;
}

void destroyWaitingDialogs(wxIdleEvent& event) {
    event.Skip();
    if (waitingDialogs().empty() || openModalDialogs().any())
        return;
    std::vector<wxWeakRef<wxWindow>> dialogs;
    dialogs.swap(waitingDialogs());
    for (wxWindow* dialog : dialogs)
        if (dialog != nullptr)
            dialog->Destroy();
}

// A box shown while the action ran (a logged error, say) takes the
// progress dialog as its parent and may still be open when the action
// ends; destroying the dialog then would leave the box with a parent that
// is gone, which crashes when the box closes. So while a modal dialog is
// open the hidden progress dialog waits.
void destroyOutsideModalDialogs(wxWindow* dialog) {
    if (!openModalDialogs().any() || wxTheApp == nullptr) {
        dialog->Destroy();
        return;
    }
    static bool bound = false;
    if (!bound) {
        wxTheApp->Bind(wxEVT_IDLE, &destroyWaitingDialogs);
        bound = true;
    }
    dialog->Hide();
    waitingDialogs().emplace_back(dialog);
}
} // namespace

void ActionProgressHelper::SimulateThreadFailureForTesting(bool fail) { g_failThreadStart = fail; }

ActionProgressHelper::ActionProgressHelper(wxWindow* parent) : wxThreadHelper(wxTHREAD_JOINABLE), m_parent(parent) {
    openModalDialogs();
    Bind(wxEVT_COMMAND_ACTION_PROGRESS, &ActionProgressHelper::OnProgress, this);
    Bind(wxEVT_COMMAND_ACTION_FINISHED, &ActionProgressHelper::OnFinish, this);
}

ActionProgressHelper::~ActionProgressHelper() {
    if (m_waitingForBoxes && wxTheApp != nullptr) {
        wxTheApp->Unbind(wxEVT_IDLE, &ActionProgressHelper::OnIdleWhileBoxesOpen, this);
    }
    delete m_taskbar;
    if (m_progressDialog != nullptr) {
        destroyOutsideModalDialogs(m_progressDialog);
    }
    // The worker ends right after queueing the finished event.
    if (wxThread* thread = GetThread()) {
        if (thread->IsAlive()) {
            thread->Wait();
        }
    }
}

bool ActionProgressHelper::StartAction() {
    m_errorMessage.clear();
    m_undoErrorMessage.clear();
    m_cancelled = false;
    if (g_failThreadStart || CreateThread(wxTHREAD_JOINABLE) != wxTHREAD_NO_ERROR ||
        GetThread()->Run() != wxTHREAD_NO_ERROR) {
        delete this;
        return false;
    }

    m_progressDialog = new ExportProgDialog(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, -1),
                                            wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX | wxDIALOG_NO_PARENT);
    if (wxSizer* sizer = m_progressDialog->GetSizer()) {
        sizer->SetMinSize(m_progressDialog->ConvertDialogToPixels(wxSize(220, 72)));
    }
    m_progressDialog->SetTitle(m_title);
    m_progressDialog->m_titleText->SetLabel(m_message);
    m_progressDialog->m_stdButtonsCancel->Bind(wxEVT_BUTTON, &ActionProgressHelper::OnCancelBtnClick, this);
    m_progressDialog->m_gauge->Pulse();
    m_progressDialog->Bind(wxEVT_CLOSE_WINDOW, &ActionProgressHelper::OnProgDlgClose, this);
    if (m_icon.IsOk()) {
        m_progressDialog->m_bitmap->SetIcon(m_icon);
        m_progressDialog->m_bitmap->Show();
        m_progressDialog->m_panel->Layout();
    }
    m_progressDialog->Fit();
    if (m_parent != nullptr) {
        m_parent->Hide();
    }
    m_progressDialog->Show();
    m_taskbar = new TaskbarHelper_Linux(m_progressDialog);
    return true;
}

wxThread::ExitCode ActionProgressHelper::Entry() {
    try {
        DoAction();
    } catch (...) {
        wxLogDebug("Unknown error during export");
        m_errorMessage = _("Unknown error during export");
    }
    wxThreadEvent* event = new wxThreadEvent(wxEVT_COMMAND_ACTION_FINISHED, wxID_ANY);
    event->SetInt(0);
    event->SetEventObject(this);
    QueueEvent(event);
    return 0;
}

void ActionProgressHelper::SendProgress(int percent) {
    wxThreadEvent* event = new wxThreadEvent(wxEVT_COMMAND_ACTION_PROGRESS, wxID_ANY);
    event->SetInt(percent);
    event->SetEventObject(this);
    QueueEvent(event);
}

void ActionProgressHelper::OnProgress(wxThreadEvent& event) {
    const int percent = event.GetInt();
    if (m_progressDialog != nullptr) {
        m_progressDialog->SetTitle(wxString::Format("%d%% %s", percent, m_title));
        m_progressDialog->m_gauge->SetValue(percent);
    }
    if (m_taskbar != nullptr) {
        m_taskbar->SetProgressValue(percent, 100);
    }
    if (m_cancelled) {
        CancelAction(); // keeps the cancelling state
    }
}

void ActionProgressHelper::OnCancelBtnClick(wxCommandEvent&) { confirmCancel(); }

void ActionProgressHelper::OnProgDlgClose(wxCloseEvent& event) {
    // The dialog stays until the action ends, whatever the answer: closed
    // while the work runs on, it would leave the parent hidden and the end
    // of the action without its dialog.
    if (event.CanVeto()) {
        event.Veto();
        if (!m_cancelled) {
            confirmCancel();
        }
        return;
    }
    // A close that cannot be refused (the session ends): cancel unasked;
    // the dialog goes with the action.
    event.Veto(false);
    CancelAction();
}

bool ActionProgressHelper::confirmCancel() {
    int answer = wxID_NO;
    {
        wxMessageDialog question(m_progressDialog, _("Are you sure you want to cancel?"), _("Warning"),
                                 wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
        // The question's event loop may handle the worker's finished event:
        // OnFinish then leaves the end (and the action's deletion) to us.
        m_asking = true;
        answer = question.ShowModal();
        m_asking = false;
    }
    if (m_finishPending) {
        // The work ended while the question was open: nothing is left to
        // cancel, whatever the answer.
        endAfterBoxes(); // deletes this, or leaves that to the last box
        return false;
    }
    if (answer == wxID_YES) {
        CancelAction();
        return true;
    }
    return false;
}

void ActionProgressHelper::CancelAction() {
    m_cancelled = true;
    if (m_progressDialog == nullptr) {
        return;
    }
    m_progressDialog->m_stdButtonsCancel->Disable();
    m_progressDialog->m_gauge->Pulse();
    m_progressDialog->SetTitle(m_title);
    m_progressDialog->m_statusBitmap->Hide();
    m_progressDialog->m_titleText->SetLabel(_("Canceling..."));
    m_progressDialog->m_panel->Layout();
}

void ActionProgressHelper::OnFinish(wxThreadEvent&) { endUnlessAsking(); }

void ActionProgressHelper::endUnlessAsking() {
    if (m_asking) {
        m_finishPending = true; // confirmCancel ends the action when answered
        return;
    }
    endAfterBoxes();
}

void ActionProgressHelper::endAfterBoxes() {
    // A box open on the progress dialog (an error logged while the action
    // ran) is transient for it. Hidden now, the dialog would take the box
    // out of sight: the window shown again would cover it, the user would
    // see neither the box nor why that window does not answer, and the
    // action's own error would queue behind it. So the dialog, the window
    // the user sees, stays until its last box is closed, and only then does
    // the action end.
    if (m_progressDialog == nullptr || !openModalDialogs().on(m_progressDialog)) {
        finish(); // deletes this
        return;
    }
    if (!m_waitingForBoxes && wxTheApp != nullptr) {
        m_waitingForBoxes = true;
        wxTheApp->Bind(wxEVT_IDLE, &ActionProgressHelper::OnIdleWhileBoxesOpen, this);
    }
}

void ActionProgressHelper::OnIdleWhileBoxesOpen(wxIdleEvent& event) {
    event.Skip();
    if (openModalDialogs().on(m_progressDialog)) {
        return;
    }
    wxTheApp->Unbind(wxEVT_IDLE, &ActionProgressHelper::OnIdleWhileBoxesOpen, this);
    m_waitingForBoxes = false;
    // Not from inside the application's idle handling: the end deletes this.
    CallAfter(&ActionProgressHelper::endUnlessAsking);
}

void ActionProgressHelper::finish() {
    if (m_progressDialog != nullptr) {
        m_progressDialog->Hide();
        m_progressDialog->m_gauge->SetValue(100);
    }
    if (m_parent != nullptr) {
        m_parent->Show();
    }
    if (m_taskbar != nullptr) {
        m_taskbar->SetProgressValue(100, 100);
    }
    if (!m_cancelled) {
        if (!m_errorMessage.empty()) {
            wxLogError("%s", m_errorMessage);
        } else {
            ShowResult();
        }
    } else if (!m_undoErrorMessage.empty()) {
        wxLogError("%s", m_undoErrorMessage);
    }
    // The toolkit touches no handler after its handler returned from a
    // queued event.
    delete this;
}
