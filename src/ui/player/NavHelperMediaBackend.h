// The player side of DVD playback: the delegate of the navigation helper.
// It moves the helper's reports from whatever thread they come on to the
// main thread as thread events on the media control, drives the helper's
// position tick with a 125 ms timer, puts the menu overlay over the media
// control, starts playback at the right point once a title or menu has
// loaded, and publishes the navigation object of the disc. The media back
// end inherits it and supplies the four operations that touch its player.
#pragma once

#include "playback/NavHelperDelegate.h"

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <atomic>
#include <memory>

class NavHelperOverlayControl;
class wxMediaBackendCommonBase;
class wxMediaCtrl;
class wxMediaCtrlNavigation;

// The integer is a YEX::RemuxNavHelper::NavigationState; the extra long
// is 1 when the state was reported off the main thread.
wxDECLARE_EVENT(wxEVT_NAV_HELPER_STATUS_CHANGED, wxThreadEvent);
// The integer is the tick interval in milliseconds; 0 stops the ticks.
wxDECLARE_EVENT(wxEVT_NAV_HELPER_START_TIMER, wxThreadEvent);

class NavHelperMediaBackend : public YEX::NavHelperDelegate {
public:
    static constexpr int UPDATE_INTERVAL_MS = 125;

    NavHelperMediaBackend();
    // Stops the ticks and deletes the helper.
    ~NavHelperMediaBackend() override;
    NavHelperMediaBackend(const NavHelperMediaBackend&) = delete;
    NavHelperMediaBackend& operator=(const NavHelperMediaBackend&) = delete;

    // --- the helper's reports (any thread) ---
    int getCurrentPosition() override;
    void needUpdates(YEX::RemuxNavHelper* helper, bool on) override;
    void subpictureChanged(YEX::RemuxNavHelper* helper) override;
    void navigationStateChanged(YEX::RemuxNavHelper::NavigationState state) override;
    void chapterChanged(int chapter) override;
    void buttonHintModeChanged(bool on) override;
    void changePlaybackPosition(int position) override;

    // --- supplied by the back end ---
    virtual void SetCurrentAudioTrack(int track) = 0;
    virtual int GetCurrentAudioTrack() = 0;
    // The helper starts loading: the player stops reading the old segment.
    virtual void ReleaseMovieData() = 0;
    // The helper has prepared a segment: the player loads its URL.
    virtual void LoadMovieData() = 0;

    // The helper reports that the player shows the prepared segment.
    virtual void BeforePlayback();
    // The overlay over the control, and the thread events bound on it;
    // for every load of a URL that is not a served one.
    virtual void InitControls(wxMediaCtrl* ctrl);

    // Takes the helper (owned) and starts it; backend is this object as
    // the toolkit's back end. True.
    bool InitNavigation(YEX::RemuxNavHelper* helper, wxMediaBackendCommonBase* backend);
    // Keeps the navigation object (owned) and tells the window about it.
    void InitMediaNav(wxMediaCtrlNavigation* navigation, wxWindow* window);
    void QueueChapterChangeEvent();

    YEX::RemuxNavHelper* GetNavigationHelper() const { return m_helper.get(); }
    wxMediaCtrlNavigation* GetNavigation() const { return m_navigation.get(); }
    wxMediaBackendCommonBase* GetMediaBackend() const { return m_backend; }
    NavHelperOverlayControl* GetOverlay() const { return m_overlay; }
    bool IsUpdateTimerRunning() const { return m_timer.IsRunning(); }
    int GetUpdateTimerInterval() const { return m_timer.GetInterval(); }

protected:
    // Stops the navigation (stores its resume record) and deletes the
    // helper, which must be detached from whatever serves it first.
    void ReleaseNavigation();

private:
    void OnNavigationStatusChanged(wxThreadEvent& event);
    void OnNeedUpdatesChanged(wxThreadEvent& event);
    void OnPlaybackTimer(wxTimerEvent& event);
    // The menu's keys wherever the focus is in the player.
    void OnCharHook(wxKeyEvent& event);
    void BindKeys(wxWindow* window);
    // The toolkit's stop event and, unless vetoed, state-changed and
    // finished.
    void StopSequence();
    void QueueThreadEvent(const wxEventType& type, int value, long extra = 0);

    std::unique_ptr<YEX::RemuxNavHelper> m_helper;
    std::unique_ptr<wxMediaCtrlNavigation> m_navigation;
    wxMediaBackendCommonBase* m_backend = nullptr;
    wxMediaCtrl* m_navCtrl = nullptr;
    wxTimer m_timer;
    NavHelperOverlayControl* m_overlay = nullptr;
    // Where the keys of the player are looked at first: the window the
    // media control lies in (the video panel), whose children the control
    // and its overlay are.
    wxWeakRef<wxWindow> m_keyWindow;
    std::atomic<int> m_lastPosition{0};
};
