// A media back end that plays nothing: it records what the media control
// asks of it, answers position, length and state from its script, reaches
// the state of a Play, Pause or Stop later on the main loop as a real player
// does (GetState() keeps the old state until then), and raises the
// control's events when a test says so. Registered under the
// class name "ScriptedMediaBackend"; the main window creates its media
// control on it when a test sets that name (SetMediaBackendName).
#pragma once

#include "ui/player/ContentItemMediaBackend.h"

#include <wx/mediactrl.h>

#include <string>
#include <vector>

namespace QeraTest {

class ScriptedMediaBackend : public ContentItemMediaBackend {
public:
    static const char* const CLASS_NAME; // "ScriptedMediaBackend"

    // What every back end made from now on answers, and what they were
    // asked: "Load <url>", "LoadFile <name>", "Play", "Pause", "Stop",
    // "Seek <ms>", "SetVolume <v>" (two decimals), in order, across back
    // ends (the window makes one per playback).
    struct Script {
        bool createSucceeds = true;
        bool loadSucceeds = true;
        bool seekSucceeds = true;
        long long positionMs = 0;
        long long durationMs = 0;
        wxMediaState state = wxMEDIASTATE_STOPPED;
        // Play, Pause and Stop reach their state as a real player does:
        // later, on the main loop, with the events of the change. Off, the
        // state changes only when a test raises it.
        bool playerFollows = true;
        std::vector<std::string> calls;
        // The back end alive now; null once the window has deleted it.
        ScriptedMediaBackend* current = nullptr;
    };
    static Script& script();
    // A fresh script (the current back end stays as it is).
    static void resetScript();
    // The calls whose text begins with the prefix ("Load", "Seek").
    static std::vector<std::string> callsStartingWith(const std::string& prefix);

    ScriptedMediaBackend();
    ~ScriptedMediaBackend() override;

    bool CreateControl(wxControl* ctrl, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       long style, const wxValidator& validator, const wxString& name) override;
    using ContentItemMediaBackend::Load;
    bool Load(const wxString& fileName) override;
    bool Load(const wxURI& uri) override;
    bool Load(const wxURI& uri, const wxURI& proxy) override;
    bool LoadContentItem() override { return script().loadSucceeds; }
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool SetPosition(wxLongLong where) override;
    wxLongLong GetPosition() override { return script().positionMs; }
    wxLongLong GetDuration() override { return script().durationMs; }
    void Move(int, int, int, int) override {}
    wxSize GetVideoSize() const override { return wxSize(320, 240); }
    double GetPlaybackRate() override { return script().state == wxMEDIASTATE_PLAYING ? 1.0 : 0.0; }
    bool SetPlaybackRate(double) override { return true; }
    wxMediaState GetState() override { return script().state; }
    double GetVolume() override { return m_volume; }
    bool SetVolume(double volume) override;
    bool ShowPlayerControls(wxMediaCtrlPlayerControls) override { return true; }

    // The control's events, queued as a real back end queues them.
    void raiseLoaded();
    // The state becomes the one given, then STATECHANGED (and PLAY or
    // PAUSE for those states).
    void raiseStateChanged(wxMediaState state);
    // The end of the media: the state stopped, STATECHANGED and FINISHED.
    void raiseFinished();
    void raiseBuffering(int percent);
    // The player cannot play the item, for the reason given.
    void raiseLoadFailed(const std::string& reason);

private:
    // The state reached after the request has returned, when the script
    // lets the player follow.
    void reachLater(wxMediaState state);

    double m_volume = 1.0;

    wxDECLARE_DYNAMIC_CLASS(ScriptedMediaBackend);
};

} // namespace QeraTest
