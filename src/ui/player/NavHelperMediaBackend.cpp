#include "ui/player/NavHelperMediaBackend.h"

#include "ui/player/NavHelperEmulatorReads.h"
#include "ui/player/NavHelperFactory.h"
#include "ui/player/NavHelperNavigation.h"
#include "ui/player/NavHelperOverlayControl.h"
#include "ui/player/VellMediaEvents.h"

#include "playback/RemuxNavHelper.h"

#include <wx/log.h>
#include <wx/mediactrl.h>
#include <wx/sizer.h>
#include <wx/thread.h>

wxDEFINE_EVENT(wxEVT_NAV_HELPER_STATUS_CHANGED, wxThreadEvent);
wxDEFINE_EVENT(wxEVT_NAV_HELPER_START_TIMER, wxThreadEvent);

using YEX::RemuxNavHelper;

NavHelperMediaBackend::NavHelperMediaBackend() {
    m_timer.Bind(wxEVT_TIMER, &NavHelperMediaBackend::OnPlaybackTimer, this);
}

NavHelperMediaBackend::~NavHelperMediaBackend() {
    m_timer.Stop();
    m_timer.Unbind(wxEVT_TIMER, &NavHelperMediaBackend::OnPlaybackTimer, this);
    BindKeys(nullptr);
    if (m_navCtrl != nullptr) {
        m_navCtrl->Unbind(wxEVT_NAV_HELPER_STATUS_CHANGED, &NavHelperMediaBackend::OnNavigationStatusChanged, this);
        m_navCtrl->Unbind(wxEVT_NAV_HELPER_START_TIMER, &NavHelperMediaBackend::OnNeedUpdatesChanged, this);
    }
    ReleaseNavigation();
}

void NavHelperMediaBackend::ReleaseNavigation() {
    if (!m_helper) {
        return;
    }
    // No load may report to a bridge that goes; one that waits for the
    // package's data gives up.
    m_helper->endLoads();
    m_helper->setDelegate(nullptr);
    if (m_overlay != nullptr) {
        m_overlay->SetNavigationHelper(nullptr);
    }
    detachNavHelper(m_helper.get());
    m_helper.reset();
}

void NavHelperMediaBackend::InitControls(wxMediaCtrl* ctrl) {
    if (m_navCtrl != ctrl) {
        if (m_navCtrl != nullptr) {
            m_navCtrl->Unbind(wxEVT_NAV_HELPER_STATUS_CHANGED, &NavHelperMediaBackend::OnNavigationStatusChanged, this);
            m_navCtrl->Unbind(wxEVT_NAV_HELPER_START_TIMER, &NavHelperMediaBackend::OnNeedUpdatesChanged, this);
        }
        m_navCtrl = ctrl;
        m_navCtrl->Bind(wxEVT_NAV_HELPER_STATUS_CHANGED, &NavHelperMediaBackend::OnNavigationStatusChanged, this);
        m_navCtrl->Bind(wxEVT_NAV_HELPER_START_TIMER, &NavHelperMediaBackend::OnNeedUpdatesChanged, this);
    }
    // The window the control lies in sees the keys of the control, of its
    // overlay and its own: the player's main window gives the control the
    // focus, and the overlay never takes it from the keyboard.
    BindKeys(ctrl->GetParent() != nullptr ? ctrl->GetParent() : ctrl);
    if (m_overlay == nullptr) {
        // A child of the control, destroyed with it by the toolkit.
        m_overlay = new NavHelperOverlayControl();
        if (!m_overlay->Create(ctrl, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "control")) {
            delete m_overlay;
            m_overlay = nullptr;
            return;
        }
        m_overlay->SetFont(m_overlay->GetFont().Bold().Scaled(1.2f));
        m_overlay->SetNavigationHelper(m_helper.get());
        // A later load keeps the overlay and its sizer.
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->Add(m_overlay, 1, wxEXPAND, 0);
        ctrl->SetSizer(sizer, true);
    }
}

bool NavHelperMediaBackend::InitNavigation(RemuxNavHelper* helper, wxMediaBackendCommonBase* backend) {
    ReleaseNavigation();
    m_helper.reset(helper);
    m_backend = backend;
    helper->setKeepHighlight(true);
    if (m_overlay != nullptr) {
        m_overlay->SetNavigationHelper(helper);
    }
    helper->setDelegate(this);
    helper->start();
    return true;
}

void NavHelperMediaBackend::InitMediaNav(wxMediaCtrlNavigation* navigation, wxWindow* window) {
    m_navigation.reset(navigation);
    QueueMediaEvent(window, wxEVT_MEDIA_NAVIGATION_AVAILABLE, 0, navigation);
}

void NavHelperMediaBackend::QueueChapterChangeEvent() {
    if (m_helper) {
        QueueMediaEvent(m_navCtrl, wxEVT_MEDIA_DVD_CHAPTER_START, m_helper->getCurrentChapter());
    }
}

void NavHelperMediaBackend::QueueThreadEvent(const wxEventType& type, int value, long extra) {
    if (m_navCtrl == nullptr) {
        return;
    }
    auto* event = new wxThreadEvent(type, wxID_ANY);
    event->SetInt(value);
    event->SetExtraLong(extra);
    m_navCtrl->GetEventHandler()->QueueEvent(event);
}

// --- the helper's reports ----------------------------------------------------

int NavHelperMediaBackend::getCurrentPosition() {
    if (m_backend == nullptr) {
        return 0;
    }
    // The player is asked on the main thread only; a report from a load's
    // thread gets the position last read there.
    if (wxThread::IsMain()) {
        m_lastPosition = static_cast<int>(m_backend->GetPosition().GetValue());
    }
    return m_lastPosition.load();
}

void NavHelperMediaBackend::needUpdates(RemuxNavHelper*, bool on) {
    QueueThreadEvent(wxEVT_NAV_HELPER_START_TIMER, on ? UPDATE_INTERVAL_MS : 0);
}

void NavHelperMediaBackend::subpictureChanged(RemuxNavHelper*) {
    if (m_overlay == nullptr) {
        return;
    }
    if (wxThread::IsMain()) {
        m_overlay->UpdateSubpictureData();
    } else {
        // The overlay is a window: it is touched on the main thread only.
        NavHelperOverlayControl* overlay = m_overlay;
        overlay->CallAfter([overlay] { overlay->UpdateSubpictureData(); });
    }
}

void NavHelperMediaBackend::navigationStateChanged(RemuxNavHelper::NavigationState state) {
    // The player and the windows are the main thread's: what a load
    // reports from its pool thread is done when the status event arrives.
    const bool onMain = wxThread::IsMain();
    if (onMain) {
        switch (state) {
        case RemuxNavHelper::STATE_PLAYING:
            BeforePlayback();
            break;
        case RemuxNavHelper::STATE_LOADING:
            ReleaseMovieData();
            break;
        case RemuxNavHelper::STATE_STOPPED:
            StopSequence();
            break;
        case RemuxNavHelper::STATE_LOADED:
            break;
        }
    }
    QueueThreadEvent(wxEVT_NAV_HELPER_STATUS_CHANGED, state, onMain ? 0 : 1);
}

void NavHelperMediaBackend::chapterChanged(int chapter) {
    // The reported chapter is the helper's current one.
    QueueMediaEvent(m_navCtrl, wxEVT_MEDIA_DVD_CHAPTER_START, chapter);
}

void NavHelperMediaBackend::buttonHintModeChanged(bool) {
    // The overlay reads the hint mode when it paints.
}

void NavHelperMediaBackend::changePlaybackPosition(int position) {
    if (m_backend != nullptr) {
        m_backend->SetPosition(position);
    }
}

// --- main thread ---------------------------------------------------------------

void NavHelperMediaBackend::OnNavigationStatusChanged(wxThreadEvent& event) {
    const int state = event.GetInt();
    const bool fromEngine = event.GetExtraLong() != 0;
    switch (state) {
    case RemuxNavHelper::STATE_LOADED:
        // A later load may have begun since: its own report comes.
        if (m_helper && m_helper->getNavigationState() == RemuxNavHelper::STATE_LOADED) {
            LoadMovieData();
        }
        break;
    case RemuxNavHelper::STATE_LOADING:
        if (fromEngine) {
            ReleaseMovieData();
        }
        break;
    case RemuxNavHelper::STATE_STOPPED:
        if (fromEngine) {
            StopSequence();
        }
        break;
    case RemuxNavHelper::STATE_PLAYING:
        if (fromEngine) {
            BeforePlayback();
        }
        break;
    default:
        break;
    }
}

void NavHelperMediaBackend::OnNeedUpdatesChanged(wxThreadEvent& event) {
    const int interval = event.GetInt();
    if (interval != 0) {
        m_timer.Start(interval, wxTIMER_CONTINUOUS);
    } else {
        m_timer.Stop();
    }
}

void NavHelperMediaBackend::OnPlaybackTimer(wxTimerEvent&) {
    if (m_helper && m_backend != nullptr) {
        m_lastPosition = static_cast<int>(m_backend->GetPosition().GetValue());
        m_helper->updatePlayPosition(m_lastPosition.load());
    }
}

void NavHelperMediaBackend::BindKeys(wxWindow* window) {
    if (m_keyWindow.get() == window) {
        return;
    }
    if (wxWindow* old = m_keyWindow.get()) {
        old->Unbind(wxEVT_CHAR_HOOK, &NavHelperMediaBackend::OnCharHook, this);
    }
    m_keyWindow = window;
    if (window != nullptr) {
        window->Bind(wxEVT_CHAR_HOOK, &NavHelperMediaBackend::OnCharHook, this);
    }
}

void NavHelperMediaBackend::OnCharHook(wxKeyEvent& event) {
    // The hook comes before the focused control sees the key (and before
    // the main window's keys, Space among them): only the menu's own keys
    // are taken here, only while a menu with buttons plays, and only
    // without modifiers; everything else goes on as it came.
    if (m_helper && m_overlay != nullptr && event.GetModifiers() == wxMOD_NONE && m_helper->takesMenuKeys() &&
        m_overlay->HandleMenuKey(event.GetKeyCode())) {
        return;
    }
    event.Skip();
}

void NavHelperMediaBackend::StopSequence() {
    // A stopped navigation has nothing to follow.
    m_timer.Stop();
    if (m_backend == nullptr) {
        return;
    }
    if (m_backend->SendStopEvent()) {
        m_backend->QueueFinishEvent();
    }
}

void NavHelperMediaBackend::BeforePlayback() {
    if (!m_helper || m_backend == nullptr) {
        return;
    }
    RemuxNavHelper& helper = *m_helper;
    if (!m_navigation) {
        InitMediaNav(new NavHelperNavigation(this), m_navCtrl);
    }
    wxLogDebug("Movie duration: %lld Seconds", static_cast<long long>(m_backend->GetDuration().GetValue() / 1000));
    helper.notifyVideoReady();
    if (helper.getNumberOfButtons() == 0) {
        // The player follows the disc's audio choice.
        m_navigation->SetCurrentAudioTrack(NavHelperEmulatorReads::selectedAudio(helper));
    }
    const int start = helper.getStartPosition();
    if (start != 0) {
        // A resume goes on from the start of the second where playing
        // stopped: the player seeks to the nearest whole second, and a stop
        // late in a moving menu rounded up to its end, where the player
        // stood on its last frame instead of playing the menu on.
        m_backend->SetPosition(start - start % 1000);
    }
    const bool menu = helper.isMenuShowing();
    QueueMediaEvent(m_navCtrl, wxEVT_MEDIA_DVD_DOMAIN_CHANGE, menu ? 2 : 3);
    if (menu) {
        return;
    }
    QueueMediaEvent(m_navCtrl, wxEVT_MEDIA_DVD_TITLE_CHANGE, NavHelperEmulatorReads::currentTitle(helper));
    QueueMediaEvent(m_navCtrl, wxEVT_MEDIA_DVD_CHAPTER_START, helper.getCurrentChapter());
}
