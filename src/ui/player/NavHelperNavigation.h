// Navigation of a DVD-structured movie through its navigation helper:
// chapters and titles by the disc's own navigation, the disc's root menu,
// the audio streams and subtitles of the current domain described by
// their languages.
#pragma once

#include "ui/player/wxMediaCtrlNavigation.h"

class NavHelperMediaBackend;

class NavHelperNavigation : public wxMediaCtrlNavigation {
public:
    // The bridge is not owned and outlives the navigation.
    explicit NavHelperNavigation(NavHelperMediaBackend* backend) : m_backend(backend) {}

    // A position in the current title is seeked to; otherwise the helper
    // loads what comes next itself. True.
    bool PlayNextChapter() override;
    bool PlayPrevChapter() override;
    bool HasMenus() const override { return true; }
    // Always the root menu.
    bool ShowMenu(tagwxMediaDVD_MENU_ID menu) override;
    bool PlayTitle(int title) override;
    bool PlayChapter(int) override { return false; }
    // The title from its start: the disc's navigation picks the chapter.
    bool PlayChapterInTitle(int title, int chapter) override;
    // track is the emulator's audio stream number: the player plays the
    // track that holds that stream, and the emulator keeps the choice.
    bool SetCurrentAudioTrack(int track) override;
    // The stream number of the track the player plays.
    int GetCurrentAudioTrack() const override;
    // Replaces the list: one description per audio stream of the domain.
    bool GetAudioTrackDescriptions(wxArrayString& list) const override;
    // Whether the stream is present in what plays.
    bool IsAudioTrackEnabled(int track) const override;
    // Negative: subtitles off.
    bool SetCurrentSubtitle(int subtitle) override;
    int GetCurrentSubtitle() const override;
    // Appends one description per subpicture stream of the domain.
    bool GetSubtitleDescriptions(wxArrayString& list) const override;
    bool IsSubtitleTrackEnabled(int) const override { return true; }
    int GetTitleCount() const override;
    int GetChapterCount(unsigned) const override { return 1; }
    wxString GetChapterTitle(int, int) const override { return wxString(); }

    // The description of a two-letter language code: the toolkit's name of
    // the language, or the translation of "Unknown".
    static wxString DescribeLanguage(const std::string& code);

private:
    NavHelperMediaBackend* m_backend;
};
