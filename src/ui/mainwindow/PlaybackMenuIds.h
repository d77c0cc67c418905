// The command ids of the player's Go To, Audio Language and Subtitles menus.
// A title t has the id 10000 + 100 * t and its chapter c the id
// 10000 + 100 * t + c; audio track i (from 0) is 2000 + i; subtitles are
// "Off" at 2100 and subtitle i (from 0) at 2101 + i. The window handles the
// ranges 10000..19999, 2000..2008 and 2100..2132, so the coding holds titles
// and chapters 1 to 99, nine audio tracks and thirty-two subtitles. Beyond
// that an id would fall into the next title's block or outside the handled
// range, and choosing it would jump somewhere else or do nothing: such
// titles, chapters and tracks get no id and are left out of the menus,
// which then hold what fits.
#pragma once

class PlaybackMenuIds {
public:
    enum {
        ID_GO_TO = 1800,
        ID_AUDIO_LANGUAGE = 1801,
        ID_SUBTITLES = 1802,

        FIRST_GO_TO = 10000,
        LAST_GO_TO = 19999,
        FIRST_AUDIO_TRACK = 2000,
        LAST_AUDIO_TRACK = 2008,
        SUBTITLES_OFF = 2100,
        FIRST_SUBTITLE = 2101,
        LAST_SUBTITLE = 2132,

        MAX_TITLE = 99,
        MAX_CHAPTER = 99,
        MAX_AUDIO_TRACKS = LAST_AUDIO_TRACK - FIRST_AUDIO_TRACK + 1,
        MAX_SUBTITLES = LAST_SUBTITLE - FIRST_SUBTITLE + 1,
    };

    // What a Go To id names; chapter 0 is the title itself.
    struct Jump {
        int title = 0;
        int chapter = 0;
    };

    // The id of the title (chapter 0) or of the chapter of the title, both
    // from 1; NO_ID when it does not fit.
    static int goTo(int title, int chapter);
    static int audioTrack(int index);
    // -1 is "Off".
    static int subtitle(int index);

    // The title and chapter of an id of the Go To range; false for any
    // other id.
    static bool jumpOf(int id, Jump& jump);
    // The track of an Audio Language id; false for any other id.
    static bool audioTrackOf(int id, int& index);
    // The subtitle of a Subtitles id, -1 for "Off"; false for any other id.
    static bool subtitleOf(int id, int& index);

    static constexpr int NO_ID = -1;
};
