// The main window's reactions to the media control's events and the
// transport bar: play and pause, the position and volume sliders, repeat and
// shuffle, the buffering message, the resume of a saved position.
#include "ui/mainwindow/VellMoviesContentList.h"

void VellMoviesContentList::enableMediaSeeking(bool, bool) {}
void VellMoviesContentList::UpdatePlaybackModeUI() {}
void VellMoviesContentList::setContentDescription(const wxString& text) { m_contentDescription = text; }
void VellMoviesContentList::mediaCtrlStateChanged(wxMediaEvent&) {}
void VellMoviesContentList::mediaCtrlLoaded(wxMediaEvent&) {}
void VellMoviesContentList::mediaCtrlFinished(wxMediaEvent&) {}
void VellMoviesContentList::mediaCtrlStop(wxMediaEvent&) {}
void VellMoviesContentList::mediaCtrlDomainChange(wxCommandEvent&) {}
void VellMoviesContentList::mediaCtrlTitleChange(wxCommandEvent&) {}
void VellMoviesContentList::mediaCtrlNavigationAvailable(wxCommandEvent&) {}
void VellMoviesContentList::mediaCtrlAudioStreamChanged(wxCommandEvent&) {}
void VellMoviesContentList::PlaybackBufferingProgress(wxCommandEvent&) {}
void VellMoviesContentList::mediaCtrlContextMenu(wxContextMenuEvent&) {}
void VellMoviesContentList::onBufferingProgress(const int&) {}
void VellMoviesContentList::BufferingProgress(wxCommandEvent&) {}
void VellMoviesContentList::bufferingDisplayTimerNotify(wxTimerEvent&) {}
void VellMoviesContentList::playbackUpdateTimerNotify(wxTimerEvent&) {}
void VellMoviesContentList::timeSliderThumbTrack(wxScrollEvent&) {}
void VellMoviesContentList::timeSliderThumbRelease(wxScrollEvent&) {}
void VellMoviesContentList::volumeSliderThumbRelease(wxScrollEvent&) {}
void VellMoviesContentList::mediaMenuAction(wxCommandEvent&) {}
void VellMoviesContentList::mediaRepeatAction(wxCommandEvent&) {}
void VellMoviesContentList::mediaShuffleAction(wxCommandEvent&) {}
void VellMoviesContentList::OnCharHook(wxKeyEvent& event) { event.Skip(); }
