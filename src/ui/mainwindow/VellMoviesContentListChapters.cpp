// The main window's chapters, titles and track menus: previous and next, the
// audio chapter list, the Go To, Audio Language and Subtitles menus, and the
// audio view's cover panel.
#include "ui/mainwindow/VellMoviesContentList.h"

#include "ui/common/StringHelpers.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/mainwindow/MetaDataPanelPainter.h"
#include "ui/mainwindow/PlaybackMenuIds.h"
#include "ui/mainwindow/PlaybackMenus.h"
#include "ui/player/VPMediaCtrl.h"
#include "ui/player/wxMediaCtrlNavigation.h"

#include "library/item/ContentItem.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/listctrl.h>
#include <wx/log.h>

#include <algorithm>
#include <memory>

namespace {

// Below this position Previous goes to the previous chapter; from it on it
// restarts the chapter.
const wxFileOffset kRestartChapterMs = 3000;

// Replaces the Play menu's item of the id by the submenu, placed that many
// items after the "Menu" item.
void ReplacePlayMenuItem(wxMenu* playMenu, int id, int offset, const wxString& label, wxMenu* submenu, bool enabled) {
    if (playMenu->FindChildItem(id) != nullptr) {
        playMenu->Destroy(id);
    }
    size_t position = playMenu->GetMenuItemCount();
    if (playMenu->FindChildItem(ContentList::ID_MEDIA_MENU, &position) != nullptr) {
        position = std::min(position + static_cast<size_t>(offset), playMenu->GetMenuItemCount());
    }
    playMenu->Insert(position, id, label, submenu);
    playMenu->Enable(id, enabled);
}

// Plays the chapter of the list's first selected row, if any.
void PlaySelectedChapter(VellMoviesContentList& window, const wxListCtrl* list) {
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row >= 0) {
        window.setCurrentChapter(static_cast<int>(row));
    }
}

} // namespace

void VellMoviesContentList::SetNavigation(wxMediaCtrlNavigation* navigation) { m_navigation = navigation; }

void VellMoviesContentList::skipPrevAction(wxCommandEvent&) {
    if (m_navigation != nullptr) {
        m_navigation->PlayPrevChapter();
        return;
    }
    if (m_mediaCtrl == nullptr) {
        return;
    }
    if (m_mediaCtrl->Tell() >= kRestartChapterMs) {
        m_mediaCtrl->Seek(0, wxFromStart);
    } else if (m_currentChapter > 0) {
        setCurrentChapter(m_currentChapter - 1);
    }
}

void VellMoviesContentList::skipNextAction(wxCommandEvent&) {
    if (m_navigation != nullptr) {
        m_navigation->PlayNextChapter();
        return;
    }
    // Only a playing item moves on. The Next command is enabled before any
    // playback too; loading into no media control would report a failed
    // start and end the running action, a Download action included.
    YEX::ContentItemData* action = m_itemAction.get();
    if (action == nullptr || m_mediaCtrl == nullptr) {
        return;
    }
    const int next = action->getNextPlaybackChapter(m_currentChapter);
    if (next >= 0) {
        setCurrentChapter(next);
    }
}

void VellMoviesContentList::chapterKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_RETURN) {
        event.Skip();
        return;
    }
    PlaySelectedChapter(*this, m_chapterList);
}

void VellMoviesContentList::chapterSelectDblClick(wxMouseEvent&) { PlaySelectedChapter(*this, m_chapterList); }

void VellMoviesContentList::metaDataPanelPaint(wxPaintEvent&) {
    wxPaintDC dc(m_metaDataPanel);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) {
        return;
    }
    MetaDataPanelPainter::Texts texts;
    if (YEX::ContentItemData* action = m_itemAction.get()) {
        const YEX::ContentItem* item = action->getItem();
        texts.shown = true;
        texts.title = wxStrFromStd(item->getTitle());
        texts.year = item->getYear();
        texts.director = wxStrFromStd(item->getDirector());
    }
    MetaDataPanelPainter::Paint(*gc, m_metaDataPanel->GetClientSize(), m_coverImage, m_blurredCoverImage, texts);
}

void VellMoviesContentList::UpdateGoToMenu() {
    int titles = 0;
    wxMenu* menu = PlaybackMenus::BuildGoToMenu(m_navigation, titles);
    wxLogDebug("TitleCount = (%d) %x", titles, titles);
    ReplacePlayMenuItem(m_playMenu, PlaybackMenuIds::ID_GO_TO, 2, _("&Go To"), menu,
                        m_navigation != nullptr && titles > 0);
}

void VellMoviesContentList::UpdateLanguageTracks() {
    size_t audioTracks = 0;
    size_t subtitles = 0;
    wxMenu* audio = PlaybackMenus::BuildAudioMenu(m_navigation, audioTracks);
    wxMenu* subtitle = PlaybackMenus::BuildSubtitleMenu(m_navigation, subtitles);
    // Both go before either comes back, so that each lands at its place.
    for (int id : {PlaybackMenuIds::ID_AUDIO_LANGUAGE, PlaybackMenuIds::ID_SUBTITLES}) {
        if (m_playMenu->FindChildItem(id) != nullptr) {
            m_playMenu->Destroy(id);
        }
    }
    ReplacePlayMenuItem(m_playMenu, PlaybackMenuIds::ID_AUDIO_LANGUAGE, 3, _("&Audio Language"), audio,
                        audioTracks >= 2);
    ReplacePlayMenuItem(m_playMenu, PlaybackMenuIds::ID_SUBTITLES, 4, _("&Subtitles"), subtitle, subtitles >= 1);
}

void VellMoviesContentList::mediaCtrlChapterStart(wxCommandEvent& event) {
    const int chapter = event.GetInt();
    if (m_mediaCtrl != nullptr) {
        m_mediaLength = static_cast<int>(m_mediaCtrl->Length() / 100);
    }
    m_positionSlider->SetRange(m_positionSlider->GetMin(), m_mediaLength);
    wxString description;
    if (m_navigation != nullptr && m_navigation->GetTitleCount() <= 1) {
        description = wxString::Format(_("Chapter %d"), chapter);
        const wxString name = m_navigation->GetChapterTitle(m_currentTitle, chapter);
        if (!name.empty()) {
            description += ": " + name;
        }
    } else {
        description = wxString::Format(_("Title %d, Chapter %d"), m_currentTitle, chapter);
    }
    setContentDescription(description);
}

void VellMoviesContentList::OnGoTo(wxCommandEvent& event) {
    PlaybackMenuIds::Jump jump;
    if (!PlaybackMenuIds::jumpOf(event.GetId(), jump)) {
        return;
    }
    wxLogDebug("Jumping to Title %d, Chapter %d", jump.title, jump.chapter);
    if (m_navigation == nullptr) {
        return;
    }
    if (jump.chapter == 0) {
        m_navigation->PlayTitle(jump.title);
    } else if (!m_navigation->PlayChapterInTitle(jump.title, jump.chapter)) {
        wxLogError("%s", wxString::Format(_("Could not jump to Title %d, Chapter %d"), jump.title, jump.chapter));
    }
}

void VellMoviesContentList::SelectAudioLanguageAction(wxCommandEvent& event) {
    int track = 0;
    if (m_navigation != nullptr && PlaybackMenuIds::audioTrackOf(event.GetId(), track)) {
        m_navigation->SetCurrentAudioTrack(track);
    }
    // The radio item's own check follows the choice.
    event.Skip();
}

void VellMoviesContentList::SelectSubtitleLanguageAction(wxCommandEvent& event) {
    int subtitle = 0;
    if (m_navigation != nullptr && PlaybackMenuIds::subtitleOf(event.GetId(), subtitle)) {
        m_navigation->SetCurrentSubtitle(subtitle);
    }
    event.Skip();
}
