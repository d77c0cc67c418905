// The player's Go To, Audio Language and Subtitles submenus, built from the
// navigation of the loaded media (none: empty menus). Ids as coded by
// PlaybackMenuIds; what has no id there is left out. The caller owns the
// menus it gets.
#pragma once

#include <wx/menu.h>

class wxMediaCtrlNavigation;

class PlaybackMenus {
public:
    // One radio item "Title %d" per title; a title of two or more chapters
    // carries a submenu of its chapters, each labelled with its chapter
    // title or "Chapter %d". The title count is the navigation's (0
    // without one).
    static wxMenu* BuildGoToMenu(const wxMediaCtrlNavigation* navigation, int& titleCount);
    // One radio item per audio track, disabled when the track is; the
    // current track checked. The count is that of the descriptions.
    static wxMenu* BuildAudioMenu(const wxMediaCtrlNavigation* navigation, size_t& trackCount);
    // With at least one subtitle: "Off", then one radio item per subtitle,
    // disabled when the subtitle is; the current subtitle checked, "Off"
    // when none of the menu's is current.
    static wxMenu* BuildSubtitleMenu(const wxMediaCtrlNavigation* navigation, size_t& subtitleCount);
};
