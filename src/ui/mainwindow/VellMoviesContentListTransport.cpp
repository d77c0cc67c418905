// The main window's reactions to the media control's events and the
// transport bar: play and pause, the position and volume sliders, repeat and
// shuffle, the buffering message, the resume of a saved position.
#include "ui/mainwindow/VellMoviesContentList.h"
#include "ui/mainwindow/PlaybackMenuIds.h"

#include "ui/common/PowerHelper.h"
#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/controls/wxFlatButton.h"
#include "ui/player/VPMediaCtrl.h"
#include "ui/player/wxMediaCtrlNavigation.h"

#include "library/item/Bookmark.h"
#include "library/item/ContentItem.h"

#include <Poco/Exception.h>

#include <wx/log.h>
#include <wx/msgdlg.h>

namespace {

// The interval of the position display while seeking is on.
const int kPlaybackTickMs = 100;

} // namespace

void VellMoviesContentList::bindTransportHandlers() {
    m_playbackTimer.SetOwner(this, wxID_ANY);
    Bind(wxEVT_TIMER, &VellMoviesContentList::playbackUpdateTimerNotify, this, m_playbackTimer.GetId());
    m_bufferingTimer.SetOwner(&m_bufferingTimer);
    m_bufferingTimer.Bind(wxEVT_TIMER, &VellMoviesContentList::bufferingDisplayTimerNotify, this);
    Bind(wxEVT_BUFFERING_PROGRESS, &VellMoviesContentList::BufferingProgress, this);
    Bind(wxEVT_CHAR_HOOK, &VellMoviesContentList::OnCharHook, this);
    m_positionSlider->Bind(wxEVT_SCROLL_THUMBTRACK, &VellMoviesContentList::timeSliderThumbTrack, this);
    m_positionSlider->Bind(wxEVT_SCROLL_THUMBRELEASE, &VellMoviesContentList::timeSliderThumbRelease, this);
    m_volumeSlider->Bind(wxEVT_SCROLL_THUMBRELEASE, &VellMoviesContentList::volumeSliderThumbRelease, this);
    m_fullScreenCtrlTimer.SetOwner(&m_fullScreenCtrlTimer);
    m_fullScreenCtrlTimer.Bind(wxEVT_TIMER, &VellMoviesContentList::fullscreenCtrlTimerNotify, this);
}

// --- seeking and the position display -----------------------------------------

void VellMoviesContentList::enableMediaSeeking(bool enable, bool keepPosition) {
    // A disc menu has no position to seek in.
    if (enable && !m_menuActive) {
        if (m_mediaLength < 0 && m_mediaCtrl != nullptr) {
            m_mediaLength = static_cast<int>(m_mediaCtrl->Length() / 100);
        }
        m_positionSlider->SetRange(m_positionSlider->GetMin(), m_mediaLength);
        if (!keepPosition) {
            m_positionText->SetLabel(wxString::Format("%s / %s", secondsToTime(0), secondsToTime(m_mediaLength / 10)));
        }
        m_positionSizer->Layout();
        m_playbackTimer.Start(kPlaybackTickMs);
        m_positionSlider->Enable();
        return;
    }
    m_playbackTimer.Stop();
    if (!keepPosition) {
        m_mediaLength = -1;
        m_positionText->SetLabel(wxString::Format("%d:%02d", 0, 0));
        m_positionSlider->SetValue(0);
    }
    m_positionSlider->Disable();
}

void VellMoviesContentList::playbackUpdateTimerNotify(wxTimerEvent&) {
    if (m_mediaCtrl == nullptr) {
        return;
    }
    const wxFileOffset position = m_mediaCtrl->Tell();
    m_positionSlider->SetValue(static_cast<int>(position / 100));
    m_positionText->SetLabel(wxString::Format("%s / %s", secondsToTime(static_cast<int>(position / 1000)),
                                              secondsToTime(m_mediaLength / 10)));
    // Music needs no screen; a movie keeps the display on.
    const YEX::ContentItemData* action = m_itemAction.get();
    const bool audio = action != nullptr && action->getItem() != nullptr &&
                       action->getItem()->getContentType() == YEX::ContentItem::CT_AUDIO_COLLECTION;
    PowerHelper::Update(audio ? PowerHelper::POWER_PREVENT_SYSTEM_SLEEP : PowerHelper::POWER_PREVENT_DISPLAY_SLEEP,
                        PowerHelper::REQUESTER_PLAYBACK);
}

void VellMoviesContentList::timeSliderThumbTrack(wxScrollEvent&) {
    m_positionDrag.track();
    m_playbackTimer.Stop();
    m_positionText->SetLabel(secondsToTime(m_positionSlider->GetValue() / 10));
}

void VellMoviesContentList::timeSliderThumbRelease(wxScrollEvent&) {
    // The slider tells releases that end no drag (a click on it while it is
    // disabled, a second release after a lost capture): those seek nothing.
    if (!m_positionDrag.release()) {
        return;
    }
    if (m_mediaCtrl != nullptr) {
        m_mediaEnded = false;
        // The release event carries no position: the slider's value is the
        // one the thumb was let go at.
        m_mediaCtrl->Seek(static_cast<wxFileOffset>(m_positionSlider->GetValue()) * 100, wxFromStart);
    }
    // Seeking may have gone off during the drag (a pause, a disc menu).
    if (m_positionSlider->IsEnabled()) {
        m_playbackTimer.Start(kPlaybackTickMs);
    }
}

// --- the media control's events -----------------------------------------------

void VellMoviesContentList::mediaCtrlStateChanged(wxMediaEvent&) {
    if (m_mediaCtrl == nullptr) {
        return;
    }
    wxMediaState state = m_mediaCtrl->GetState();
    wxLogDebug("mediaCtrlStateChanged state = %d", static_cast<int>(state));
    if (!isPlaybackActive()) {
        // The stop tells the control's stop once the playback's action has
        // ended, when the player may not have reported its pause yet:
        // nothing plays any more, and seeking must not start again.
        state = wxMEDIASTATE_STOPPED;
    }
    YEX::ContentItemData* action = m_itemAction.get();
    switch (state) {
    case wxMEDIASTATE_STOPPED:
    case wxMEDIASTATE_PAUSED:
        btn_play->SetBitmap(GetBitmapFromResource("btn_play", 0));
        m_playbackTimer.Stop();
        m_positionSlider->Disable();
        if (action != nullptr) {
            action->setUsageState(YEX::ContentItemData::USAGE_OPEN);
        }
        break;
    case wxMEDIASTATE_PLAYING: {
        m_playbackStarted = true;
        const int resumed = !m_resumeApplied && !m_menuActive ? applyResumePosition() : -1;
        btn_play->SetBitmap(GetBitmapFromResource("btn_pause", 0));
        enableMediaSeeking(true, true);
        if (resumed > 0) {
            // Shown, and stored by a stop, before the next tick reads the
            // player.
            m_positionSlider->SetValue(resumed * 10);
        }
        if (action != nullptr) {
            action->setUsageState(YEX::ContentItemData::USAGE_IN_USE);
        }
        break;
    }
    }
}

int VellMoviesContentList::applyResumePosition() {
    // The item that plays: the library's selection is not shown meanwhile
    // and may have moved on an engine refresh.
    const YEX::ContentItem* item = playbackItem();
    if (item == nullptr) {
        return -1;
    }
    int position = 0;
    try {
        position = item->getResumeBookmark().getPosition();
    } catch (const Poco::Exception& e) {
        // A stored bookmark that cannot be read: played from the start, as
        // an item without one.
        wxLogDebug("Resume bookmark: %s", wxStrFromStd(e.displayText()));
        m_resumeApplied = true;
        return -1;
    }
    if (position <= 0) {
        return -1;
    }
    wxLogDebug("Seeking to %d", position);
    if (m_mediaCtrl->Seek(static_cast<wxFileOffset>(position) * 1000, wxFromStart) > 0) {
        m_resumeApplied = true;
        return position;
    }
    // The flag stays clear: the next change to playing tries again.
    wxMessageDialog box(this, _("Could not resume playback"), _("Error"), wxOK | wxICON_ERROR);
    box.ShowModal();
    return -1;
}

YEX::ContentItem* VellMoviesContentList::playbackItem() const {
    const YEX::ContentItemData* action = m_itemAction.get();
    if (action == nullptr || action->getAccessType() != YEX::ContentItemData::ACCESS_PLAY) {
        return nullptr;
    }
    return action->getItem();
}

void VellMoviesContentList::mediaCtrlLoaded(wxMediaEvent&) {
    wxLogDebug("mediaCtrlLoaded");
    if (m_mediaCtrl != nullptr && !m_mediaCtrl->Play()) {
        wxMessageDialog box(this, _("Could not start playback"), _("Error"), wxOK | wxICON_ERROR);
        box.ShowModal();
    }
}

void VellMoviesContentList::mediaCtrlFinished(wxMediaEvent&) {
    wxLogDebug("mediaCtrlFinished");
    YEX::ContentItemData* action = m_itemAction.get();
    if (!isPlaybackActive() || action->getItem() == nullptr) {
        return;
    }
    if (action->getItem()->getContentType() != YEX::ContentItem::CT_AUDIO_COLLECTION) {
        // The last tick read a position just short of the length; the
        // item has been played to its end all the same, and a stop stores
        // it so.
        m_mediaEnded = true;
        m_positionSlider->SetValue(m_positionSlider->GetMax());
        return;
    }
    const int next = action->getNextPlaybackChapter(m_currentChapter);
    if (next >= 0) {
        setCurrentChapter(next);
        return;
    }
    m_currentChapter = 0;
    m_positionSlider->SetValue(0);
}

void VellMoviesContentList::mediaCtrlStop(wxMediaEvent&) { wxLogDebug("mediaCtrlStop"); }

void VellMoviesContentList::mediaCtrlLoadFailed(wxCommandEvent& event) {
    wxLogDebug("mediaCtrlLoadFailed");
    if (!isPlaybackActive()) {
        return;
    }
    const wxString reason = event.GetString();
    const unsigned serial = m_itemAction.serial();
    // After the control's own handler has returned: the stop deletes it.
    CallAfter([this, serial, reason] {
        if (!m_itemAction.isCurrent(serial)) {
            return;
        }
        // What this playback reached does not replace the stored place.
        m_playbackStarted = false;
        stopPlayback();
        wxString text = _("Playback could not be started.");
        if (!reason.empty()) {
            text += "\n\n" + reason;
        }
        wxMessageBox(text, _("Error"), wxOK | wxICON_ERROR, this);
    });
}

void VellMoviesContentList::mediaCtrlDomainChange(wxCommandEvent& event) {
    wxLogDebug("mediaCtrlDomainChange");
    m_menuActive = event.GetInt() != 3;
    if (m_menuActive) {
        setContentDescription(_("Menu"));
    }
    enableMediaSeeking(!m_menuActive, false);
    if (m_navigation != nullptr) {
        btn_prev->Enable(!m_menuActive);
        btn_next->Enable(!m_menuActive);
        m_playMenu->Enable(ID_PREVIOUS, !m_menuActive);
        m_playMenu->Enable(ID_NEXT, !m_menuActive);
    }
}

void VellMoviesContentList::mediaCtrlTitleChange(wxCommandEvent& event) {
    if (m_rebuildGoToMenu) {
        UpdateGoToMenu();
        m_rebuildGoToMenu = false;
    }
    m_currentTitle = event.GetInt();
    UpdateLanguageTracks();
    // A title without chapters is a plain item of the Go To menu.
    wxMenuItem* goTo = m_playMenu->FindChildItem(PlaybackMenuIds::ID_GO_TO);
    wxMenu* titles = goTo != nullptr ? goTo->GetSubMenu() : nullptr;
    const int titleId = PlaybackMenuIds::goTo(m_currentTitle, 0);
    wxMenuItem* title =
        titles != nullptr && titleId != PlaybackMenuIds::NO_ID ? titles->FindChildItem(titleId) : nullptr;
    if (title != nullptr && title->GetSubMenu() == nullptr && title->IsCheckable()) {
        title->Check(true);
    }
}

void VellMoviesContentList::mediaCtrlNavigationAvailable(wxCommandEvent& event) {
    m_navigation = dynamic_cast<wxMediaCtrlNavigation*>(event.GetEventObject());
}

void VellMoviesContentList::mediaCtrlAudioStreamChanged(wxCommandEvent&) {}

void VellMoviesContentList::mediaCtrlContextMenu(wxContextMenuEvent& event) { event.Skip(); }

void VellMoviesContentList::setContentDescription(const wxString& text) {
    m_contentDescription = text;
    if (m_statusMessage.empty()) {
        m_statusText->SetLabel(text);
    }
}

// --- buffering ---------------------------------------------------------------

void VellMoviesContentList::onBufferingProgress(const int& percent) {
    // On the thread that waits for the download: only queued.
    wxCommandEvent event(wxEVT_BUFFERING_PROGRESS);
    event.SetInt(percent);
    AddPendingEvent(event);
}

void VellMoviesContentList::showBuffering() {
    m_bufferingTimer.Stop();
    setStatusMessage(STATUS_ACTIVITY, _("Buffering..."));
}

void VellMoviesContentList::BufferingProgress(wxCommandEvent& event) {
    // A wait told just before the playback stopped: its end never comes,
    // so its message would stay over the library.
    if (!isPlaybackActive()) {
        return;
    }
    switch (m_bufferingHold.progress(m_itemAction.serial(), event.GetInt())) {
    case BufferingHold::STEP_SHOW:
        showBuffering();
        break;
    case BufferingHold::STEP_HOLD:
        m_bufferingTimer.StartOnce(BufferingHold::HOLD_MS);
        break;
    case BufferingHold::STEP_NONE:
        break;
    }
}

void VellMoviesContentList::bufferingDisplayTimerNotify(wxTimerEvent&) { setStatusMessage(STATUS_CLEAR, wxString()); }

void VellMoviesContentList::PlaybackBufferingProgress(wxCommandEvent& event) {
    if (event.GetInt() >= 100) {
        setStatusMessage(STATUS_CLEAR, wxString());
    } else {
        showBuffering();
    }
}

// --- volume, repeat, shuffle, the disc menu -------------------------------------

void VellMoviesContentList::muteAction(wxCommandEvent&) {
    // Muting keeps the volume; switching the sound on uses it again.
    m_muted = !m_muted;
    const double used = m_muted ? 0.0 : m_volume;
    btn_sound->SetBitmap(GetBitmapFromResource(m_muted ? "btn_mute" : "btn_sound", 0));
    m_playMenu->Check(ID_MUTE, m_muted);
    m_volumeSlider->SetValue(static_cast<int>(used * 100));
    if (m_mediaCtrl != nullptr) {
        m_mediaCtrl->SetVolume(used);
    }
}

void VellMoviesContentList::volumeSliderThumbRelease(wxScrollEvent&) {
    const int value = m_volumeSlider->GetValue();
    if (m_muted) {
        wxCommandEvent none;
        muteAction(none);
        m_volumeSlider->SetValue(value);
    }
    m_volume = value / 100.0;
    if (m_mediaCtrl != nullptr) {
        m_mediaCtrl->SetVolume(m_volume);
    }
}

void VellMoviesContentList::mediaRepeatAction(wxCommandEvent&) {
    YEX::ContentItemData* action = m_itemAction.get();
    if (action == nullptr) {
        return;
    }
    action->setPlaybackRepeat(!action->getPlaybackRepeat());
    UpdatePlaybackModeUI();
}

void VellMoviesContentList::mediaShuffleAction(wxCommandEvent&) {
    YEX::ContentItemData* action = m_itemAction.get();
    if (action == nullptr) {
        return;
    }
    action->setPlaybackShuffle(!action->getPlaybackShuffle());
    UpdatePlaybackModeUI();
}

void VellMoviesContentList::UpdatePlaybackModeUI() {
    const YEX::ContentItemData* action = m_itemAction.get();
    const bool repeat = action != nullptr && action->getPlaybackRepeat();
    const bool shuffle = action != nullptr && action->getPlaybackShuffle();
    m_playMenu->Check(ID_REPEAT, repeat);
    m_playMenu->Check(ID_SHUFFLE, shuffle);
    if (action != nullptr) {
        btn_repeat->SetValue(repeat);
        btn_shuffle->SetValue(shuffle);
    }
}

void VellMoviesContentList::mediaMenuAction(wxCommandEvent&) {
    if (m_navigation != nullptr) {
        m_navigation->ShowMenu(wxMEDIA_DVD_MENU_ROOT);
    }
}

// --- keys --------------------------------------------------------------------

void VellMoviesContentList::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SPACE && isPlaybackActive()) {
        wxCommandEvent playPause(wxEVT_MENU, ID_PLAY_PAUSE);
        itemPlayAction(playPause);
        // Taken here: passed on, the focused control would act on it too
        // (a button clicks, a list moves), whichever has the focus.
        return;
    } else if (event.GetKeyCode() == WXK_ESCAPE && IsFullScreen()) {
        setFullScreenOSX(false);
        checkFullScreenControls();
    }
    event.Skip();
}
