// The main window's chapters, titles and track menus: previous and next, the
// audio chapter list, the Go To, Audio Language and Subtitles menus, and the
// audio view's cover panel.
#include "ui/mainwindow/VellMoviesContentList.h"

void VellMoviesContentList::skipPrevAction(wxCommandEvent&) {}
void VellMoviesContentList::skipNextAction(wxCommandEvent&) {}
void VellMoviesContentList::chapterKeyDown(wxKeyEvent& event) { event.Skip(); }
void VellMoviesContentList::chapterSelectDblClick(wxMouseEvent& event) { event.Skip(); }
void VellMoviesContentList::metaDataPanelPaint(wxPaintEvent& event) { event.Skip(); }
void VellMoviesContentList::UpdateGoToMenu() {}
void VellMoviesContentList::UpdateLanguageTracks() {}
void VellMoviesContentList::mediaCtrlChapterStart(wxCommandEvent&) {}
void VellMoviesContentList::OnGoTo(wxCommandEvent&) {}
void VellMoviesContentList::SelectAudioLanguageAction(wxCommandEvent&) {}
void VellMoviesContentList::SelectSubtitleLanguageAction(wxCommandEvent&) {}
