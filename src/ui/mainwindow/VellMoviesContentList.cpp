// The main library window: its construction and layout, the engine
// subscription, closing and raising the window.
#include "ui/mainwindow/VellMoviesContentList.h"

#include "ui/common/OpenModalDialogs.h"
#include "ui/common/PersistentWindowGeometry.h"
#include "ui/common/TaskbarHelper_Linux.h"
#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/common/SysInfoReportGenerator.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/controls/WarmWebProcess.h"
#include "ui/controls/wxFlatButton.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/mainwindow/InfoBarNotice.h"
#include "ui/mainwindow/ItemCommandTable.h"
#include "ui/mainwindow/PlaybackMenuIds.h"
#include "ui/mainwindow/RecommendationsStrip.h"
#include "ui/player/wxVellMediaBackend.h"

#include "softwareupdate/SUUpdateChecker.h"

#include "library/item/ContentItem.h"
#include "net/DownloadManager.h"
#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackHTTPServerParams.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

wxDEFINE_EVENT(wxEVT_CONTENTPATH, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_START_ITEM_ACTION, ContentItemEvent);
wxDEFINE_EVENT(wxEVT_START_ITEM_EXPORT, ContentItemEvent);
wxDEFINE_EVENT(wxEVT_BUFFERING_PROGRESS, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_CONTENT_DATA_STATUS_CHANGED, wxThreadEvent);
wxDEFINE_EVENT(wxEVT_CM_TASK_FINISHED, wxThreadEvent);
wxDEFINE_EVENT(wxEVT_CM_TASK_STARTED, wxThreadEvent);
wxDEFINE_EVENT(wxEVT_CM_STATUS_CHANGED, wxThreadEvent);
wxDEFINE_EVENT(wxEVT_CM_CLOUD_STATUS_CHANGED, wxThreadEvent);
wxDEFINE_EVENT(wxEVT_CM_USER_ACTION_REQUIRED, wxThreadEvent);
wxDEFINE_EVENT(wxEVT_CM_CATEGORIES_UPDATED, wxThreadEvent);
wxDEFINE_EVENT(wxEVT_IMPORT_TO_LIBRARY, wxCommandEvent);

void VellMoviesContentList::WarmUpEngines() {
    // The web engine's process for a book's reader would make the first
    // book of a run wait most of half a second; it starts now. It takes
    // longer to start than the window takes to build, so the earlier it
    // starts, the less a book opened at once waits for it.
    WarmWebProcess::Prepare();
    // So would the media framework's set-up for the first Play: it goes on
    // in a thread of its own, the player's part at once, the plugins of
    // the movies' pipeline once the window is up (the window's first
    // idle time, or the first player's construction if that comes first).
    // The system's loader maps one library at a time for the whole
    // process: the plugins' chains of libraries held up the web engine's
    // set-up of its first view (up to 170 ms) and the window's, and with
    // them the book's first page.
    wxVellMediaBackend::WarmUp();
}

VellMoviesContentList::VellMoviesContentList(wxWindow* parent, YEX::ContentManager& manager)
    : ContentList(parent, wxID_ANY, _("Vell Player"), wxDefaultPosition, wxSize(800, 550),
                  wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL | wxWANTS_CHARS),
      m_manager(manager),
      m_itemAction([this](unsigned serial, YEX::ContentItemData::Status status) {
          contentDataStatusChanged(serial, status);
      }),
      m_taskFinishedObserver(*this, &VellMoviesContentList::ContentTaskFinished),
      m_taskStartedObserver(*this, &VellMoviesContentList::ContentTaskStarted) {
    // The media control finds its back end by class name only.
    _wx_link_dummy_func_wxVellMediaBackend();
    // Where the application has not started them already.
    WarmUpEngines();
    CallAfter([] { wxVellMediaBackend::ContinueWarmUp(); });
    // Watched from now on, so that the news that come on their own know
    // of every dialog open when they are due.
    OpenModalDialogs::Get();
    // Unreadable settings leave it idle with their error, which a check shows.
    m_updateChecker.reset(new SUUpdateChecker(wxString(), false));

    m_positionText->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(72, 0)).x, -1));
    const wxBitmap appIcon = GetBitmapFromResource("appicon", 0);
    if (appIcon.IsOk()) {
        wxIcon icon;
        icon.CopyFromBitmap(appIcon);
        SetIcon(icon);
    }

    wxConfigBase* config = wxConfigBase::Get();
    UpdateTitle();

    m_volume = config->ReadDouble("LastVolume", 1.0);
    wxCommandEvent none;
    muteAction(none);

    m_searchCtrl->Bind(wxEVT_SEARCHCTRL_CANCEL_BTN, &VellMoviesContentList::OnSearchCtrlCancel, this);
    m_searchCtrl->Bind(wxEVT_SEARCHCTRL_SEARCH_BTN, &VellMoviesContentList::OnSearchCtrlFind, this);
    m_searchCtrl->Bind(wxEVT_TEXT_ENTER, &VellMoviesContentList::OnSearchCtrlFind, this);
    m_searchCtrl->Bind(wxEVT_TEXT, &VellMoviesContentList::OnSearchCtrlText, this);
    m_searchCtrl->Bind(wxEVT_KEY_UP, &VellMoviesContentList::OnSearchCtrlKeyDown, this);
    m_searchTimer.SetOwner(&m_searchTimer);
    m_searchTimer.Bind(wxEVT_TIMER, &VellMoviesContentList::searchTimerNotify, this);
    bindTransportHandlers();

    wxBeginBusyCursor();
    Disable();

    m_loadingPanel = new LoadingPanel(m_contentItemsListBox, wxID_ANY, wxDefaultPosition, wxSize(500, 300),
                                      wxTAB_TRAVERSAL);
    m_loadingPanel->Hide();
    const wxAnimation loading = GetAnimationFromResource("loading");
    if (loading.IsOk()) {
        m_loadingPanel->m_loadingAnimation->SetAnimation(loading);
        m_loadingPanel->m_loadingAnimation->Play();
    }
    setStatusMessage(STATUS_BUSY, _("Initializing..."));
    m_statusAnimation->Hide();

    m_manager.statusChanged += Poco::delegate(this, &VellMoviesContentList::ContentManagerStatusChanged);
    m_manager.cloudStatusChanged += Poco::delegate(this, &VellMoviesContentList::ContentManagerCloudStatusChanged);
    m_manager.userActionRequired += Poco::delegate(this, &VellMoviesContentList::ContentManagerUserActionRequired);
    m_manager.categoriesChanged += Poco::delegate(this, &VellMoviesContentList::ContentManagerCategoriesUpdated);
    m_manager.addObserver(m_taskFinishedObserver);
    m_manager.addObserver(m_taskStartedObserver);

    Bind(wxEVT_CM_TASK_FINISHED, &VellMoviesContentList::OnContentTaskFinished, this);
    Bind(wxEVT_CM_TASK_STARTED, &VellMoviesContentList::OnContentTaskStarted, this);
    Bind(wxEVT_CM_STATUS_CHANGED, &VellMoviesContentList::OnContentManagerStatusChanged, this);
    Bind(wxEVT_CM_CLOUD_STATUS_CHANGED, &VellMoviesContentList::OnContentManagerCloudStatusChanged, this);
    Bind(wxEVT_CM_USER_ACTION_REQUIRED, &VellMoviesContentList::OnContentManagerUserActionRequired, this);
    Bind(wxEVT_CM_CATEGORIES_UPDATED, &VellMoviesContentList::OnContentManagerCategoriesUpdated, this);

    m_chapterList->AppendColumn(_("Title"), wxLIST_FORMAT_LEFT, 120);
    m_chapterList->AppendColumn(_("Length"), wxLIST_FORMAT_RIGHT, 50);

    wxTheApp->Bind(wxEVT_CONTENTPATH, &VellMoviesContentList::OnContentPath, this);
    Bind(wxEVT_START_ITEM_ACTION, &VellMoviesContentList::OnStartItemAction, this);
    bindFileActions();
    Bind(wxEVT_CONTENT_DATA_STATUS_CHANGED, &VellMoviesContentList::OnContentDataStatusChanged, this);
    m_preparingDataTimer.SetOwner(&m_preparingDataTimer);
    m_preparingDataTimer.Bind(wxEVT_TIMER, &VellMoviesContentList::OnPreparingDataProgressTimer, this);
    m_categoryDataView->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                             &VellMoviesContentList::OnCategoryDataViewCtrlSelectionChanged, this);

    m_categoryPanel->SetMinClientSize(wxSize(ConvertDialogToPixels(wxSize(100, 0)).x, -1));
    m_contentPanel->SetMinClientSize(wxSize(ConvertDialogToPixels(wxSize(200, 0)).x, -1));
    // The layout connected it with Connect, so it goes the same way.
    m_contentItemSplitter->Disconnect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_contentItemSplitterOnIdle),
                                      nullptr, this);
    m_titleText->SetFont(m_titleText->GetFont().Scaled(1.2f));
    for (wxStaticText* text : {m_titleText, m_contentText, m_descriptionLabel, m_recommendationsLabel}) {
        text->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    }
    m_shopLink->SetVisitedColour(m_shopLink->GetNormalColour());

    const int iconSize = m_contentItemsListBox->IconSize();
    m_contentItemsListBox->setDefaultImage(ContentItemsListBox::IMAGE_DOWNLOADING,
                                           GetBitmapFromResource("item_download", iconSize));
    m_contentItemsListBox->setDefaultImage(ContentItemsListBox::IMAGE_MOVIE,
                                           GetBitmapFromResource("item_movie", iconSize));
    m_contentItemsListBox->setDefaultImage(ContentItemsListBox::IMAGE_MUSIC,
                                           GetBitmapFromResource("item_music", iconSize));
    m_contentItemsListBox->setDefaultImage(ContentItemsListBox::IMAGE_BOOK,
                                           GetBitmapFromResource("item_book", iconSize));
    m_contentItemsListBox->setEmptyPanelMaker([](wxWindow* parent) {
        NoContentPanel* panel = new NoContentPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300),
                                                   wxTAB_TRAVERSAL | wxBORDER_NONE);
        const wxBitmap logo = GetBitmapFromResource("background_logo", 0);
        if (logo.IsOk()) {
            panel->m_emptyBitmap->SetBitmap(logo);
        }
        return ContentItemsListBox::EmptyPanel{panel, panel->m_messageText};
    });

    m_contentItemsListBox->Bind(wxEVT_KEY_DOWN, &VellMoviesContentList::contentListKeyDown, this);
    m_contentItemsListBox->Bind(wxEVT_CONTENTITEM_SELECTED, &VellMoviesContentList::OnContentItemSelected, this);
    m_contentItemsListBox->Bind(wxEVT_CONTENTITEM_CHANGED, &VellMoviesContentList::OnContentItemChanged, this);
    m_contentItemsListBox->Bind(wxEVT_CONTENT_DOWNLOAD_STATUS, &VellMoviesContentList::DownloadStatus, this);
    m_taskbar.reset(new TaskbarHelper_Linux(this));

    Bind(wxEVT_MENU, &VellMoviesContentList::itemBurnAction, this, ItemCommandTable::ID_BURN);
    Bind(wxEVT_MENU, &VellMoviesContentList::itemTransferAction, this, ItemCommandTable::ID_TRANSFER);
    Bind(wxEVT_MENU, &VellMoviesContentList::itemExportAction, this, ItemCommandTable::ID_EXPORT);
    Bind(wxEVT_MENU, &VellMoviesContentList::itemSuspendAction, this, ItemCommandTable::ID_SUSPEND);
    Bind(wxEVT_MENU, &VellMoviesContentList::itemFeedbackAction, this, ItemCommandTable::ID_FEEDBACK);
    Bind(wxEVT_MENU, &VellMoviesContentList::itemDeleteAction, this, wxID_DELETE);
    // The player's Go To, Audio Language and Subtitles menus are built while
    // media plays; their ids are bound here once.
    Bind(wxEVT_MENU, &VellMoviesContentList::OnGoTo, this, PlaybackMenuIds::FIRST_GO_TO, PlaybackMenuIds::LAST_GO_TO);
    Bind(wxEVT_MENU, &VellMoviesContentList::SelectAudioLanguageAction, this, PlaybackMenuIds::FIRST_AUDIO_TRACK,
         PlaybackMenuIds::LAST_AUDIO_TRACK);
    Bind(wxEVT_MENU, &VellMoviesContentList::SelectSubtitleLanguageAction, this, PlaybackMenuIds::SUBTITLES_OFF,
         PlaybackMenuIds::LAST_SUBTITLE);
    // The later binding is tried first: "Update" never reaches the general
    // handler.
    m_infoBar->Bind(wxEVT_BUTTON, &VellMoviesContentList::OnInfoBarButtonClicked, this);
    m_infoBar->Bind(wxEVT_BUTTON, &VellMoviesContentList::OnSoftwareUpdateClicked, this,
                    InfoBarNotice::ID_SOFTWARE_UPDATE);

    m_contentItemsListBox->SetCategory(config->Read("LastCategory", "/recent").utf8_string());
    m_contentItemsListBox->setContentManager(&m_manager);

    m_syncAnimation = GetAnimationFromResource("sync_light");
    m_activityAnimation = GetAnimationFromResource("activity_light");

    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    m_metaDataPanel->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_volumeSlider->SetBackgroundColour(m_controlPanel->GetBackgroundColour());
    m_positionSlider->SetBackgroundColour(m_controlPanel->GetBackgroundColour());
    m_recommendationsPanel->Hide();

    wxSetEnv("VP_INSTALLED_APP", SysInfoReportGenerator::GetInstalledAppPath());
    if (m_updateChecker) {
        m_updateChecker->Bind(wxEVT_SU_UPDATE_STATUS_CHANGED, &VellMoviesContentList::OnSoftwareUpdateStatusChanged,
                              this);
        m_updateChecker->m_installedVersion = SysInfoReportGenerator::GetSetupVersion();
    }

    installCommandHandlers();
    installRecommendationsPanel();

    showLibraryView();
    // Covers at the screen's resolution.
    m_manager.setPictureSize(static_cast<int>(m_manager.getPictureSize() * GetContentScaleFactor()));
    // Subscribed before, so no status of the initialisation task is missed.
    m_manager.activate();

    SetClientSize(ConvertDialogToPixels(wxSize(500, 300)));
    Centre(wxBOTH);
    SetName("ContentList");
    PersistentWindowGeometry::RegisterAndRestore(this);
    Layout();
    m_windowState.reset(new WindowStateWatcher(*this, [this](bool fullScreen) { onFullScreenChanged(fullScreen); }));
    UpdateCategories();
    m_contentListSplitter->SetSashPosition(ConvertDialogToPixels(wxSize(100, 0)).x);
    m_contentItemSplitter->SetSashPosition(m_contentItemSplitter->GetSize().x -
                                           ConvertDialogToPixels(wxSize(120, 0)).x);
    UpdateItemDetailPanel();
}

VellMoviesContentList::~VellMoviesContentList() {
    // Playback ends first, its resume position stored; the item action's
    // thread, which queues to this window, is cancelled and joined with it
    // while the window is whole. No dialog opens while the window goes.
    m_destroying = true;
    stopPlayback();
    // Detached from every engine thread before anything is torn down: a
    // callback running now finishes before its removal returns.
    m_manager.statusChanged -= Poco::delegate(this, &VellMoviesContentList::ContentManagerStatusChanged);
    m_manager.cloudStatusChanged -= Poco::delegate(this, &VellMoviesContentList::ContentManagerCloudStatusChanged);
    m_manager.userActionRequired -= Poco::delegate(this, &VellMoviesContentList::ContentManagerUserActionRequired);
    m_manager.categoriesChanged -= Poco::delegate(this, &VellMoviesContentList::ContentManagerCategoriesUpdated);
    m_manager.removeObserver(m_taskFinishedObserver);
    m_manager.removeObserver(m_taskStartedObserver);
    m_contentItemsListBox->setContentManager(nullptr);
    m_recommendations.reset();
    WarmWebProcess::Release();
    wxTheApp->Unbind(wxEVT_CONTENTPATH, &VellMoviesContentList::OnContentPath, this);

    wxConfigBase* config = wxConfigBase::Get();
    config->Write("LastVolume", m_volume);
    YEX::ContentItem* selected = m_contentItemsListBox->getSelectedItem();
    if (selected != nullptr) {
        config->Write("LastItem", wxString::FromUTF8(selected->getContentId()));
    }
    config->Write("LastCategory", wxString::FromUTF8(m_contentItemsListBox->GetCategory()));
    config->Flush();

    m_windowState.reset();
    if (m_updateChecker) {
        m_updateChecker->Unbind(wxEVT_SU_UPDATE_STATUS_CHANGED,
                                &VellMoviesContentList::OnSoftwareUpdateStatusChanged, this);
    }
    while (wxIsBusy()) {
        wxEndBusyCursor();
    }
}

bool VellMoviesContentList::IsFullScreen() const { return m_fullScreen; }

void VellMoviesContentList::showLibraryView() {
    m_bodySizer->Show(m_videoSizer, false);
    m_audioView->Hide();
    m_contentListSplitter->Show();
    resetTransportControls();
}

void VellMoviesContentList::resetTransportControls() {
    m_controlSizer->Show(m_positionSizer, false);
    for (wxFlatButton* button : {btn_next, btn_prev, btn_stop}) {
        button->Enable(false);
    }
    for (int id : {ID_PREVIOUS, ID_NEXT, ID_MEDIA_MENU}) {
        m_menuBar->Enable(id, false);
    }
    for (wxFlatButton* button : {btn_menu, btn_repeat, btn_shuffle}) {
        button->Hide();
    }
    for (int id : {ID_SHUFFLE, ID_REPEAT, ID_STOP}) {
        m_menuBar->Enable(id, false);
    }
    if (m_taskbar) {
        for (int id : {ID_PREVIOUS, ID_NEXT, ID_PLAY_PAUSE}) {
            m_taskbar->EnableTool(id, false);
        }
    }
    Layout();
    if (m_menuBar->FindItem(ID_FULL_SCREEN) != nullptr) {
        m_menuBar->Enable(ID_FULL_SCREEN, false);
    }
    btn_fullscreen->Enable(false);
}

// --- window --------------------------------------------------------------------

void VellMoviesContentList::OnClose(wxCloseEvent& event) {
    YEX::DownloadManager* downloads = m_manager.getDownloadManager();
    if (event.CanVeto() && downloads != nullptr && downloads->getStats().count > 0) {
        wxMessageDialog question(this,
                                 _("Download in progress\n\nActive downloads may be resumed later but will not be "
                                   "available for offline use until finished.\n\nAre you sure you want to close the "
                                   "application?"),
                                 _("Warning"), wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION);
        if (question.ShowModal() != wxID_YES) {
            event.Veto();
            return;
        }
    }
    event.Skip();
}

bool VellMoviesContentList::Destroy() {
    // Still on the screen: the toolkit hides a window it destroys while
    // another one shows.
    PersistentWindowGeometry::SaveNow(this);
    return ContentList::Destroy();
}

void VellMoviesContentList::exitAction(wxCommandEvent&) { Close(false); }

void VellMoviesContentList::frameActivate(wxActivateEvent& event) {
    m_manager.reportUserActivity();
    event.Skip();
}

void VellMoviesContentList::frameSizeChanged(wxSizeEvent& event) { event.Skip(); }

void VellMoviesContentList::makeWindowVisible() {
    if (IsIconized()) {
        Iconize(false);
    }
    if (!IsActive()) {
        // Asking for attention needs the window on the screen: for a
        // window never shown the toolkit crashes.
        if (IsShownOnScreen()) {
            RequestUserAttention(wxUSER_ATTENTION_INFO);
        }
        Show();
    }
    Raise();
    SetFocus();
}

