// The media back end of the player's media control, created by the control
// from the class name "wxVellMediaBackend". It plays HTTP URLs of the local
// playback server with the platform's media player and draws the decoded
// pictures in the control itself, so that a window drawn over the picture
// (a disc menu overlay) can draw the same picture beneath its own content
// through DrawVideo. Plain movies get a linear chapter navigation.
//
// DVD-structured items (content type DVD) come as "contentitem" URIs: the
// back end makes their navigation helper off the main thread (opening a
// package still downloading may wait for its data), starts it (the bridge
// it inherits) and plays each segment the helper prepares.
#pragma once

#include "ui/player/ContentItemMediaBackend.h"
#include "ui/player/NavHelperMediaBackend.h"
#include "ui/player/wxMediaCtrlNavigation.h"

#include "platform/media/MediaPlayer.h"

#include <wx/bitmap.h>

#include <functional>
#include <memory>
#include <string>

class NavHelperBuild;
class wxDC;
class wxPaintEvent;

class wxVellMediaBackend : public ContentItemMediaBackend,
                           public NavHelperMediaBackend,
                           private QeraPlatform::MediaPlayer::Listener {
public:
    wxVellMediaBackend();
    ~wxVellMediaBackend() override;

    bool CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       long style, const wxValidator& validator, const wxString& name) override;
    bool Play() override;
    bool Pause() override;
    // Without a navigation helper: pauses and goes back to the start. With
    // one: the helper stops (storing its resume record) and is detached
    // from the server. A helper still being made is given up. Never waits
    // for the network.
    bool Stop() override;
    using ContentItemMediaBackend::Load;
    // Scheme exactly "http": loads the URL and returns true before anything
    // has loaded. Otherwise the overlay goes over the control and the
    // "contentitem" resolution of the base follows.
    bool Load(const wxURI& uri) override;
    // Seeks to the nearest whole second; false when no item is ready.
    bool SetPosition(wxLongLong where) override;
    wxLongLong GetPosition() override;
    wxLongLong GetDuration() override;
    void Move(int x, int y, int w, int h) override;
    wxSize GetVideoSize() const override;
    double GetPlaybackRate() override;
    bool SetPlaybackRate(double rate) override;
    wxMediaState GetState() override;
    double GetVolume() override;
    bool SetVolume(double volume) override;
    bool ShowPlayerControls(wxMediaCtrlPlayerControls flags) override;

    // For a DVD-structured item: true, and its navigation helper is made
    // on a thread of its own, then given the playback server and started;
    // when none can be made, the load-failed event comes with the reason.
    // False for other items.
    bool LoadContentItem() override;
    // A helper is being made for the current item.
    bool IsMakingNavigationHelper() const { return m_build != nullptr; }
    // The audible option i of the item, when it has two or more.
    void SetCurrentAudioTrack(int track) override;
    // The audible option that plays.
    int GetCurrentAudioTrack() override;
    // Pauses the player.
    void ReleaseMovieData() override;
    // Loads the helper's play URL.
    void LoadMovieData() override;

    // The newest picture fitted into the area with the presentation's
    // aspect ratio, black around it (all black before the first picture).
    void DrawVideo(wxDC& dc, const wxRect& area);
    // The network buffer has run empty and not yet been refilled.
    bool IsBufferEmpty() const;

    // The audio output of the players created afterwards, as a pipeline
    // description ("fakesink sync=true"); empty: the desktop's output.
    static void SetAudioOutput(const std::string& description);
    // Told the type name of each pipeline message of the players created
    // afterwards, on the thread that posts it (for diagnostics and checks);
    // empty: nothing is told.
    static void SetPostedObserver(std::function<void(const std::string& type)> observer);
    // Sets the media framework up in the background for the players to
    // come, so that the first Play of a run does not wait for it; once per
    // process (see QeraPlatform::MediaFramework::startWarmUp). The plugins
    // of the pipelines wait for ContinueWarmUp() or the first player.
    static void WarmUp();
    static void ContinueWarmUp();

private:
    void playerReady() override;
    void playerFailed(const std::string& message) override;
    void playerRateChanged(double rate) override;
    void playerBufferEmptyChanged(bool empty) override;
    void playerEnded() override;
    void playerFrameReady() override;

    void FinishLoad();
    void NavigationHelperMade(YEX::RemuxNavHelper* helper, const std::string& error);
    void PrepareChapters();
    void OnPaint(wxPaintEvent& event);

    std::unique_ptr<QeraPlatform::MediaPlayer> m_player;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    int m_lastChapter = 0;
    int m_playerControls = 0;
    // Play was asked for and no Pause, Stop or Load came since: a refilled
    // buffer resumes only then, so that a user's pause holds.
    bool m_playRequested = false;
    QeraPlatform::VideoFrame m_frame;
    bool m_frameStale = false;
    wxBitmap m_picture; // the newest picture as taken from m_frame
    // Cleared when the back end goes, for code that may outlive it (a stop
    // handler that deletes the control).
    std::shared_ptr<bool> m_alive;
    // The helper being made, null when none is.
    std::unique_ptr<NavHelperBuild> m_build;

    wxDECLARE_DYNAMIC_CLASS(wxVellMediaBackend);
};

// Called by the main window's module so that the back end is linked in.
void _wx_link_dummy_func_wxVellMediaBackend();
