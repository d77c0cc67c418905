// A navigation of loaded media as a test scripts it: titles with their
// chapter titles, audio tracks and subtitles with their enabled states and
// the current ones, whether jumps are refused; every call that moves the
// media is recorded as text ("PlayChapterInTitle(2,3)").
#pragma once

#include "ui/player/wxMediaCtrlNavigation.h"

#include <string>
#include <vector>

namespace QeraTest {

class ScriptedNavigation : public wxMediaCtrlNavigation {
public:
    struct Track {
        wxString description;
        bool enabled = true;
    };

    // Title t (from 1) is titles[t - 1]: its chapters' titles, empty for an
    // untitled chapter.
    std::vector<std::vector<wxString>> titles;
    // False: the media offers no such list.
    bool hasAudioList = true;
    bool hasSubtitleList = true;
    std::vector<Track> audioTracks;
    std::vector<Track> subtitles;
    int currentAudioTrack = 0;
    int currentSubtitle = -1;
    bool refuseJumps = false;

    std::vector<std::string> calls;

    bool PlayNextChapter() override { return record("PlayNextChapter"); }
    bool PlayPrevChapter() override { return record("PlayPrevChapter"); }
    bool HasMenus() const override { return true; }
    bool ShowMenu(tagwxMediaDVD_MENU_ID) override { return record("ShowMenu"); }
    bool PlayTitle(int title) override { return record("PlayTitle(" + std::to_string(title) + ")"); }
    bool PlayChapter(int chapter) override { return record("PlayChapter(" + std::to_string(chapter) + ")"); }
    bool PlayChapterInTitle(int title, int chapter) override {
        record("PlayChapterInTitle(" + std::to_string(title) + "," + std::to_string(chapter) + ")");
        return !refuseJumps;
    }
    bool SetCurrentAudioTrack(int track) override {
        return record("SetCurrentAudioTrack(" + std::to_string(track) + ")");
    }
    int GetCurrentAudioTrack() const override { return currentAudioTrack; }
    bool GetAudioTrackDescriptions(wxArrayString& list) const override {
        return describe(hasAudioList, audioTracks, list);
    }
    bool IsAudioTrackEnabled(int track) const override { return enabled(audioTracks, track); }
    bool SetCurrentSubtitle(int subtitle) override {
        return record("SetCurrentSubtitle(" + std::to_string(subtitle) + ")");
    }
    int GetCurrentSubtitle() const override { return currentSubtitle; }
    bool GetSubtitleDescriptions(wxArrayString& list) const override {
        return describe(hasSubtitleList, subtitles, list);
    }
    bool IsSubtitleTrackEnabled(int subtitle) const override { return enabled(subtitles, subtitle); }
    int GetTitleCount() const override { return static_cast<int>(titles.size()); }
    int GetChapterCount(unsigned title) const override {
        return title >= 1 && title <= titles.size() ? static_cast<int>(titles[title - 1].size()) : 0;
    }
    wxString GetChapterTitle(int title, int chapter) const override {
        if (title < 1 || title > static_cast<int>(titles.size())) {
            return wxString();
        }
        const std::vector<wxString>& chapters = titles[static_cast<size_t>(title - 1)];
        return chapter >= 1 && chapter <= static_cast<int>(chapters.size()) ? chapters[static_cast<size_t>(chapter - 1)]
                                                                            : wxString();
    }

    // A title of that many untitled chapters.
    static std::vector<wxString> untitled(int chapters) { return std::vector<wxString>(static_cast<size_t>(chapters)); }

private:
    bool record(const std::string& call) {
        calls.push_back(call);
        return true;
    }
    static bool describe(bool has, const std::vector<Track>& tracks, wxArrayString& list) {
        if (!has) {
            return false;
        }
        for (const Track& track : tracks) {
            list.Add(track.description);
        }
        return true;
    }
    static bool enabled(const std::vector<Track>& tracks, int index) {
        return index >= 0 && index < static_cast<int>(tracks.size()) && tracks[static_cast<size_t>(index)].enabled;
    }
};

} // namespace QeraTest
