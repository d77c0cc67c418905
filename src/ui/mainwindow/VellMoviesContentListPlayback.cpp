// The main window's player part: starting the playback of the selected item
// once its Play action is ready, and the playback server it is published on.
#include "ui/mainwindow/VellMoviesContentList.h"

void VellMoviesContentList::initPlaybackServer() {}

bool VellMoviesContentList::preparePlaybackUI() { return false; }

bool VellMoviesContentList::showResumePrompt() { return true; }

void VellMoviesContentList::OnResumeButtonClicked(wxCommandEvent&) {}

void VellMoviesContentList::startItemPlayback() {}

wxString VellMoviesContentList::secondsToTime(int seconds) {
    if (seconds < 3600) {
        return wxString::Format("%d:%02d", seconds / 60, seconds % 60);
    }
    return wxString::Format("%d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

void VellMoviesContentList::setCurrentChapter(int) {}

void VellMoviesContentList::itemStopAction(wxCommandEvent&) { stopPlayback(); }
