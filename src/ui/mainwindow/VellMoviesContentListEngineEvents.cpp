// The main window's title and readiness, and the engine's notifications:
// callbacks on any thread that only queue, and their handlers on the UI
// thread.
#include "ui/mainwindow/VellMoviesContentList.h"

#include "ui/common/ApplicationInfo.h"
#include "ui/common/StringHelpers.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/dialogs/AccountDialogs.h"
#include "ui/mainwindow/ContentListTitle.h"

#include "softwareupdate/SUUpdateChecker.h"
#include "ui/mainwindow/InfoBarNotice.h"

#include "library/item/ContentItem.h"

#include <wx/config.h>
#include <wx/log.h>
#include <wx/utils.h>

// --- title and readiness -----------------------------------------------------

void VellMoviesContentList::UpdateTitle() {
    // Every part of the title is read afresh, so a caller needs only to call this after a change
    // and passes nothing.
    const wxString note = ContentListTitle::StatusNote(m_manager.getStatus(), m_manager.getCloudStatus());
    // The title that plays: the Play action's own item, which the list's
    // selection may have left.
    wxString playing;
    const YEX::ContentItemData* action = m_itemAction.get();
    // An action with another kind of access, such as a download, leaves the playing part empty.
    if (action != nullptr && action->getAccessType() == YEX::ContentItemData::ACCESS_PLAY &&
        action->getItem() != nullptr) {
        playing = wxStrFromStd(action->getItem()->getTitle());
    }
    const wxString environment = wxStrFromStd(m_manager.getDisplayEnvironment());
    const wxString channel = wxConfigBase::Get()->Read("ReleaseChannel", wxString());
    SetTitle(ContentListTitle::Compose(wxStrFromStd(ApplicationInfo::DISPLAY_NAME), playing, note, environment,
                                       channel));
}

// Runs when the engine first leaves its initialising state, and works off what had to wait for it:
// a disc path, the last selected item and a file action. The order matters, since the disc step
// decides whether the last item is restored.
void VellMoviesContentList::ContentManagerReady() {
    ++m_readinessCount;
    setStatusMessage(STATUS_CLEAR, wxString());
    Enable();
    // Busy cursors nest, and each end call undoes one level. The loop unwinds them all, however
    // many were begun during the start.
    while (wxIsBusy()) {
        wxEndBusyCursor();
    }
    updateToolbar();
    wxLogInfo("The library is ready");
    if (m_contentDiscPending) {
        // The flag drops before the call, so the waiting disc is handled once. A disc also takes
        // the place of the automatic update check, which sits in the other branch.
        m_contentDiscPending = false;
        setContentDiscPath(m_pendingContentDiscPath);
    } else if (m_updateChecker && m_updateChecker->CanUpdate()) {
        // A build that names no update service (or whose settings cannot
        // be read) does not check on its own at every start.
        m_updateChecker->Check(false, wxString());
    }
    const wxString lastItem = wxConfigBase::Get()->Read("LastItem", wxString());
    // setContentDiscPath above sets the disc mode once it finds meta files. Restoring the last
    // item then would replace the selection made for the disc.
    if (!lastItem.empty() && !m_discMode) {
        YEX::ContentItem* item = m_manager.findItemByID(lastItem.utf8_string());
        // The stored ID may name an item that is no longer in the library; the selection then
        // stays as it is.
        if (item != nullptr) {
            m_contentItemsListBox->setSelectedItem(item, false);
            UpdateItemCommands();
        }
    }
    m_contentItemsListBox->SetFocus();
    if (!m_pendingFileAction.empty()) {
        // The request is copied and its members emptied before the action runs, so it cannot run
        // twice, and a new request stored during the call is not wiped afterwards.
        const wxString action = m_pendingFileAction;
        const wxString file = m_pendingFilePath;
        m_pendingFileAction.clear();
        m_pendingFilePath.clear();
        localFileAction(action, file);
    }
}

// --- engine callbacks: any thread, they only queue -------------------------

void VellMoviesContentList::ContentManagerStatusChanged(const void*, const YEX::ContentManager::Status& status) {
    // AddPendingEvent queues a clone and may be called from any thread, so this local event can go
    // out of scope at once. No window or control is touched here.
    wxThreadEvent event(wxEVT_CM_STATUS_CHANGED, wxID_ANY);
    event.SetInt(status);
    AddPendingEvent(event);
}

void VellMoviesContentList::ContentManagerCloudStatusChanged(const void*,
                                                             const YEX::ContentManager::CloudStatus& status) {
    wxThreadEvent event(wxEVT_CM_CLOUD_STATUS_CHANGED, wxID_ANY);
    event.SetInt(status);
    AddPendingEvent(event);
}

// Filters on the calling thread: the listed types are queued and all others dropped. A new type
// needs a case here before its handler can ever see it.
void VellMoviesContentList::ContentManagerUserActionRequired(const void*, const YEX::UserAction& action) {
    switch (action.type) {
    case YEX::UserAction::ACTION_SIGNIN_REQUIRED:
    case YEX::UserAction::ACTION_AUTHENTICATION_FAILED:
    case YEX::UserAction::ACTION_CLOUD_UPDATE_FAILED:
    case YEX::UserAction::ACTION_LOCAL_SCAN_FAILED:
    case YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED:
    case YEX::UserAction::ACTION_SHOW_SIGNIN:
    case YEX::UserAction::ACTION_SHOW_REGISTRATION:
        break;
    default:
        return;
    }
    wxThreadEvent event(wxEVT_CM_USER_ACTION_REQUIRED, wxID_ANY);
    // The payload is a copy of the action, so it does not depend on the caller's object. The
    // handler must read it back as exactly this type.
    event.SetPayload(action);
    AddPendingEvent(event);
}

void VellMoviesContentList::ContentManagerCategoriesUpdated(const void*, const bool& hasCategories) {
    wxThreadEvent event(wxEVT_CM_CATEGORIES_UPDATED, wxID_ANY);
    event.SetInt(hasCategories ? 1 : 0);
    AddPendingEvent(event);
}

void VellMoviesContentList::ContentTaskFinished(const Poco::AutoPtr<Poco::TaskFinishedNotification>& notification) {
    // Just the name crosses to the UI thread, not the task, so the handler never depends on the
    // task still being alive.
    const std::string name = notification->task()->name();
    wxLogDebug("Content task finished: %s", wxString::FromUTF8(name));
    wxThreadEvent event(wxEVT_CM_TASK_FINISHED, wxID_ANY);
    event.SetString(wxString::FromUTF8(name));
    AddPendingEvent(event);
}

void VellMoviesContentList::ContentTaskStarted(const Poco::AutoPtr<Poco::TaskStartedNotification>& notification) {
    wxThreadEvent event(wxEVT_CM_TASK_STARTED, wxID_ANY);
    event.SetString(wxString::FromUTF8(notification->task()->name()));
    AddPendingEvent(event);
}

// --- their handlers ------------------------------------------------------------

void VellMoviesContentList::OnContentManagerStatusChanged(wxThreadEvent& event) {
    const int status = event.GetInt();
    // Any state other than initialising counts as the end of the start, not just the ready one.
    // The flag makes this branch run once.
    if (status != YEX::ContentManager::STATUS_INITIALISING && m_waitingForEngine) {
        // Has to be cleared before ContentManagerReady: setContentDiscPath tests it and would
        // otherwise just mark the disc as pending again and return.
        m_waitingForEngine = false;
        ContentManagerReady();
        m_contentItemsListBox->updateView();
    }
    if (status == YEX::ContentManager::STATUS_UPDATING) {
        // setStatusMessage ignores a text equal to the last one. Clearing first empties that
        // memory, so a second update in a row shows its message again.
        setStatusMessage(STATUS_CLEAR, wxString());
        setStatusMessage(STATUS_BUSY, _("Updating content..."));
    } else if (status == YEX::ContentManager::STATUS_READY) {
        setStatusMessage(STATUS_CLEAR, wxString());
    }
    UpdateContentCommands();
}

// The status carried by the event is not used. The title asks the engine for its current state, so
// after several queued changes it shows the latest.
void VellMoviesContentList::OnContentManagerCloudStatusChanged(wxThreadEvent&) {
    UpdateTitle();
    UpdateContentCommands();
    UpdateCategories();
}

void VellMoviesContentList::OnContentManagerUserActionRequired(wxThreadEvent& event) {
    const YEX::UserAction action = event.GetPayload<YEX::UserAction>();
    // While a disc is in use these two requests are dropped whole: no message appears, and the
    // cancellation further down is not reached, so a preparation under way goes on.
    if (m_discMode && (action.type == YEX::UserAction::ACTION_SIGNIN_REQUIRED ||
                       action.type == YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED)) {
        return;
    }
    if (action.type == YEX::UserAction::ACTION_SHOW_SIGNIN) {
        ShowSignInDialog(this, m_manager);
        return;
    }
    if (action.type == YEX::UserAction::ACTION_SHOW_REGISTRATION) {
        ShowServiceDialog(this, m_manager, "Register", true);
        return;
    }
    // There is no return after the cancellation, so the info bar message follows as well. Without
    // a running action the message is all that happens.
    if (action.type == YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED && m_itemAction.get() != nullptr) {
        // The service takes nothing from this version: what is being
        // prepared cannot finish. Its cancellation then offers the update.
        m_itemAction.get()->cancelPrepare();
    }
    showInfoBarMessage(action);
}

void VellMoviesContentList::OnContentManagerCategoriesUpdated(wxThreadEvent&) { UpdateCategories(); }

void VellMoviesContentList::OnContentTaskStarted(wxThreadEvent&) {}

void VellMoviesContentList::OnContentTaskFinished(wxThreadEvent& event) {
    const std::string name = event.GetString().utf8_string();
    // The import takes two steps. A finished redeem with files waiting just sets the flag; the
    // next finished update starts the import. With two files waiting, the redeem starts nothing
    // and the update then hands both to the importer.
    if (name == YEX::ContentManager::TASK_REDEEM_CODE) {
        if (!m_digitalCopyFiles.empty()) {
            m_importAfterUpdate = true;
        }
    } else if (name == YEX::ContentManager::TASK_UPDATE) {
        if (m_importAfterUpdate && !m_digitalCopyFiles.empty()) {
            startDigitalCopyImport();
        }
        // Files and flag are reset after every update, import or not, so a later update does not
        // start the same import again.
        m_digitalCopyFiles.clear();
        m_importAfterUpdate = false;
        updateToolbar();
    }
}

void VellMoviesContentList::OnContentPath(wxCommandEvent& event) { setContentDiscPath(event.GetString()); }

void VellMoviesContentList::OnStartItemAction(ContentItemEvent& event) {
    YEX::ContentItem* item = event.GetItem();
    if (item == nullptr) {
        return;
    }
    // The window comes forward when no action is running, and before the permission check, so it
    // shows even if the request is then refused. In the hidden-application mode it stays hidden.
    if (!m_hiddenApplication && m_itemAction.get() == nullptr) {
        makeWindowVisible();
    }
    const auto type = static_cast<YEX::ContentItemData::AccessType>(event.GetValue());
    if (!isNewActionAllowed(type)) {
        return;
    }
    // startItemAction is given the access type alone, so the item has to be selected first. A
    // refused request has returned by now and leaves the old selection.
    setSelectedItem(item);
    startItemAction(type);
}

void VellMoviesContentList::OnSoftwareUpdateStatusChanged(wxCommandEvent& event) {
    // Skipped at the start, so other handlers get the event whichever status is found.
    event.Skip();
    switch (m_updateChecker->GetStatus()) {
    case SUUpdateChecker::SU_UPDATE_ERROR:
        // Its Retry runs the update check again, not the cloud update.
        showInfoBarNotice(InfoBarNotice::NOTICE_SOFTWARE_UPDATE_FAILED,
                          m_updateChecker->GetStatusDescription().utf8_string());
        break;
    case SUUpdateChecker::SU_UPDATE_READY:
        // A ready update is put as the same user action the engine sends, with empty strings. It
        // goes straight to the info bar, so neither the disc mode check nor the cancelling of a
        // preparation applies.
        showInfoBarMessage(
            YEX::UserAction(YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED, std::string(), std::string()));
        break;
    default:
        break;
    }
}

