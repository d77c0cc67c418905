// The main window's player part: starting the playback of the selected item
// once its Play action is ready, and the playback server it is published on.
#include "ui/mainwindow/VellMoviesContentList.h"

#include "ui/common/StringHelpers.h"
#include "ui/common/TaskbarHelperBase.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/controls/wxFlatButton.h"
#include "ui/player/ContentItemMediaBackend.h"
#include "ui/player/VPMediaCtrl.h"
#include "ui/player/VellMediaEvents.h"

#include "library/WebCache.h"
#include "library/item/Bookmark.h"
#include "library/item/ContentChapter.h"
#include "library/item/ContentItem.h"
#include "net/Download.h"
#include "playback/ItemPlayback.h"
#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackHTTPServerParams.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/uri.h>

#include <memory>

namespace {

// The buttons of the resume prompt.
const int ID_RESUME = 5103;
const int ID_RESTART = 5104;

// Draws what the layout changes need, and nothing else: user input waits
// until the caller has returned, so that a Stop cannot run in the middle of
// a start; engine statuses and timers wait too.
void yieldForLayout() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    std::unique_ptr<wxEventLoopBase> own;
    std::unique_ptr<wxEventLoopActivator> activate;
    if (loop == nullptr) {
        // Before the main loop runs (or while the toolkit is driven by
        // hand) a loop of our own: the filter applies only to the active one.
        own.reset(new wxGUIEventLoop());
        loop = own.get();
        activate.reset(new wxEventLoopActivator(loop));
    }
    loop->YieldFor(wxEVT_CATEGORY_UI);
}

} // namespace

void VellMoviesContentList::initPlaybackServer() {
    if (m_playbackServer) {
        return;
    }
    wxLogDebug("Creating playback server...");
    // Binding a taken port throws here; nothing is kept then.
    std::unique_ptr<YEX::PlaybackHTTPServer> server(new YEX::PlaybackHTTPServer("127.0.0.1"));
    server->start();
    m_playbackServer = std::move(server);
}

void VellMoviesContentList::clearVideoPanel() {
    // The preparation display lives on the video panel: it goes with it.
    m_prepareSizer = nullptr;
    m_prepareGauge = nullptr;
    m_prepareStatusText = nullptr;
    m_videoPanelSizer->Clear(true);
}

bool VellMoviesContentList::preparePlaybackUI() {
    YEX::ContentItem* item = playbackItem();
    if (item == nullptr) {
        return false;
    }
    m_videoPanel->SetForegroundColour(*wxWHITE);
    clearVideoPanel();
    btn_stop->Enable(true);
    m_menuBar->Enable(ID_STOP, true);

    const YEX::ContentItem::ContentType type = item->getContentType();
    switch (type) {
    case YEX::ContentItem::CT_MOVIE:
    case YEX::ContentItem::CT_DVD:
        m_contentListSplitter->Hide();
        m_bodySizer->Show(m_videoSizer, true);
        m_audioView->Hide();
        if (type == YEX::ContentItem::CT_DVD) {
            btn_menu->Show();
            m_menuBar->Enable(ID_MEDIA_MENU, true);
            m_volumeSlider->Refresh();
        }
        break;
    case YEX::ContentItem::CT_AUDIO_COLLECTION:
        prepareAudioView(*item);
        break;
    case YEX::ContentItem::CT_PACKAGE:
    case YEX::ContentItem::CT_EPUB:
        // Shown in a frame of its own: the layout stays.
        break;
    default:
        wxMessageBox(_("Content type is not supported for playback"), _("Error"), wxOK | wxICON_WARNING, this);
        return false;
    }

    m_mediaLength = -1;
    m_menuActive = false;
    m_resumeApplied = false;
    m_taskbar->EnableTool(ID_PLAY_PAUSE, true);
    UpdateTitle();

    m_controlSizer->Show(m_positionSizer, true);
    m_controlPanel->Layout();
    Layout();
    m_volumeSlider->Show();
    m_volumeSlider->SetValue(static_cast<int>(m_volume * 100));

    yieldForLayout();
    return true;
}

void VellMoviesContentList::prepareAudioView(YEX::ContentItem& item) {
    m_contentListSplitter->Hide();
    m_bodySizer->Show(m_videoSizer, false);
    m_audioView->Show();
    btn_next->Enable(true);
    btn_prev->Enable(true);
    m_menuBar->Enable(ID_PREVIOUS, true);
    m_menuBar->Enable(ID_NEXT, true);

    if (YEX::WebCache* cache = m_manager.webCache()) {
        const std::vector<unsigned char> bytes =
            cache->getCacheEntry(item.getImageURL(YEX::ContentItem::IMAGE_LARGE));
        if (!bytes.empty()) {
            wxMemoryInputStream stream(bytes.data(), bytes.size());
            wxImage image;
            // A cover that does not decode leaves the images as they were.
            wxLogNull quiet;
            if (image.LoadFile(stream, wxBITMAP_TYPE_ANY) && image.IsOk()) {
                m_coverImage = wxBitmap(image);
                m_blurredCoverImage = wxBitmap(image.Blur(std::min(image.GetWidth(), image.GetHeight()) / 4));
                m_metaDataPanel->Refresh();
            }
        }
    }
    m_taskbar->EnableTool(ID_PREVIOUS, true);
    m_taskbar->EnableTool(ID_NEXT, true);
    setContentDescription(wxString());

    const bool music = item.getMediaKind() == YEX::ContentItem::MK_MUSIC;
    m_chapterList->DeleteAllItems();
    m_chapterList->Freeze();
    long row = 0;
    for (const YEX::ContentChapter* chapter : item.getChapters()) {
        wxString text = wxString::FromUTF8(chapter->getTitle());
        if (text.empty()) {
            text = wxString::Format(music ? _("Track %d") : _("Chapter %d"), static_cast<int>(row + 1));
        }
        m_chapterList->InsertItem(row, text);
        if (chapter->getLength() != 0) {
            m_chapterList->SetItem(row, 1, secondsToTime(chapter->getLength()));
        }
        ++row;
    }
    m_chapterList->Thaw();
    if (music) {
        btn_repeat->Show();
        btn_shuffle->Show();
        m_menuBar->Enable(ID_SHUFFLE, true);
        m_menuBar->Enable(ID_REPEAT, true);
        UpdatePlaybackModeUI();
    }
}

bool VellMoviesContentList::showResumePrompt() {
    YEX::ContentItem* item = playbackItem();
    if (item == nullptr) {
        return true;
    }
    const YEX::Bookmark bookmark = item->getResumeBookmark();
    const YEX::ContentItem::ContentType type = item->getContentType();
    if (type != YEX::ContentItem::CT_MOVIE && type != YEX::ContentItem::CT_DVD) {
        // An audio collection goes on at its saved track without asking.
        return true;
    }
    if (bookmark.position <= 0 && bookmark.chapter <= 0 && bookmark.getDataString().empty()) {
        return true;
    }

    clearVideoPanel();
    Enable(true);
    wxStaticText* question = new wxStaticText(m_videoPanel, wxID_ANY, _("Do you want to resume playback?"));
    question->SetFont(question->GetFont().Scaled(1.2f));
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* resume = new wxButton(m_videoPanel, ID_RESUME, _("Resume"));
    wxButton* restart = new wxButton(m_videoPanel, ID_RESTART, _("Restart"));
    for (wxButton* button : {resume, restart}) {
        buttons->Add(button, 0, wxALL, 5);
        button->Bind(wxEVT_BUTTON, &VellMoviesContentList::OnResumeButtonClicked, this);
    }
    resume->SetFocus();
    m_videoPanelSizer->AddStretchSpacer(1);
    m_videoPanelSizer->Add(question, 0, wxALIGN_CENTER | wxALL, 5);
    m_videoPanelSizer->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);
    m_videoPanelSizer->AddStretchSpacer(1);
    m_videoPanel->Layout();
    return false;
}

void VellMoviesContentList::OnResumeButtonClicked(wxCommandEvent& event) {
    // The prompt's buttons stay on the hidden panel after a Stop: only a
    // ready Play action starts.
    YEX::ContentItemData* action = m_itemAction.get();
    if (action == nullptr || action->getAccessType() != YEX::ContentItemData::ACCESS_PLAY ||
        action->getStatus() != YEX::ContentItemData::STATUS_READY) {
        return;
    }
    // After the click has been handled: the start clears the panel, and
    // with it the button that was clicked.
    const PlaybackStart start = event.GetId() == ID_RESTART ? PLAYBACK_RESTART : PLAYBACK_AS_SAVED;
    const unsigned serial = m_itemAction.serial();
    CallAfter([this, start, serial] {
        if (m_itemAction.isCurrent(serial)) {
            beginPlayback(start);
        }
    });
}

void VellMoviesContentList::beginPlayback(PlaybackStart start) {
    const unsigned serial = m_itemAction.serial();
    // A start that fails (the port taken, parameters that cannot be
    // built) ends the action with its message, from the prompt's buttons as
    // from the ready status.
    try {
        if (start == PLAYBACK_ASK && !showResumePrompt()) {
            return;
        }
        if (start == PLAYBACK_RESTART) {
            playbackItem()->setResumeBookmark(YEX::Bookmark());
        }
        if (!preparePlaybackUI()) {
            // A refused type ends its action, so that the next Play of any
            // title starts one of its own.
            stopPlayback();
            return;
        }
        // Nothing of the user's ran while the layout was drawn; the action
        // is checked all the same, since the start needs it.
        if (!m_itemAction.isCurrent(serial)) {
            return;
        }
        startItemPlayback();
    } catch (const Poco::Exception& e) {
        wxLogError("%s", wxStrFromStd(e.displayText()));
        stopPlayback();
    } catch (const std::exception& e) {
        wxLogError("%s", wxString::FromUTF8(e.what()));
        stopPlayback();
    }
}

void VellMoviesContentList::startItemPlayback() {
    initPlaybackServer();
    YEX::ContentItem* item = playbackItem();
    if (item == nullptr) {
        return;
    }
    m_playbackStarted = false;
    m_mediaEnded = false;
    const YEX::ContentItem::ContentType type = item->getContentType();
    Poco::SharedPtr<YEX::PlaybackHTTPServerParams> params;
    if (type == YEX::ContentItem::CT_DVD) {
        // The back end resolves the item from its file and serves its
        // navigation itself.
        Poco::URI uri;
        uri.setScheme("contentitem");
        uri.setPath(item->localFileName());
        m_playbackURL = wxString::FromUTF8(uri.toString());
    } else {
        YEX::PlaybackHTTPServerParams* created = nullptr;
        const std::string url = YEX::ItemPlayback::createPlaybackParams(*item, created);
        params = created;
        m_playbackURL = wxString::FromUTF8(url);
    }
    wxLogDebug("Playback URL: %s", m_playbackURL);
    m_playbackParams = params;
    if (m_playbackParams) {
        m_playbackServer->addParams(m_playbackParams);
    }
    const YEX::Bookmark bookmark = item->getResumeBookmark();
    m_rebuildGoToMenu = true;
    m_subscribeBuffering = true;
    m_activeAccessType = YEX::ContentItemData::ACCESS_PLAY;
    if (type == YEX::ContentItem::CT_PACKAGE || type == YEX::ContentItem::CT_EPUB) {
        startDocumentPresentation(*item);
        return;
    }

    bool created = false;
    {
        wxLogNull quiet;
        m_mediaCtrl = new VPMediaCtrl();
        created = m_mediaCtrl->Create(m_videoPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                      m_mediaBackendName, wxDefaultValidator, "mediaCtrl");
    }
    // A control without a back end is not placed: its first load fails,
    // which says so and stops.
    if (created) {
        m_mediaCtrl->SetBackgroundColour(*wxBLACK);
        if (type != YEX::ContentItem::CT_AUDIO_COLLECTION) {
            clearVideoPanel();
            m_videoPanelSizer->Add(m_mediaCtrl, 1, wxSHAPED | wxALIGN_CENTER);
            m_videoPanelSizer->Layout();
            m_mediaCtrl->Bind(wxEVT_MEDIA_DVD_DOMAIN_CHANGE, &VellMoviesContentList::mediaCtrlDomainChange, this);
            m_mediaCtrl->Bind(wxEVT_MEDIA_DVD_TITLE_CHANGE, &VellMoviesContentList::mediaCtrlTitleChange, this);
            m_mediaCtrl->Bind(wxEVT_MEDIA_DVD_CHAPTER_START, &VellMoviesContentList::mediaCtrlChapterStart, this);
            m_mediaCtrl->Bind(wxEVT_MEDIA_NAVIGATION_AVAILABLE, &VellMoviesContentList::mediaCtrlNavigationAvailable,
                              this);
            m_mediaCtrl->Bind(wxEVT_MEDIA_DVD_AUDIO_STREAM_CHANGE, &VellMoviesContentList::mediaCtrlAudioStreamChanged,
                              this);
            m_mediaCtrl->Bind(wxEVT_CONTEXT_MENU, &VellMoviesContentList::mediaCtrlContextMenu, this);
            m_mediaCtrl->Bind(wxEVT_MEDIA_BUFFERING, &VellMoviesContentList::PlaybackBufferingProgress, this);
            m_mediaCtrl->SetFocus();
            if (m_menuBar->FindItem(ID_FULL_SCREEN) != nullptr) {
                m_menuBar->Enable(ID_FULL_SCREEN, true);
            }
            btn_fullscreen->Enable(true);
            if (ContentItemMediaBackend* backend = m_mediaCtrl->GetContentItemBackend()) {
                if (type == YEX::ContentItem::CT_MOVIE) {
                    backend->SetCurrentItem(item);
                } else if (type == YEX::ContentItem::CT_DVD) {
                    // The back end finds the item of the URI in its library.
                    backend->SetContentManager(item->getManager());
                    backend->SetPlaybackServer(m_playbackServer.get());
                }
            }
        }
        m_mediaCtrl->SetVolume(m_muted ? 0.0 : m_volume);
        m_mediaCtrl->Bind(wxEVT_MEDIA_FINISHED, &VellMoviesContentList::mediaCtrlFinished, this);
        m_mediaCtrl->Bind(wxEVT_MEDIA_LOADED, &VellMoviesContentList::mediaCtrlLoaded, this);
        m_mediaCtrl->Bind(wxEVT_MEDIA_STATECHANGED, &VellMoviesContentList::mediaCtrlStateChanged, this);
        m_mediaCtrl->Bind(wxEVT_MEDIA_STOP, &VellMoviesContentList::mediaCtrlStop, this);
        m_mediaCtrl->Bind(wxEVT_MEDIA_LOAD_FAILED, &VellMoviesContentList::mediaCtrlLoadFailed, this);
    }
    m_positionSlider->SetValue(0);
    m_positionText->SetLabel(wxString::Format("%d:%02d", 0, 0));
    YEX::Download* download = item->getDownload();
    if (download != nullptr && m_subscribeBuffering) {
        download->waitProgress += Poco::delegate(this, &VellMoviesContentList::onBufferingProgress);
        m_bufferingDownload = download;
    }

    setCurrentChapter(bookmark.chapter > 0 ? bookmark.chapter - 1 : bookmark.chapter);
    checkFullScreenControls();
}

wxString VellMoviesContentList::secondsToTime(int seconds) {
    if (seconds < 3600) {
        return wxString::Format("%d:%02d", seconds / 60, seconds % 60);
    }
    return wxString::Format("%d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

void VellMoviesContentList::setCurrentChapter(int chapter) {
    wxLogDebug("setCurrentChapter %d", chapter);
    m_currentChapter = chapter;
    m_mediaEnded = false;
    wxString url = m_playbackURL;
    YEX::ContentItem* item = playbackItem();
    if (item != nullptr && item->getContentType() == YEX::ContentItem::CT_AUDIO_COLLECTION) {
        const YEX::ContentChapterList& chapters = item->getChapters();
        const int count = static_cast<int>(chapters.size());
        if (m_currentChapter < 0 || m_currentChapter >= count) {
            m_currentChapter = 0;
        }
        url += wxString::Format("?chapter=%d", m_currentChapter);
        if (m_currentChapter < count) {
            const long row = m_currentChapter;
            if (row < m_chapterList->GetItemCount()) {
                m_chapterList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                m_chapterList->EnsureVisible(row);
            }
            const YEX::ContentChapter* current = chapters[static_cast<std::size_t>(m_currentChapter)];
            const wxString title = wxString::FromUTF8(current->getTitle());
            wxString description;
            if (!title.empty()) {
                description = wxString::Format("%d/%d: %s", m_currentChapter + 1, count, title);
            } else if (item->getMediaKind() == YEX::ContentItem::MK_MUSIC) {
                description = wxString::Format(_("Track %d/%d"), m_currentChapter + 1, count);
            } else {
                description = wxString::Format(_("Chapter %d/%d"), m_currentChapter + 1, count);
            }
            setContentDescription(description);
            m_mediaLength = current->getLength() * 10;
        }
    }
    m_positionSlider->SetValue(0);
    wxLogDebug("Load URI: %s", url);
    bool loaded = false;
    if (m_mediaCtrl != nullptr) {
        if (url.StartsWith("http") || url.StartsWith("contentitem")) {
            loaded = m_mediaCtrl->Load(wxURI(url));
        } else {
            loaded = m_mediaCtrl->Load(url);
        }
    }
    if (loaded) {
        m_mediaCtrl->SetVolume(m_muted ? 0.0 : m_volume);
        return;
    }
    wxMessageBox(_("Playback could not be started."), _("Error"), wxOK | wxICON_ERROR, nullptr);
    stopPlayback();
}

void VellMoviesContentList::itemStopAction(wxCommandEvent&) { stopPlayback(); }
