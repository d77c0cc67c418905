// The main window in full screen: the transport bar hidden while a movie
// plays, shown on motion and hidden again after a while.
//
// The full-screen flag follows the window manager's report of the window's
// state, never a request: asking for a change leaves the controls as they
// are until the report comes.
#include "ui/mainwindow/VellMoviesContentList.h"

#include "ui/player/VPMediaCtrl.h"

#include <wx/menu.h>

namespace {

// How long the transport bar and the pointer stay after the last motion.
const int kControlsShownMs = 4000;

} // namespace

void VellMoviesContentList::onFullScreenChanged(bool fullScreen) {
    m_fullScreen = fullScreen;
    // The menu bar follows the report too, so that it comes back however
    // full screen ends (the window manager can end it on its own).
    if (wxMenuBar* bar = GetMenuBar()) {
        if (bar->IsShown() == fullScreen) {
            bar->Show(!fullScreen);
            SendSizeEvent();
        }
    }
    checkFullScreenControls();
}

void VellMoviesContentList::showTransportBar(bool show) {
    m_controlPanel->Show(show);
    m_separatorPanel->Show(show);
    Layout();
}

void VellMoviesContentList::checkFullScreenControls() {
    if (!isPlaybackActive()) {
        // Playback that stopped in full screen ends its action before the
        // window leaves full screen: the bar it hid comes back here, since
        // without playback the window always shows it.
        if (!m_controlPanel->IsShown() || !m_separatorPanel->IsShown()) {
            showTransportBar(true);
        }
        releaseFullScreenView();
        return;
    }
    showTransportBar(!m_fullScreen);
    wxWindow* view = GetFullScreenCtrl();
    if (view == nullptr) {
        return;
    }
    if (m_fullScreen) {
        // The motion the window system makes as full screen begins.
        m_firstMotion = true;
        // Bound once however often the controls are arranged.
        releaseFullScreenView();
        view->Bind(wxEVT_MOTION, &VellMoviesContentList::fullscreenMotion, this);
        m_fullScreenView = view;
        view->SetCursor(wxCursor(wxCURSOR_BLANK));
        view->SetFocus();
    } else {
        releaseFullScreenView();
        view->SetCursor(wxCursor(wxCURSOR_ARROW));
    }
}

void VellMoviesContentList::releaseFullScreenView() {
    m_fullScreenCtrlTimer.Stop();
    // The view may have gone with its media control.
    if (m_fullScreenView) {
        m_fullScreenView->Unbind(wxEVT_MOTION, &VellMoviesContentList::fullscreenMotion, this);
        m_fullScreenView->SetCursor(wxCursor(wxCURSOR_ARROW));
    }
    m_fullScreenView = nullptr;
}

void VellMoviesContentList::setFullScreenOSX(bool fullScreen) {
    if (fullScreen == IsFullScreen()) {
        return;
    }
    // The frame is asked to hide nothing: what full screen hides follows
    // the window manager's report (onFullScreenChanged), which also comes
    // when the window manager leaves full screen on its own.
    ShowFullScreen(fullScreen, 0);
}

void VellMoviesContentList::setFullScreen(bool fullScreen) {
    setFullScreenOSX(fullScreen);
    checkFullScreenControls();
}

void VellMoviesContentList::fullscreenAction(wxCommandEvent&) {
    setFullScreenOSX(!IsFullScreen());
    checkFullScreenControls();
}

void VellMoviesContentList::fullscreenMotion(wxEvent& event) {
    if (!IsFullScreen()) {
        return;
    }
    if (m_firstMotion) {
        m_firstMotion = false;
        return;
    }
    m_fullScreenCtrlTimer.Stop();
    m_controlPanel->Show();
    m_mainSizer->Layout();
    if (wxWindow* view = GetFullScreenCtrl()) {
        view->SetCursor(wxCursor(wxCURSOR_ARROW));
    }
    m_fullScreenCtrlTimer.StartOnce(kControlsShownMs);
    event.Skip();
}

void VellMoviesContentList::fullscreenCtrlTimerNotify(wxTimerEvent&) {
    // A timer left from a playback that stopped, or from full screen that
    // ended, changes nothing.
    if (!isPlaybackActive() || !IsFullScreen()) {
        return;
    }
    m_controlPanel->Hide();
    m_mainSizer->Layout();
    if (wxWindow* view = GetFullScreenCtrl()) {
        view->SetCursor(wxCursor(wxCURSOR_BLANK));
    }
}

wxWindow* VellMoviesContentList::GetFullScreenCtrl() const {
    if (m_mediaCtrl == nullptr) {
        return nullptr;
    }
    // A disc menu's overlay lies over the picture and gets the motion.
    const wxWindowList& children = m_mediaCtrl->GetChildren();
    return children.empty() ? static_cast<wxWindow*>(m_mediaCtrl) : children.front();
}

bool VellMoviesContentList::isPlaybackActive() const {
    return m_itemAction.get() != nullptr && m_itemAction.get()->getAccessType() == YEX::ContentItemData::ACCESS_PLAY;
}
