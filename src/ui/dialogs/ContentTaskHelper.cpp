#include "ui/dialogs/ContentTaskHelper.h"

#include "ui/common/StringHelpers.h"

#include "library/ContentSoftwareUpdateRequiredException.h"
#include "net/ContentHelperSOAP.h"

#include <Poco/Net/NetException.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/richtooltip.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <exception>
#include <memory>
#include <thread>

wxDEFINE_EVENT(wxEVT_CONTENT_TARGET_TASK_FINISHED, wxThreadEvent);

ContentTaskHelper::ContentTaskHelper(wxWindow* dialog, YEX::ContentManager& manager_)
    : YEX::ContentManagerTaskHelper(manager_), m_dialog(dialog) {
    m_dialog->Bind(wxEVT_CONTENT_TARGET_TASK_FINISHED, &ContentTaskHelper::OnContentTaskFinished, this);
}

ContentTaskHelper::~ContentTaskHelper() {
    // No task's end may queue to the dialog from here on.
    stopObserving();
    m_dialog->Unbind(wxEVT_CONTENT_TARGET_TASK_FINISHED, &ContentTaskHelper::OnContentTaskFinished, this);
}

void ContentTaskHelper::onTargetTaskFinished() {
    // Copied here, on the thread that wrote the fields: the dialog reads
    // only the copy that travels with the event.
    ContentTaskEnd end;
    end.taskName = monitoredTask;
    end.failed = targetTaskFailed;
    end.result = targetTaskResult;
    end.message = targetTaskMessage;
    wxThreadEvent event(wxEVT_CONTENT_TARGET_TASK_FINISHED, wxID_ANY);
    event.SetPayload(end);
    m_dialog->GetEventHandler()->AddPendingEvent(event);
}

void ContentTaskHelper::OnContentTaskFinished(wxThreadEvent& event) {
    m_lastEnd = event.GetPayload<ContentTaskEnd>();
    TaskFinished();
}

wxString ContentTaskHelper::GetFailMsg() const { return wxStrFromStd(m_lastEnd.message); }

bool ContentTaskHelper::CheckPasswordKeyboardInput(wxWindow* target) {
    if (target == nullptr || !wxGetKeyState(WXK_CAPITAL)) {
        return true;
    }
    wxRichToolTip tip(_("Caps Lock is On"), _("Having Caps Lock on may cause you to enter your password "
                                              "incorrectly.\n\nYou should press Caps Lock to turn it off before "
                                              "entering your password."));
    tip.SetIcon(wxICON_WARNING);
    // The tip's texts take the window text colour, which the theme's dark
    // tooltip colour would hide: they stand on the window colour instead.
    tip.SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    tip.ShowFor(target);
    return false;
}

namespace {

// Makes (and drops) the first service client, which asks the service for
// its version verdict, on a thread of its own: the user-interface thread
// meanwhile goes on with its events (repaints, timers, the engine's
// notifications) with every window disabled and the busy cursor shown, so
// that no window waits on the network. What the check threw, or null.
std::exception_ptr RunVersionCheck(YEX::ContentManager& manager) {
    std::exception_ptr failure;
    wxBusyCursor busy;
    wxWindowDisabler disabler;
    wxGUIEventLoop loop;
    std::thread worker([&] {
        try {
            std::unique_ptr<YEX::ContentHelperSOAP> client(
                manager.createContentHelper(YEX::ContentManager::LOGIN_ANONYMOUS));
        } catch (...) {
            failure = std::current_exception();
        }
        // Runs inside the loop below (or a dialog's loop nested in it).
        wxTheApp->CallAfter([&loop] { loop.ScheduleExit(); });
    });
    loop.Run();
    worker.join();
    return failure;
}

} // namespace

bool ContentTaskHelper::CheckSoftwareVersion(wxWindow* parent) {
    for (;;) {
        try {
            if (std::exception_ptr failure = RunVersionCheck(manager)) {
                std::rethrow_exception(failure);
            }
            return true;
        } catch (const YEX::ContentSoftwareUpdateRequiredException& e) {
            // The engine has asked the main window to offer the update.
            wxLogError("%s", wxStrFromStd(e.message()));
            return false;
        } catch (const Poco::Net::NetException& e) {
            wxMessageDialog box(parent, wxStrFromStd(e.displayText()), _("Error"),
                                wxOK | wxCANCEL | wxICON_ERROR | wxCENTRE);
            box.SetOKLabel(_("Retry"));
            if (box.ShowModal() != wxID_OK) {
                return false;
            }
        } catch (...) {
            wxLogError("%s", _("Unkown error while checking software version."));
            return false;
        }
    }
}
