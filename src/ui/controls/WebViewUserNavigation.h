// Who started a navigation of a web view: the user, with a link or a form
// the user activated, or the page itself (a script's location, a frame's
// source, a click a script made, a redirect). Only the user's navigations
// may leave the program for the desktop's browser.
//
// The toolkit's GTK back end (wx 3.2) leaves wxWebViewEvent's navigation
// action unset, so the web engine's own account of the navigation is read
// while the engine decides on it: the navigation's kind and whether it came
// from a user gesture. The engine's interface is looked up in the running
// process, so nothing is linked against it.
#pragma once

#include <wx/webview.h>

class WebViewUserNavigation {
public:
    // Starts listening to the engine's decisions (once per process); false
    // when the back end is not WebKitGTK's.
    static bool Watch();

    // Whether the navigation of the view to the URL that its navigating or
    // new-window event reports was the user's: the engine's account when
    // it gave one for that URL (which is used up by the question), else the
    // event's own navigation action.
    static bool ByUser(const wxWebViewEvent& event);
};
