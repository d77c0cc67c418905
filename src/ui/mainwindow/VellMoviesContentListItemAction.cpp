// The main window's item action: starting one, following its preparation,
// its progress display, and ending it with the playback it started.
#include "ui/mainwindow/VellMoviesContentList.h"

#include "ui/common/PowerHelper.h"
#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/dialogs/AccountDialogs.h"
#include "ui/controls/wxFlatButton.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/player/VPMediaCtrl.h"

#include "softwareupdate/SUUpdateChecker.h"

#include "library/WebCache.h"
#include "library/item/Bookmark.h"
#include "library/item/ContentItem.h"
#include "net/Download.h"
#include "net/DownloadManager.h"
#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackHTTPServerParams.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>

#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

// --- the item action ------------------------------------------------------------

wxString VellMoviesContentList::actionToString(YEX::ContentItemData::AccessType type) {
    switch (type) {
    case YEX::ContentItemData::ACCESS_PLAY:
        return _("Play");
    case YEX::ContentItemData::ACCESS_BURN:
        return _("Burn");
    case YEX::ContentItemData::ACCESS_EXPORT:
        return _("Export");
    case YEX::ContentItemData::ACCESS_COPY:
        return _("Copy");
    default:
        // A download has no word of its own.
        return _("Unknown");
    }
}

bool VellMoviesContentList::isNewActionAllowed(YEX::ContentItemData::AccessType type) {
    YEX::ContentItemData* active = m_itemAction.get();
    if (active == nullptr) {
        return true;
    }
    const YEX::ContentItemData::AccessType activeType = active->getAccessType();
    if (activeType == YEX::ContentItemData::ACCESS_BURN || activeType == YEX::ContentItemData::ACCESS_EXPORT) {
        wxMessageBox(wxString::Format(_("%s needs to be finished before starting %s."), actionToString(activeType),
                                      actionToString(type).Lower()),
                     _("Error"), wxOK | wxICON_WARNING, nullptr);
        return false;
    }
    if (activeType == YEX::ContentItemData::ACCESS_PLAY) {
        stopPlayback();
    }
    // A Download or Copy action is replaced: starting the new one cancels
    // and releases it, and its statuses still queued are dropped.
    return true;
}

void VellMoviesContentList::startItemAction(YEX::ContentItemData::AccessType type) {
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    if (item == nullptr || !isNewActionAllowed(type)) {
        return;
    }
    if (!m_actionBusyCursor) {
        wxBeginBusyCursor(wxHOURGLASS_CURSOR);
        m_actionBusyCursor = true;
    }
    if (IsEnabled()) {
        m_focusBeforeAction = FindFocus();
    }
    Enable(false);
    m_infoBar->Dismiss();

    // A replaced action's display goes with it.
    m_preparingDataTimer.Stop();
    YEX::ContentItemData& action = m_itemAction.start(item, type);
    action.addAutoPauseStatus(YEX::ContentItemData::STATUS_TOO_SLOW);
    if (type == YEX::ContentItemData::ACCESS_PLAY && (item->getContentType() == YEX::ContentItem::CT_MOVIE ||
                                                      item->getContentType() == YEX::ContentItem::CT_DVD)) {
        // A movie's preparation is shown where it will play.
        if (preparePlaybackUI() && !item->isComplete()) {
            AddPrepareItemStatusCtrls(m_videoPanel, item);
        }
    } else if (type == YEX::ContentItemData::ACCESS_PLAY && item->getContentType() == YEX::ContentItem::CT_PACKAGE) {
        // A package's preparation is shown in its frame, which takes the
        // window's place at once.
        PrepareBrowserFrame();
    }
    try {
        action.prepare();
    } catch (const Poco::Exception& e) {
        wxLogError("%s", wxStrFromStd(e.displayText()));
        stopPlayback();
        finishItemAction();
    }
}

void VellMoviesContentList::contentDataStatusChanged(unsigned serial, YEX::ContentItemData::Status status) {
    wxThreadEvent event(wxEVT_CONTENT_DATA_STATUS_CHANGED, wxID_ANY);
    event.SetInt(status);
    event.SetExtraLong(static_cast<long>(serial));
    AddPendingEvent(event);
}

void VellMoviesContentList::OnContentDataStatusChanged(wxThreadEvent& event) {
    // A status of an action that has ended or was replaced meanwhile.
    if (!m_itemAction.isCurrent(static_cast<unsigned>(event.GetExtraLong()))) {
        return;
    }
    YEX::ContentItemData& action = *m_itemAction.get();
    wxString message;
    switch (event.GetInt()) {
    case YEX::ContentItemData::STATUS_INIT_DOWNLOAD:
        message = _("Initializing download...");
        break;
    case YEX::ContentItemData::STATUS_PREPARING_DATA:
        message = _("Preparing data...");
        if (!action.getItem()->isComplete() && m_prepareGauge != nullptr) {
            m_preparingDataTimer.Start(250);
        }
        break;
    case YEX::ContentItemData::STATUS_READY: {
        m_preparingDataTimer.Stop();
        const YEX::ContentItemData::AccessType type = action.getAccessType();
        if (type == YEX::ContentItemData::ACCESS_PLAY) {
            // The resume prompt, the player layout, then the start.
            beginPlayback(PLAYBACK_ASK);
        } else if (type == YEX::ContentItemData::ACCESS_BURN || type == YEX::ContentItemData::ACCESS_EXPORT) {
            // The action stays active until its export has ended.
            startItemExportAsync(false);
        } else if (type == YEX::ContentItemData::ACCESS_COPY) {
            startItemExportAsync(true);
        }
        finishItemAction();
        break;
    }
    case YEX::ContentItemData::STATUS_FAILED: {
        message = wxString::FromUTF8(action.getErrorText());
        if (message.empty()) {
            message = _("Cannot access content");
        }
        stopPlayback();
        wxLogError("%s", message);
        finishItemAction();
        break;
    }
    case YEX::ContentItemData::STATUS_FAILED_DESCRIPTION:
        showNetworkError();
        break;
    case YEX::ContentItemData::STATUS_CANCELLED:
        stopPlayback();
        if (m_infoBarActionType == YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED && m_updateChecker) {
            if (m_updateChecker->CanUpdate()) {
                m_updateChecker->Check(true, wxString());
            }
            CallAfter(&VellMoviesContentList::ShowUpdateNotification);
        }
        finishItemAction();
        break;
    case YEX::ContentItemData::STATUS_TOO_SLOW:
        askSlowStream();
        break;
    default:
        break;
    }
    setStatusMessage(STATUS_ACTIVITY, message);
}

void VellMoviesContentList::showNetworkError() {
    wxString description = wxString::FromUTF8(m_itemAction.get()->getErrorText());
    if (!description.empty()) {
        description = wxString::Format(_("Description: %s"), description) + "\n\n";
    }
    const wxString text = wxString::Format(
        _("Network Error\n\n%sMake sure you are connected to the internet and retry."), description);
    if (m_actionBusyCursor) {
        wxEndBusyCursor();
        m_actionBusyCursor = false;
    }
    setStatusMessage(STATUS_ACTIVITY, wxString());
    wxMessageDialog dialog(this, text, _("Error"), wxOK | wxCANCEL | wxICON_ERROR);
    dialog.SetOKLabel(_("Retry"));
    const int answer = dialog.ShowModal();
    wxBeginBusyCursor(wxHOURGLASS_CURSOR);
    m_actionBusyCursor = true;
    // The action may have been ended while the dialog was shown.
    if (answer == wxID_OK && m_itemAction.get() != nullptr) {
        try {
            m_itemAction.get()->prepare();
            return;
        } catch (const Poco::Exception& e) {
            wxLogError("%s", wxStrFromStd(e.displayText()));
        }
    }
    stopPlayback();
    finishItemAction();
}

void VellMoviesContentList::askSlowStream() {
    if (m_actionBusyCursor) {
        wxEndBusyCursor();
        m_actionBusyCursor = false;
    }
    wxMessageDialog question(this,
                             _("Your internet connection speed seems to be too slow for streaming.\nIt is "
                               "recommended to complete the download before playing the content.\n\nDo you wish "
                               "to download now?"),
                             _("Warning"), wxYES_NO | wxCENTRE | wxICON_WARNING);
    const int answer = question.ShowModal();
    if (YEX::ContentItemData* action = m_itemAction.get()) {
        if (answer == wxID_YES) {
            // Ends with STATUS_CANCELLED; the download goes on in the engine.
            action->cancelPrepare();
        } else {
            action->resumePrepare();
        }
    }
    wxBeginBusyCursor(wxHOURGLASS_CURSOR);
    m_actionBusyCursor = true;
}

void VellMoviesContentList::finishItemAction() {
    if (m_actionBusyCursor) {
        wxEndBusyCursor();
        m_actionBusyCursor = false;
    }
    Enable(true);
    restoreFocusAfterAction();
    m_controlPanel->Refresh(true);
    m_controlPanel->Update();
}

void VellMoviesContentList::restoreFocusAfterAction() {
    // Disabling the window took the keyboard focus from every control, and
    // a control of a disabled window cannot take it: the toolkit ignores the
    // request (the media control's at the start of playback) although
    // FindFocus names the control asked for. Without a focused control the
    // window's keys, Space among them, reach nothing, so the focus is given
    // now: to the control last asked for, else to the one that had it.
    if (IsBeingDeleted()) {
        m_focusBeforeAction = nullptr;
        return;
    }
    const auto usable = [this](wxWindow* control) {
        return control != nullptr && control != this && wxGetTopLevelParent(control) == this &&
               control->IsShownOnScreen() && control->IsEnabled();
    };
    wxWindow* focus = FindFocus();
    if (!usable(focus)) {
        focus = m_focusBeforeAction;
    }
    m_focusBeforeAction = nullptr;
    if (!usable(focus)) {
        focus = m_mediaCtrl != nullptr && m_mediaCtrl->IsShownOnScreen() ? static_cast<wxWindow*>(m_mediaCtrl)
                                                                         : m_contentItemsListBox;
    }
    focus->SetFocus();
}

namespace {

// One step of taking the player part down: a failure is logged and the
// next step runs, so that nothing is left half torn down.
template <class Step>
void teardownStep(const char* what, Step step) {
    try {
        step();
    } catch (const Poco::Exception& e) {
        wxLogError("%s: %s", what, wxStrFromStd(e.displayText()));
    } catch (const std::exception& e) {
        wxLogError("%s: %s", what, wxString::FromUTF8(e.what()));
    }
}

} // namespace

void VellMoviesContentList::removePrepareDisplay() {
    if (m_prepareSizer == nullptr) {
        return;
    }
    // Only the display's three items go from the panel's sizer (a spacer,
    // the display's row, a spacer); the windows of the row with them.
    wxWindow* panel = m_prepareGauge->GetParent();
    wxSizer* panelSizer = panel->GetSizer();
    m_prepareSizer->Clear(true);
    for (int i = 0; i < 3 && m_prepareFirstItem < panelSizer->GetItemCount(); ++i) {
        panelSizer->Remove(static_cast<int>(m_prepareFirstItem));
    }
    m_prepareSizer = nullptr;
    m_prepareGauge = nullptr;
    m_prepareStatusText = nullptr;
    panel->Layout();
}

void VellMoviesContentList::stopPlayback() {
    // The item the Play action plays, not the library's selection, which
    // may have moved meanwhile.
    YEX::ContentItem* item = playbackItem();
    wxLogDebug("stopPlayback");
    m_preparingDataTimer.Stop();
    removePrepareDisplay();
    m_separatorPanel->Show();

    // Only a playback that played has a place of its own to store: a stop
    // at the resume prompt, during or after a failed or cancelled
    // preparation, or before the player played, keeps the stored one.
    if (item != nullptr && m_playbackStarted && item->getContentType() != YEX::ContentItem::CT_PACKAGE &&
        item->getContentType() != YEX::ContentItem::CT_DVD && item->getContentType() != YEX::ContentItem::CT_EPUB) {
        // Disc navigation and the document viewers keep their own places.
        teardownStep("Saving the resume position", [&] {
            // The slider runs in tenths of a second.
            const int position = m_positionSlider->GetValue() / 10;
            const int length = m_positionSlider->GetMax() / 10;
            YEX::Bookmark bookmark(position, 0);
            if (m_mediaEnded || position >= length) {
                bookmark.position = -1; // played to the end
            } else if (item->getContentType() == YEX::ContentItem::CT_AUDIO_COLLECTION && position >= 0) {
                bookmark.chapter = m_currentChapter + 1;
            }
            item->setResumeBookmark(bookmark);
        });
    }
    m_contentItemsListBox->updateView();

    if (m_bufferingDownload != nullptr) {
        // The download subscribed to, even when the item has another by
        // now; one the engine has let go of took the subscription with it.
        YEX::Download* download = m_bufferingDownload;
        m_bufferingDownload = nullptr;
        teardownStep("Ending the buffering display", [&] {
            for (YEX::Download* listed : m_manager.getDownloadManager()->downloads()) {
                if (listed == download) {
                    download->waitProgress -= Poco::delegate(this, &VellMoviesContentList::onBufferingProgress);
                    break;
                }
            }
        });
    }
    m_playbackStarted = false;
    m_mediaEnded = false;
    m_subscribeBuffering = false;
    m_bufferingTimer.Stop();
    setStatusMessage(STATUS_CLEAR, wxString());

    m_navigation = nullptr;
    teardownStep("Resetting the menus", [&] {
        UpdateGoToMenu();
        UpdateLanguageTracks();
        enableMediaSeeking(false, false);
    });

    // A frame the user did not close goes before the access it shows, and
    // the window comes back.
    closeBrowserFrame();
    // Ending the action waits for its preparation thread.
    teardownStep("Ending the item action", [&] { m_itemAction.end(); });
    m_activeAccessType = 0;

    if (m_mediaCtrl != nullptr) {
        VPMediaCtrl* ctrl = m_mediaCtrl;
        teardownStep("Stopping the media control", [&] {
            // A muted control leaves the volume set before muting.
            const double volume = ctrl->GetVolume();
            if (volume > 0) {
                m_volume = volume;
            }
            ctrl->Stop();
            wxMediaEvent stopped;
            mediaCtrlStateChanged(stopped);
        });
        wxLogDebug("deleting mediaCtrl");
        m_mediaCtrl = nullptr;
        delete ctrl;
    }

    if (m_playbackParams) {
        if (m_playbackServer) {
            m_playbackServer->removeParams(m_playbackParams);
        }
        m_playbackParams = nullptr;
    }
    if (m_viewerParams) {
        if (m_playbackServer) {
            m_playbackServer->removeParams(m_viewerParams);
        }
        m_viewerParams = nullptr;
    }
    m_playbackURL.clear();
    UpdateTitle();
    m_coverImage = wxBitmap();

    m_contentListSplitter->Show();
    m_contentItemsListBox->SetFocus();
    m_bodySizer->Show(m_videoSizer, false);
    m_audioView->Hide();
    setContentDescription(wxString());

    resetTransportControls();
    m_contentItemsListBox->SetFocus();
    if (IsFullScreen()) {
        teardownStep("Leaving full screen", [&] {
            setFullScreenOSX(false);
            checkFullScreenControls();
        });
    }
    // An application started only to play a content disc's title ends
    // with it.
    bool closing = false;
    if (m_hiddenApplication && !m_destroying) {
        closing = Close(false);
        if (!closing && !IsShown()) {
            // Kept open (a download runs): a window the user can reach,
            // not a player running on out of sight.
            Show();
        }
    }
    // Only playback's own request: a running download still keeps the
    // system awake.
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_PLAYBACK);

    if (!m_destroying && !closing) {
        // The rating question waits until the stop has finished, and never
        // comes while the window goes.
        teardownStep("Asking for a rating", [&] {
            YEX::ContentItem* rated = m_manager.requestItemForFeedback();
            if (rated != nullptr) {
                const std::string contentId = rated->getContentId();
                // Asked once the stop has returned; by its id, since the
                // library may have changed in between.
                CallAfter([this, contentId] {
                    YEX::ContentItem* item = m_manager.findItemByID(contentId);
                    if (item != nullptr && !m_destroying) {
                        ShowItemFeedback(this, item, true);
                    }
                });
            }
        });
    }
    btn_play->SetBitmap(GetBitmapFromResource("btn_play", 0));

    if (m_playbackServer) {
        // Last, after the media control that read from it has gone.
        teardownStep("Stopping the playback server", [&] { m_playbackServer->stop(); });
        m_playbackServer.reset();
    }
}

void VellMoviesContentList::AddPrepareItemStatusCtrls(wxWindow* panel, const YEX::ContentItem* item) {
    wxStaticBitmap* cover = nullptr;
    if (YEX::WebCache* cache = m_manager.webCache()) {
        const std::vector<unsigned char> bytes =
            cache->getCacheEntry(item->getImageURL(YEX::ContentItem::IMAGE_ORIGINAL));
        if (!bytes.empty()) {
            const wxBitmap bitmap =
                wxGetBitmapFromMemory(bytes.data(), static_cast<int>(bytes.size()),
                                      ConvertDialogToPixels(wxSize(72, 0)).x, GetContentScaleFactor());
            if (bitmap.IsOk()) {
                cover = new wxStaticBitmap(panel, wxID_ANY, bitmap);
            }
        }
    }
    wxStaticText* status = new wxStaticText(panel, wxID_ANY, _("Preparing..."), wxDefaultPosition,
                                            wxSize(ConvertDialogToPixels(wxSize(100, 0)).x, -1),
                                            wxST_NO_AUTORESIZE);
    status->SetFont(status->GetFont().Scaled(1.2f));
    wxGauge* gauge = new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                                 wxGA_HORIZONTAL | wxGA_SMOOTH);
    gauge->Pulse();
    wxStaticText* title = new wxStaticText(panel, wxID_ANY, wxEmptyString);
    title->SetLabelText(wxString::FromUTF8(item->getTitle()));
    title->SetFont(title->GetFont().Scaled(1.2f).Scaled(1.2f));

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    if (cover != nullptr) {
        row->Add(cover, 0, wxALL | wxALIGN_CENTER, 5);
    }
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(title, 0, wxALL, 5);
    column->AddStretchSpacer(1);
    column->Add(gauge, 0, wxALL | wxEXPAND, 5);
    column->Add(status, 0, wxALL | wxEXPAND, 5);
    row->Add(column, 0, wxALL | wxEXPAND, 5);
    wxSizer* panelSizer = panel->GetSizer();
    m_prepareFirstItem = panelSizer->GetItemCount();
    panelSizer->AddStretchSpacer(1);
    panelSizer->Add(row, 0, wxALIGN_CENTER, 0);
    panelSizer->AddStretchSpacer(1);
    panel->Layout();

    m_prepareSizer = row;
    m_prepareStatusText = status;
    m_prepareGauge = gauge;
}

void VellMoviesContentList::OnPreparingDataProgressTimer(wxTimerEvent&) {
    YEX::ContentItemData* action = m_itemAction.get();
    if (action != nullptr && action->getItem()->getDownload() != nullptr && m_prepareGauge != nullptr) {
        const int progress = action->getProgress();
        if (progress != -1) {
            m_prepareGauge->SetValue(progress);
            return;
        }
        m_prepareGauge->Pulse();
    }
    m_preparingDataTimer.Stop();
}

