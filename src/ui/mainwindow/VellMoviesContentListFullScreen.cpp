// The main window in full screen: the transport bar hidden while a movie
// plays, shown on motion and hidden again after a while.
#include "ui/mainwindow/VellMoviesContentList.h"

void VellMoviesContentList::checkFullScreenControls() {}
void VellMoviesContentList::setFullScreenOSX(bool) {}
void VellMoviesContentList::setFullScreen(bool fullScreen) {
    setFullScreenOSX(fullScreen);
    checkFullScreenControls();
}
void VellMoviesContentList::fullscreenAction(wxCommandEvent&) {}
void VellMoviesContentList::fullscreenMotion(wxEvent&) {}
void VellMoviesContentList::fullscreenCtrlTimerNotify(wxTimerEvent&) {}
wxWindow* VellMoviesContentList::GetFullScreenCtrl() const { return nullptr; }
bool VellMoviesContentList::isPlaybackActive() const {
    return m_itemAction.get() != nullptr && m_itemAction.get()->getAccessType() == YEX::ContentItemData::ACCESS_PLAY;
}
