// The window layer under the main window's full-screen mode: follows the
// GTK window-state signal of a top-level window and reports whether the
// window manager shows it full screen, on the user-interface thread.
#pragma once

#include <wx/toplevel.h>

#include <functional>

class WindowStateWatcher {
public:
    // Called with the new full-screen state whenever it changes.
    using Listener = std::function<void(bool fullScreen)>;

    WindowStateWatcher(wxTopLevelWindow& window, const Listener& listener);
    ~WindowStateWatcher();

    WindowStateWatcher(const WindowStateWatcher&) = delete;
    WindowStateWatcher& operator=(const WindowStateWatcher&) = delete;

    bool IsFullScreen() const { return m_fullScreen; }
    // Asks the window manager to enter or leave full screen; the state
    // follows when the window manager has done it.
    void SetFullScreen(bool fullScreen);

    // The signal's handler (a C callback of GTK).
    void OnWindowState(unsigned changedMask, unsigned newState);

private:
    wxTopLevelWindow& m_window;
    Listener m_listener;
    unsigned long m_handler = 0;
    bool m_fullScreen = false;
};
