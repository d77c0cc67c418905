#include "ui/mainwindow/VellMoviesContentList.h"

#include "ui/common/ApplicationInfo.h"
#include "ui/common/ExternalBrowser.h"
#include "ui/common/PowerHelper.h"
#include "ui/common/TaskbarHelper_Linux.h"
#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/common/SysInfoReportGenerator.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/controls/wxFlatButton.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/mainwindow/ContentCategoryViewModel.h"
#include "ui/mainwindow/ContentListTitle.h"
#include "ui/mainwindow/DescriptionNavigation.h"
#include "ui/mainwindow/InfoBarNotice.h"
#include "ui/mainwindow/ItemCommandTable.h"
#include "ui/mainwindow/ItemDetailTexts.h"
#include "ui/mainwindow/ItemRemovalQuestion.h"
#include "ui/mainwindow/PlaybackMenuIds.h"
#include "ui/player/VPMediaCtrl.h"
#include "ui/player/wxVellMediaBackend.h"

#include "softwareupdate/SUUpdateChecker.h"

#include "library/BlogPostList.h"
#include "library/WebCache.h"
#include "library/item/Bookmark.h"
#include "library/item/ContentItem.h"
#include "library/shop/ShopList.h"
#include "net/Download.h"
#include "net/DownloadManager.h"
#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackHTTPServerParams.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/config.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/persist/toplevel.h>
#include <wx/richtooltip.h>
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

namespace {

// The engine filter of each entry of the filter choice, by position.
const YEX::ContentManager::Filter kFilters[] = {
    YEX::ContentManager::FILTER_DEFAULT, // "Active Content"
    YEX::ContentManager::FILTER_LOCAL,   // "On this computer"
    YEX::ContentManager::FILTER_ALL,     // "All Content"
};

} // namespace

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
    try {
        m_updateChecker.reset(new SUUpdateChecker(wxString(), false));
    } catch (const Poco::Exception& e) {
        wxLogInfo("No software update settings: %s", wxStrFromStd(e.displayText()));
    }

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
    for (wxStaticText* text : {m_titleText, m_contentText, m_descriptionLabel}) {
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
    if (m_descriptionWebView != nullptr) {
        m_descriptionWebView->EnableContextMenu(false);
        m_descriptionWebView->Bind(wxEVT_WEBVIEW_NAVIGATING, &VellMoviesContentList::OnItemDescWebNavigating, this);
        m_descriptionWebView->Bind(wxEVT_WEBVIEW_NEWWINDOW, &VellMoviesContentList::OnItemDescWebNewWindow, this);
    }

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

    showLibraryView();
    // Subscribed before, so no status of the initialisation task is missed.
    m_manager.activate();

    SetClientSize(ConvertDialogToPixels(wxSize(500, 300)));
    Centre(wxBOTH);
    SetName("ContentList");
    wxPersistentRegisterAndRestore(this, "ContentList");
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

// --- title and readiness -----------------------------------------------------

void VellMoviesContentList::UpdateTitle() {
    // The title of the playing item joins with the item actions.
    const wxString note = ContentListTitle::StatusNote(m_manager.getStatus(), m_manager.getCloudStatus());
    // The engine names no service environment other than the default yet.
    const wxString environment;
    const wxString channel = wxConfigBase::Get()->Read("ReleaseChannel", wxString());
    SetTitle(ContentListTitle::Compose(wxStrFromStd(ApplicationInfo::DISPLAY_NAME), wxString(), note, environment,
                                       channel));
}

void VellMoviesContentList::ContentManagerReady() {
    ++m_readinessCount;
    setStatusMessage(STATUS_CLEAR, wxString());
    Enable();
    while (wxIsBusy()) {
        wxEndBusyCursor();
    }
    updateToolbar();
    wxLogInfo("The library is ready");
    if (m_contentDiscPending) {
        m_contentDiscPending = false;
        setContentDiscPath(m_pendingContentDiscPath);
    } else if (m_updateChecker) {
        m_updateChecker->Check(false, wxString());
    }
    const wxString lastItem = wxConfigBase::Get()->Read("LastItem", wxString());
    if (!lastItem.empty() && !m_discMode) {
        YEX::ContentItem* item = m_manager.findItemByID(lastItem.utf8_string());
        if (item != nullptr) {
            m_contentItemsListBox->setSelectedItem(item, false);
            UpdateItemCommands();
        }
    }
    m_contentItemsListBox->SetFocus();
    if (!m_pendingFileAction.empty()) {
        const wxString action = m_pendingFileAction;
        const wxString file = m_pendingFilePath;
        m_pendingFileAction.clear();
        m_pendingFilePath.clear();
        localFileAction(action, file);
    }
}

void VellMoviesContentList::setContentDiscPath(const wxString& path) {
    m_pendingContentDiscPath = path;
    if (m_waitingForEngine) {
        m_contentDiscPending = true;
        return;
    }
    // Content discs themselves come with the local file actions.
    wxLogInfo("Content disc: \"%s\"", path);
}

void VellMoviesContentList::localFileAction(const wxString& action, const wxString& file) {
    if (m_waitingForEngine) {
        m_pendingFileAction = action;
        m_pendingFilePath = file;
        return;
    }
    // Carrying the action out comes with the item actions.
    wxLogInfo("Local file action \"%s\" on \"%s\"", action, file);
}

// --- engine callbacks: any thread, they only queue -------------------------

void VellMoviesContentList::ContentManagerStatusChanged(const void*, const YEX::ContentManager::Status& status) {
    wxThreadEvent event(wxEVT_CM_STATUS_CHANGED, wxID_ANY);
    event.SetInt(status);
    AddPendingEvent(event);
}

void VellMoviesContentList::ContentManagerCloudStatusChanged(const void*,
                                                             const YEX::ContentManager::CloudStatus& status) {
    wxThreadEvent event(wxEVT_CM_CLOUD_STATUS_CHANGED, wxID_ANY);
    event.SetInt(status);
    AddPendingEvent(event);
}

void VellMoviesContentList::ContentManagerUserActionRequired(const void*, const YEX::UserAction& action) {
    switch (action.type) {
    case YEX::UserAction::ACTION_SIGNIN_REQUIRED:
    case YEX::UserAction::ACTION_AUTHENTICATION_FAILED:
    case YEX::UserAction::ACTION_CLOUD_UPDATE_FAILED:
    case YEX::UserAction::ACTION_LOCAL_SCAN_FAILED:
    case YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED:
    case YEX::UserAction::ACTION_SHOW_SIGNIN:
    case YEX::UserAction::ACTION_SHOW_REGISTRATION:
        break;
    default:
        return;
    }
    wxThreadEvent event(wxEVT_CM_USER_ACTION_REQUIRED, wxID_ANY);
    event.SetPayload(action);
    AddPendingEvent(event);
}

void VellMoviesContentList::ContentManagerCategoriesUpdated(const void*, const bool& hasCategories) {
    wxThreadEvent event(wxEVT_CM_CATEGORIES_UPDATED, wxID_ANY);
    event.SetInt(hasCategories ? 1 : 0);
    AddPendingEvent(event);
}

void VellMoviesContentList::ContentTaskFinished(const Poco::AutoPtr<Poco::TaskFinishedNotification>& notification) {
    const std::string name = notification->task()->name();
    wxLogDebug("Content task finished: %s", wxString::FromUTF8(name));
    wxThreadEvent event(wxEVT_CM_TASK_FINISHED, wxID_ANY);
    event.SetString(wxString::FromUTF8(name));
    AddPendingEvent(event);
}

void VellMoviesContentList::ContentTaskStarted(const Poco::AutoPtr<Poco::TaskStartedNotification>& notification) {
    wxThreadEvent event(wxEVT_CM_TASK_STARTED, wxID_ANY);
    event.SetString(wxString::FromUTF8(notification->task()->name()));
    AddPendingEvent(event);
}

// --- their handlers ------------------------------------------------------------

void VellMoviesContentList::OnContentManagerStatusChanged(wxThreadEvent& event) {
    const int status = event.GetInt();
    if (status != YEX::ContentManager::STATUS_INITIALISING && m_waitingForEngine) {
        m_waitingForEngine = false;
        ContentManagerReady();
        m_contentItemsListBox->updateView();
    }
    if (status == YEX::ContentManager::STATUS_UPDATING) {
        setStatusMessage(STATUS_CLEAR, wxString());
        setStatusMessage(STATUS_BUSY, _("Updating content..."));
    } else if (status == YEX::ContentManager::STATUS_READY) {
        setStatusMessage(STATUS_CLEAR, wxString());
    }
    UpdateContentCommands();
}

void VellMoviesContentList::OnContentManagerCloudStatusChanged(wxThreadEvent&) {
    UpdateTitle();
    UpdateContentCommands();
    UpdateCategories();
}

void VellMoviesContentList::OnContentManagerUserActionRequired(wxThreadEvent& event) {
    const YEX::UserAction action = event.GetPayload<YEX::UserAction>();
    if (m_discMode && (action.type == YEX::UserAction::ACTION_SIGNIN_REQUIRED ||
                       action.type == YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED)) {
        return;
    }
    if (action.type == YEX::UserAction::ACTION_SHOW_SIGNIN ||
        action.type == YEX::UserAction::ACTION_SHOW_REGISTRATION) {
        // The sign-in and registration dialogs come with their own windows.
        wxLogInfo("User action %d: %s", static_cast<int>(action.type), wxString::FromUTF8(action.message));
        return;
    }
    showInfoBarMessage(action);
}

void VellMoviesContentList::OnContentManagerCategoriesUpdated(wxThreadEvent&) { UpdateCategories(); }

void VellMoviesContentList::OnContentTaskStarted(wxThreadEvent&) {}

void VellMoviesContentList::OnContentTaskFinished(wxThreadEvent& event) {
    const std::string name = event.GetString().utf8_string();
    if (name == YEX::ContentManager::TASK_REDEEM_CODE) {
        if (!m_digitalCopyFiles.empty()) {
            m_importAfterUpdate = true;
        }
    } else if (name == YEX::ContentManager::TASK_UPDATE) {
        // The import of a content disc's digital copy comes with the
        // importer; the files are dropped all the same.
        m_digitalCopyFiles.clear();
        m_importAfterUpdate = false;
        updateToolbar();
    }
}

void VellMoviesContentList::OnContentPath(wxCommandEvent& event) { setContentDiscPath(event.GetString()); }

void VellMoviesContentList::OnStartItemAction(ContentItemEvent& event) {
    YEX::ContentItem* item = event.GetItem();
    if (item == nullptr) {
        return;
    }
    makeWindowVisible();
    setSelectedItem(item);
}

void VellMoviesContentList::OnSoftwareUpdateStatusChanged(wxCommandEvent& event) {
    event.Skip();
    switch (m_updateChecker->GetStatus()) {
    case SUUpdateChecker::SU_UPDATE_ERROR:
        showInfoBarMessage(YEX::UserAction(YEX::UserAction::ACTION_CLOUD_UPDATE_FAILED,
                                           m_updateChecker->GetStatusDescription().utf8_string(), std::string()));
        break;
    case SUUpdateChecker::SU_UPDATE_READY:
        showInfoBarMessage(
            YEX::UserAction(YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED, std::string(), std::string()));
        break;
    default:
        break;
    }
}

// --- categories ----------------------------------------------------------------

void VellMoviesContentList::UpdateCategories() {
    ContentCategoryViewModel* model = static_cast<ContentCategoryViewModel*>(m_categoryDataView->GetModel());
    if (model == nullptr) {
        model = new ContentCategoryViewModel();
        m_categoryDataView->AssociateModel(model);
        model->DecRef();
    }
    // A copy made under the engine's lock: the engine may rebuild its tree
    // on a task thread meanwhile.
    model->SetRootCategory(m_manager.getCategories());
    if (m_categoryDataView->GetColumnCount() == 0) {
        wxDataViewColumn* column =
            new wxDataViewColumn("Title", new wxDataViewIconTextRenderer("wxDataViewIconText", wxDATAVIEW_CELL_INERT),
                                 0, m_categoryDataView->GetClientSize().x, wxALIGN_LEFT, 0);
        m_categoryDataView->AppendColumn(column);
    }
    YEX::ContentCategory& root = model->GetRootCategory();
    YEX::ContentCategory* categories = nullptr;
    for (YEX::ContentCategory& child : root.children) {
        if (child.type == YEX::ContentCategory::CATEGORY_CATEGORIES) {
            categories = &child;
            break;
        }
    }
    if (categories != nullptr) {
        model->ItemChanged(ContentCategoryViewModel::ItemOf(categories));
        m_categoryDataView->Expand(ContentCategoryViewModel::ItemOf(categories));
    }
    const YEX::ContentCategory* shown = root.findByPath(m_contentItemsListBox->GetCategory());
    if (shown != nullptr) {
        m_categoryDataView->Select(ContentCategoryViewModel::ItemOf(shown));
    }
}

void VellMoviesContentList::OnCategoryDataViewCtrlSelectionChanged(wxDataViewEvent& event) {
    const YEX::ContentCategory* node = ContentCategoryViewModel::NodeOf(event.GetItem());
    if (node == nullptr) {
        return;
    }
    const std::string path = node->path();
    if (path == m_contentItemsListBox->GetCategory()) {
        // The tree's own re-selection after a rebuild: the list shows it.
        return;
    }
    wxLogDebug("Selected category: %s", wxString::FromUTF8(path));
    wxBusyCursor busy;
    m_contentItemsListBox->SetCategory(path);
}

void VellMoviesContentList::OnCategoryDataViewSizeChanged(wxSizeEvent& event) { event.Skip(); }

// --- search, filter, list ------------------------------------------------------

void VellMoviesContentList::OnSearchCtrlText(wxCommandEvent&) {
    const wxString text = m_searchCtrl->GetValue();
    m_searchCtrl->ShowCancelButton(!text.empty());
    if (m_searchTimer.IsRunning()) {
        m_searchTimer.Stop();
    }
    m_searchTimer.StartOnce(750);
}

void VellMoviesContentList::searchTimerNotify(wxTimerEvent&) {
    const wxString text = m_searchCtrl->GetValue();
    wxLogDebug("Search timed out for filter: %s", text);
    m_contentItemsListBox->SetFilter(text);
    if (m_contentItemsListBox->GetItemCount() == 0) {
        wxRichToolTip tip(_("No content found"), _("There is no content matching your search criteria"));
        tip.SetIcon(wxICON_INFORMATION);
        tip.ShowFor(m_searchCtrl);
    }
}

void VellMoviesContentList::OnSearchCtrlCancel(wxCommandEvent&) {
    m_searchTimer.Stop();
    m_searchCtrl->ChangeValue(wxString());
    m_searchCtrl->ShowCancelButton(false);
    m_contentItemsListBox->SetFilter(wxString());
}

void VellMoviesContentList::OnSearchCtrlFind(wxCommandEvent&) {
    // The search runs from the timer only.
}

void VellMoviesContentList::OnSearchCtrlKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        wxCommandEvent cancel;
        OnSearchCtrlCancel(cancel);
        return;
    }
    event.Skip();
}

void VellMoviesContentList::OnFilterChoiceSelected(wxCommandEvent& event) {
    wxBusyCursor busy;
    const int selection = m_filterChoice->GetSelection();
    if (selection >= 0 && selection < static_cast<int>(sizeof(kFilters) / sizeof(kFilters[0]))) {
        m_manager.setFilter(kFilters[selection]);
    }
    event.Skip();
}

void VellMoviesContentList::contentListKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_RETURN) {
        wxCommandEvent play;
        itemPlayAction(play);
        return;
    }
    event.Skip();
}

void VellMoviesContentList::contentListAction(wxMouseEvent&) {
    wxCommandEvent play;
    itemPlayAction(play);
}

void VellMoviesContentList::OnContentItemSelected(ContentItemEvent& event) {
    UpdateItemCommands();
    event.Skip();
}

void VellMoviesContentList::setSelectedItem(YEX::ContentItem* item) {
    m_contentItemsListBox->setSelectedItem(item, false);
    UpdateItemCommands();
}

void VellMoviesContentList::setStatusMessage(StatusMessageType type, const wxString& text) {
    if (!text.empty() && text == m_statusMessage) {
        return;
    }
    m_statusMessage = text;
    int kind = text.empty() ? STATUS_CLEAR : type;
    if (kind == STATUS_BUSY && m_manager.itemCount() > 0) {
        kind = STATUS_SYNC;
    }
    switch (kind) {
    case STATUS_SYNC:
    case STATUS_ACTIVITY: {
        const wxAnimation& animation = kind == STATUS_SYNC ? m_syncAnimation : m_activityAnimation;
        if (animation.IsOk()) {
            m_statusAnimation->SetAnimation(animation);
            if (!m_statusAnimation->IsPlaying()) {
                m_statusAnimation->Play();
            }
        }
        m_statusAnimation->Show();
        if (kind == STATUS_ACTIVITY && m_prepareStatusText != nullptr) {
            m_prepareStatusText->SetLabel(text);
            break;
        }
        m_statusText->SetLabel(text);
        m_controlSizer->Layout();
        m_controlPanel->Refresh(false);
        break;
    }
    case STATUS_BUSY:
        m_loadingPanel->m_loadingAnimation->Play();
        m_loadingPanel->m_loadingText->SetLabel(text);
        m_loadingPanel->Layout();
        m_contentItemsListBox->SetOverlayWindow(m_loadingPanel);
        break;
    case STATUS_CLEAR:
        if (type == STATUS_ACTIVITY && m_prepareStatusText != nullptr) {
            m_prepareStatusText->SetLabel(wxString());
        }
        m_loadingPanel->m_loadingAnimation->Stop();
        m_contentItemsListBox->SetOverlayWindow(nullptr);
        m_statusAnimation->Stop();
        m_statusAnimation->Hide();
        m_controlSizer->Layout();
        m_statusText->SetLabel(m_contentDescription);
        break;
    default:
        break;
    }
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
        RequestUserAttention(wxUSER_ATTENTION_INFO);
        Show();
    }
    Raise();
    SetFocus();
}

// --- detail pane -------------------------------------------------------------

wxWindow* VellMoviesContentList::GetPlayButton() const { return static_cast<wxWindow*>(btn_play); }

void VellMoviesContentList::UpdateItemDetailPanel() {
    wxString typeLabel;
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    m_propertySizer->Clear(true);
    if (item == nullptr) {
        m_titleText->SetLabel(wxString());
        m_coverBitmap->SetBitmap(wxNullBitmap);
        AddItemProperty(_("Status"), "-");
        m_descriptionLabel->Hide();
        if (m_descriptionWebView != nullptr) {
            m_descriptionWebView->Hide();
        }
    } else {
        m_titleText->SetLabel(wxStrFromStd(item->getTitle()));
        // The cache's database only: the item list's request for its
        // visible rows brings the bytes, and the next refresh shows them.
        wxBitmap cover;
        const std::vector<unsigned char> bytes =
            m_manager.webCache()->getCacheEntry(item->getImageURL(YEX::ContentItem::IMAGE_ORIGINAL));
        if (!bytes.empty()) {
            cover = wxGetBitmapFromMemory(bytes.data(), static_cast<int>(bytes.size()),
                                          ConvertDialogToPixels(wxSize(72, 0)).x, GetContentScaleFactor());
        }
        m_coverBitmap->SetBitmap(cover.IsOk() ? cover : wxNullBitmap);
        typeLabel = ItemDetailTexts::TypeLabel(item->getContentType(), item->getStorageStatus(),
                                               item->getMediaKind() == YEX::ContentItem::MK_MUSIC);
        AddItemProperty(_("Status"), ItemDetailTexts::StatusValue(item->getStorageStatus()));
        // A download's size is shown only once it is known: asking the item
        // would wait for it on this thread, for ever when the download has
        // not been started.
        const YEX::Download* download = item->getDownload();
        const std::uint64_t size = download != nullptr ? download->knownDataSize() : item->dataSize();
        if (size != 0) {
            AddItemProperty(_("Size"), ItemDetailTexts::SizeValue(size));
        }
        const wxString description = wxStrFromStd(item->getSummaryHTML());
        if (!description.empty() && m_descriptionWebView != nullptr) {
            m_descriptionLabel->Show();
            m_descriptionWebView->SetPage(description, wxString());
            m_descriptionWebView->Show();
        } else {
            m_descriptionLabel->Hide();
            if (m_descriptionWebView != nullptr) {
                m_descriptionWebView->Hide();
            }
        }
    }
    m_contentText->SetLabel(typeLabel);
    m_detailPanel->Layout();
}

void VellMoviesContentList::AddItemProperty(const wxString& label, const wxString& value) {
    wxStaticText* name = new wxStaticText(m_detailPanel, wxID_ANY, label + ":");
    name->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW));
    m_propertySizer->Add(name, 0, wxLEFT | wxRIGHT, 3);
    wxStaticText* text = new wxStaticText(m_detailPanel, wxID_ANY, value);
    // The pane has the window colour as its background: its texts take the
    // window's text colour, not the theme's label colour.
    text->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    m_propertySizer->Add(text, 0, wxEXPAND, 0);
}

void VellMoviesContentList::OnItemDescWebNavigating(wxWebViewEvent& event) {
    const wxString url = event.GetURL();
    switch (DescriptionNavigation::Decide(url)) {
    case DescriptionNavigation::FOLLOW:
        event.Skip();
        break;
    case DescriptionNavigation::OPEN_IN_BROWSER:
        ExternalBrowser::Open(url);
        event.Veto();
        break;
    case DescriptionNavigation::REFUSE:
        wxLogWarning("Refused a link of the description: %s", url);
        event.Veto();
        break;
    }
}

void VellMoviesContentList::OnItemDescWebNewWindow(wxWebViewEvent& event) {
    // A new window of the description is never opened inside the player:
    // web addresses go to the browser, anything else nowhere.
    const wxString url = event.GetURL();
    if (DescriptionNavigation::Decide(url) == DescriptionNavigation::OPEN_IN_BROWSER) {
        ExternalBrowser::Open(url);
    } else {
        wxLogWarning("Refused a link of the description: %s", url);
    }
    event.Veto();
}

// --- item commands -----------------------------------------------------------

void VellMoviesContentList::UpdateItemCommands() {
    m_detailPanel->Freeze();
    UpdateItemDetailPanel();
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    m_actionSizer->Clear(true);
    const ItemCommandTable::Commands commands = ItemCommandTable::For(ItemCommandTable::StateOf(item), m_discMode);
    for (const ItemCommandTable::Link& link : commands.primary) {
        AddItemAction(link.id, wxGetTranslation(link.label), link.primary);
    }
    m_actionSizer->AddSpacer(ConvertDialogToPixels(wxSize(0, 8)).y);
    for (const ItemCommandTable::Link& link : commands.secondary) {
        AddItemAction(link.id, wxGetTranslation(link.label), link.primary);
    }
    btn_play->Enable(commands.playable);
    m_detailPanel->Layout();
    m_detailPanel->Thaw();
}

void VellMoviesContentList::AddItemAction(int id, const wxString& label, bool primary) {
    wxHyperlinkCtrl* link = new wxHyperlinkCtrl(m_detailPanel, id, label, wxString(), wxDefaultPosition,
                                                wxDefaultSize, wxHL_ALIGN_LEFT | wxNO_BORDER);
    link->Bind(wxEVT_HYPERLINK, &VellMoviesContentList::OnItemActionHyperlink, this);
    link->SetVisitedColour(link->GetNormalColour());
    if (!primary) {
        link->SetFont(link->GetFont().Scaled(0.8333333f));
    }
    m_actionSizer->Add(link, 0, wxALL, 2);
}

void VellMoviesContentList::OnItemActionHyperlink(wxHyperlinkEvent& event) {
    m_contentItemsListBox->SetFocus();
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(this);
    ProcessWindowEvent(command);
}

void VellMoviesContentList::UpdateContentCommands() {
    const int cloud = m_manager.getCloudStatus();
    const int status = m_manager.getStatus();
    wxMenuItem* account = m_menuBar->FindItem(ID_SIGN_IN);
    if (account != nullptr) {
        if (cloud == YEX::ContentManager::CLOUD_OFFLINE || cloud == YEX::ContentManager::CLOUD_AVAILABLE) {
            account->SetItemLabel(
                wxString::Format(_("Signed in as: %s"), wxStrFromStd(m_manager.getDisplayUserCredentials())));
        } else {
            account->SetItemLabel(_("&Sign In..."));
        }
    }
    if (status == YEX::ContentManager::STATUS_UPDATING) {
        m_menuBar->Enable(ID_UPDATE_CONTENT, false);
        m_menuBar->Enable(ID_REDEEM_CODE, false);
        m_filterChoice->Disable();
    } else if (status == YEX::ContentManager::STATUS_READY) {
        m_menuBar->Enable(ID_UPDATE_CONTENT, true);
        m_menuBar->Enable(ID_REDEEM_CODE, cloud != YEX::ContentManager::CLOUD_OFFLINE);
        const bool available = cloud == YEX::ContentManager::CLOUD_AVAILABLE;
        m_filterChoice->Enable(available);
        m_filterChoice->SetSelection(available ? 0 : 1);
    }
    m_menuBar->Enable(ID_SIGN_IN, !m_manager.hasUserCredentials());
    m_detailPanel->Show(m_manager.itemCount() > 0);
    m_contentItemSplitter->Layout();
    m_contentPanel->Layout();
}

void VellMoviesContentList::updateToolbar() {
    YEX::ShopList shops(m_manager, false);
    shops.load(true);
    m_menuBar->Enable(ID_SHOP, !shops.shops().empty());
    YEX::BlogPostList* posts = m_manager.getBlogPosts();
    m_menuBar->Enable(ID_NEWS, posts != nullptr && posts->size() > 0);
    wxBitmap icon;
    if (shops.shops().size() == 1) {
        const YEX::ShopInformation& shop = shops.shops().front();
        m_shopLink->SetLabel(wxStrFromStd(shop.displayName));
        m_shopLink->SetToolTip(wxStrFromStd(shop.description));
        const std::vector<unsigned char>& bytes = shop.iconData();
        if (!bytes.empty()) {
            icon = wxGetBitmapFromMemory(bytes.data(), static_cast<int>(bytes.size()),
                                         ConvertDialogToPixels(wxSize(0, 10)).y, GetContentScaleFactor());
        }
    } else if (shops.shops().size() > 1) {
        m_shopLink->SetLabel(_("Shop"));
        m_shopLink->UnsetToolTip();
    }
    if (!icon.IsOk()) {
        icon = GetBitmapFromResource("cat_shop", ConvertDialogToPixels(wxSize(0, 10)).y);
    }
    m_recommendationsIcon->SetBitmap(icon);
    m_recommendationsPanel->Layout();
}

void VellMoviesContentList::itemPlayAction(wxCommandEvent&) {
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    if (item == nullptr) {
        return;
    }
    YEX::ContentItemData* action = m_itemAction.get();
    if (action != nullptr && action->getAccessType() == YEX::ContentItemData::ACCESS_PLAY) {
        // Play/Pause of the item playing; nothing while it is prepared or
        // shown by a document frame.
        if (m_mediaCtrl != nullptr) {
            if (m_mediaCtrl->GetState() == wxMEDIASTATE_PLAYING) {
                m_mediaCtrl->Pause();
            } else {
                m_mediaCtrl->Play();
            }
        }
        return;
    }
    if (wxGetKeyState(WXK_SHIFT) && item->isComplete()) {
        // Save As comes with the export of the main window.
        wxLogInfo("Save As is not available in this version yet");
        return;
    }
    try {
        startItemAction(YEX::ContentItemData::ACCESS_PLAY);
    } catch (const Poco::Exception& e) {
        wxLogError("Playback Error: %s", wxStrFromStd(e.displayText()));
    }
}

void VellMoviesContentList::itemBurnAction(wxCommandEvent&) { startItemAction(YEX::ContentItemData::ACCESS_BURN); }

void VellMoviesContentList::itemTransferAction(wxCommandEvent&) {
    startItemAction(YEX::ContentItemData::ACCESS_COPY);
}

void VellMoviesContentList::itemExportAction(wxCommandEvent&) {
    startItemAction(YEX::ContentItemData::ACCESS_EXPORT);
}

void VellMoviesContentList::itemFeedbackAction(wxCommandEvent&) {
    wxLogInfo("Rating is not available in this version yet");
}

void VellMoviesContentList::itemSuspendAction(wxCommandEvent&) {
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    if (item == nullptr) {
        return;
    }
    YEX::Download* download = item->getDownload();
    if (download != nullptr && (download->status() == YEX::Download::STATUS_DOWNLOADING ||
                                download->status() == YEX::Download::STATUS_INITIALIZING)) {
        download->suspend(true);
        UpdateItemCommands();
    } else {
        // Starts a new download or resumes a suspended or failed one.
        startItemAction(YEX::ContentItemData::ACCESS_DOWNLOAD);
    }
}

void VellMoviesContentList::startItemDownload(YEX::ContentItem* item) {
    try {
        YEX::Download* download = item->getDownload();
        if (download != nullptr && (download->status() == YEX::Download::STATUS_SUSPENDED ||
                                    download->status() == YEX::Download::STATUS_FAILED)) {
            download->resume();
        } else {
            item->startDownload();
        }
    } catch (const Poco::Exception& e) {
        wxMessageDialog error(this, wxStrFromStd(e.displayText()), _("Error"), wxOK | wxICON_ERROR | wxCENTRE);
        error.ShowModal();
    }
}

// --- the item action ------------------------------------------------------------

wxString VellMoviesContentList::actionToString(YEX::ContentItemData::AccessType type) {
    switch (type) {
    case YEX::ContentItemData::ACCESS_PLAY:
        return _("Play");
    case YEX::ContentItemData::ACCESS_BURN:
        return _("Burn");
    case YEX::ContentItemData::ACCESS_EXPORT:
        return _("Export");
    case YEX::ContentItemData::ACCESS_COPY:
        return _("Copy");
    default:
        // A download has no word of its own.
        return _("Unknown");
    }
}

bool VellMoviesContentList::isNewActionAllowed(YEX::ContentItemData::AccessType type) {
    YEX::ContentItemData* active = m_itemAction.get();
    if (active == nullptr) {
        return true;
    }
    const YEX::ContentItemData::AccessType activeType = active->getAccessType();
    if (activeType == YEX::ContentItemData::ACCESS_BURN || activeType == YEX::ContentItemData::ACCESS_EXPORT) {
        wxMessageBox(wxString::Format(_("%s needs to be finished before starting %s."), actionToString(activeType),
                                      actionToString(type).Lower()),
                     _("Error"), wxOK | wxICON_WARNING, nullptr);
        return false;
    }
    if (activeType == YEX::ContentItemData::ACCESS_PLAY) {
        stopPlayback();
    }
    // A Download or Copy action is replaced: starting the new one cancels
    // and releases it, and its statuses still queued are dropped.
    return true;
}

void VellMoviesContentList::startItemAction(YEX::ContentItemData::AccessType type) {
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    if (item == nullptr || !isNewActionAllowed(type)) {
        return;
    }
    if (!m_actionBusyCursor) {
        wxBeginBusyCursor(wxHOURGLASS_CURSOR);
        m_actionBusyCursor = true;
    }
    Enable(false);
    m_infoBar->Dismiss();

    // A replaced action's display goes with it.
    m_preparingDataTimer.Stop();
    YEX::ContentItemData& action = m_itemAction.start(item, type);
    action.addAutoPauseStatus(YEX::ContentItemData::STATUS_TOO_SLOW);
    if (type == YEX::ContentItemData::ACCESS_PLAY && (item->getContentType() == YEX::ContentItem::CT_MOVIE ||
                                                      item->getContentType() == YEX::ContentItem::CT_DVD)) {
        // A movie's preparation is shown where it will play.
        if (preparePlaybackUI() && !item->isComplete()) {
            AddPrepareItemStatusCtrls(m_videoPanel, item);
        }
    }
    try {
        action.prepare();
    } catch (const Poco::Exception& e) {
        wxLogError("%s", wxStrFromStd(e.displayText()));
        stopPlayback();
        finishItemAction();
    }
}

void VellMoviesContentList::contentDataStatusChanged(unsigned serial, YEX::ContentItemData::Status status) {
    wxThreadEvent event(wxEVT_CONTENT_DATA_STATUS_CHANGED, wxID_ANY);
    event.SetInt(status);
    event.SetExtraLong(static_cast<long>(serial));
    AddPendingEvent(event);
}

void VellMoviesContentList::OnContentDataStatusChanged(wxThreadEvent& event) {
    // A status of an action that has ended or was replaced meanwhile.
    if (!m_itemAction.isCurrent(static_cast<unsigned>(event.GetExtraLong()))) {
        return;
    }
    YEX::ContentItemData& action = *m_itemAction.get();
    wxString message;
    switch (event.GetInt()) {
    case YEX::ContentItemData::STATUS_INIT_DOWNLOAD:
        message = _("Initializing download...");
        break;
    case YEX::ContentItemData::STATUS_PREPARING_DATA:
        message = _("Preparing data...");
        if (!action.getItem()->isComplete() && m_prepareGauge != nullptr) {
            m_preparingDataTimer.Start(250);
        }
        break;
    case YEX::ContentItemData::STATUS_READY: {
        m_preparingDataTimer.Stop();
        const YEX::ContentItemData::AccessType type = action.getAccessType();
        if (type == YEX::ContentItemData::ACCESS_PLAY) {
            // The resume prompt, the player layout, then the start.
            beginPlayback(PLAYBACK_ASK);
        } else if (type != YEX::ContentItemData::ACCESS_DOWNLOAD) {
            // The hand-over to the export comes with it; an action of
            // its own ends here, so that it blocks nothing.
            wxLogInfo("%s is not available in this version yet", actionToString(type));
            stopPlayback();
        }
        finishItemAction();
        break;
    }
    case YEX::ContentItemData::STATUS_FAILED: {
        message = wxString::FromUTF8(action.getErrorText());
        if (message.empty()) {
            message = _("Cannot access content");
        }
        stopPlayback();
        wxLogError("%s", message);
        finishItemAction();
        break;
    }
    case YEX::ContentItemData::STATUS_FAILED_DESCRIPTION:
        showNetworkError();
        break;
    case YEX::ContentItemData::STATUS_CANCELLED:
        stopPlayback();
        if (m_infoBarActionType == YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED && m_updateChecker) {
            m_updateChecker->Check(true, wxString());
            CallAfter(&VellMoviesContentList::ShowUpdateNotification);
        }
        finishItemAction();
        break;
    case YEX::ContentItemData::STATUS_TOO_SLOW:
        askSlowStream();
        break;
    default:
        break;
    }
    setStatusMessage(STATUS_ACTIVITY, message);
}

void VellMoviesContentList::showNetworkError() {
    wxString description = wxString::FromUTF8(m_itemAction.get()->getErrorText());
    if (!description.empty()) {
        description = wxString::Format(_("Description: %s"), description) + "\n\n";
    }
    const wxString text = wxString::Format(
        _("Network Error\n\n%sMake sure you are connected to the internet and retry."), description);
    if (m_actionBusyCursor) {
        wxEndBusyCursor();
        m_actionBusyCursor = false;
    }
    setStatusMessage(STATUS_ACTIVITY, wxString());
    wxMessageDialog dialog(this, text, _("Error"), wxOK | wxCANCEL | wxICON_ERROR);
    dialog.SetOKLabel(_("Retry"));
    const int answer = dialog.ShowModal();
    wxBeginBusyCursor(wxHOURGLASS_CURSOR);
    m_actionBusyCursor = true;
    // The action may have been ended while the dialog was shown.
    if (answer == wxID_OK && m_itemAction.get() != nullptr) {
        try {
            m_itemAction.get()->prepare();
            return;
        } catch (const Poco::Exception& e) {
            wxLogError("%s", wxStrFromStd(e.displayText()));
        }
    }
    stopPlayback();
    finishItemAction();
}

void VellMoviesContentList::askSlowStream() {
    if (m_actionBusyCursor) {
        wxEndBusyCursor();
        m_actionBusyCursor = false;
    }
    wxMessageDialog question(this,
                             _("Your internet connection speed seems to be too slow for streaming.\nIt is "
                               "recommended to complete the download before playing the content.\n\nDo you wish "
                               "to download now?"),
                             _("Warning"), wxYES_NO | wxCENTRE | wxICON_WARNING);
    const int answer = question.ShowModal();
    if (YEX::ContentItemData* action = m_itemAction.get()) {
        if (answer == wxID_YES) {
            // Ends with STATUS_CANCELLED; the download goes on in the engine.
            action->cancelPrepare();
        } else {
            action->resumePrepare();
        }
    }
    wxBeginBusyCursor(wxHOURGLASS_CURSOR);
    m_actionBusyCursor = true;
}

void VellMoviesContentList::finishItemAction() {
    if (m_actionBusyCursor) {
        wxEndBusyCursor();
        m_actionBusyCursor = false;
    }
    Enable(true);
    m_controlPanel->Refresh(true);
    m_controlPanel->Update();
}

namespace {

// One step of taking the player part down: a failure is logged and the
// next step runs, so that nothing is left half torn down.
template <class Step>
void teardownStep(const char* what, Step step) {
    try {
        step();
    } catch (const Poco::Exception& e) {
        wxLogError("%s: %s", what, wxStrFromStd(e.displayText()));
    } catch (const std::exception& e) {
        wxLogError("%s: %s", what, wxString::FromUTF8(e.what()));
    }
}

} // namespace

void VellMoviesContentList::removePrepareDisplay() {
    if (m_prepareSizer == nullptr) {
        return;
    }
    // Only the display's three items go from the panel's sizer (a spacer,
    // the display's row, a spacer); the windows of the row with them.
    wxWindow* panel = m_prepareGauge->GetParent();
    wxSizer* panelSizer = panel->GetSizer();
    m_prepareSizer->Clear(true);
    for (int i = 0; i < 3 && m_prepareFirstItem < panelSizer->GetItemCount(); ++i) {
        panelSizer->Remove(static_cast<int>(m_prepareFirstItem));
    }
    m_prepareSizer = nullptr;
    m_prepareGauge = nullptr;
    m_prepareStatusText = nullptr;
    panel->Layout();
}

void VellMoviesContentList::stopPlayback() {
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    wxLogDebug("stopPlayback");
    m_preparingDataTimer.Stop();
    removePrepareDisplay();
    m_separatorPanel->Show();

    YEX::ContentItemData* action = m_itemAction.get();
    if (item != nullptr && action != nullptr && action->getAccessType() == YEX::ContentItemData::ACCESS_PLAY &&
        item->getContentType() != YEX::ContentItem::CT_PACKAGE && item->getContentType() != YEX::ContentItem::CT_DVD &&
        item->getContentType() != YEX::ContentItem::CT_EPUB) {
        // Disc navigation and the document viewers keep their own places.
        teardownStep("Saving the resume position", [&] {
            // The slider runs in tenths of a second.
            const int position = m_positionSlider->GetValue() / 10;
            const int length = m_positionSlider->GetMax() / 10;
            YEX::Bookmark bookmark(position, 0);
            if (position >= length) {
                bookmark.position = -1; // played to the end
            } else if (item->getContentType() == YEX::ContentItem::CT_AUDIO_COLLECTION && position >= 0) {
                bookmark.chapter = m_currentChapter + 1;
            }
            item->setResumeBookmark(bookmark);
        });
    }
    m_contentItemsListBox->updateView();

    if (m_bufferingDownload != nullptr) {
        // The download subscribed to, even when the item has another by
        // now; one the engine has let go of took the subscription with it.
        YEX::Download* download = m_bufferingDownload;
        m_bufferingDownload = nullptr;
        teardownStep("Ending the buffering display", [&] {
            for (YEX::Download* listed : m_manager.getDownloadManager()->downloads()) {
                if (listed == download) {
                    download->waitProgress -= Poco::delegate(this, &VellMoviesContentList::onBufferingProgress);
                    break;
                }
            }
        });
    }
    m_subscribeBuffering = false;
    m_bufferingTimer.Stop();
    setStatusMessage(STATUS_CLEAR, wxString());

    m_navigation = nullptr;
    teardownStep("Resetting the menus", [&] {
        UpdateGoToMenu();
        UpdateLanguageTracks();
        enableMediaSeeking(false, false);
    });

    // Ending the action waits for its preparation thread.
    teardownStep("Ending the item action", [&] { m_itemAction.end(); });
    m_activeAccessType = 0;

    if (m_mediaCtrl != nullptr) {
        VPMediaCtrl* ctrl = m_mediaCtrl;
        teardownStep("Stopping the media control", [&] {
            // A muted control leaves the volume set before muting.
            const double volume = ctrl->GetVolume();
            if (volume > 0) {
                m_volume = volume;
            }
            ctrl->Stop();
            wxMediaEvent stopped;
            mediaCtrlStateChanged(stopped);
        });
        wxLogDebug("deleting mediaCtrl");
        m_mediaCtrl = nullptr;
        delete ctrl;
    }

    if (m_playbackParams) {
        if (m_playbackServer) {
            m_playbackServer->removeParams(m_playbackParams);
        }
        m_playbackParams = nullptr;
    }
    m_playbackURL.clear();
    UpdateTitle();
    m_coverImage = wxBitmap();

    m_contentListSplitter->Show();
    m_contentItemsListBox->SetFocus();
    m_bodySizer->Show(m_videoSizer, false);
    m_audioView->Hide();
    setContentDescription(wxString());

    resetTransportControls();
    m_contentItemsListBox->SetFocus();
    if (IsFullScreen()) {
        teardownStep("Leaving full screen", [&] {
            setFullScreenOSX(false);
            checkFullScreenControls();
        });
    }
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP);

    if (!m_destroying) {
        // The rating question waits until the stop has finished, and never
        // comes while the window goes.
        teardownStep("Asking for a rating", [&] {
            YEX::ContentItem* rated = m_manager.requestItemForFeedback();
            if (rated != nullptr) {
                const std::string contentId = rated->getContentId();
                CallAfter([contentId] {
                    // The rating dialog comes with the rate and share dialog.
                    wxLogInfo("Rating %s is not available in this version yet", wxStrFromStd(contentId));
                });
            }
        });
    }
    btn_play->SetBitmap(GetBitmapFromResource("btn_play", 0));

    if (m_playbackServer) {
        // Last, after the media control that read from it has gone.
        teardownStep("Stopping the playback server", [&] { m_playbackServer->stop(); });
        m_playbackServer.reset();
    }
}

void VellMoviesContentList::AddPrepareItemStatusCtrls(wxWindow* panel, const YEX::ContentItem* item) {
    wxStaticBitmap* cover = nullptr;
    if (YEX::WebCache* cache = m_manager.webCache()) {
        const std::vector<unsigned char> bytes =
            cache->getCacheEntry(item->getImageURL(YEX::ContentItem::IMAGE_ORIGINAL));
        if (!bytes.empty()) {
            const wxBitmap bitmap =
                wxGetBitmapFromMemory(bytes.data(), static_cast<int>(bytes.size()),
                                      ConvertDialogToPixels(wxSize(72, 0)).x, GetContentScaleFactor());
            if (bitmap.IsOk()) {
                cover = new wxStaticBitmap(panel, wxID_ANY, bitmap);
            }
        }
    }
    wxStaticText* status = new wxStaticText(panel, wxID_ANY, _("Preparing..."), wxDefaultPosition,
                                            wxSize(ConvertDialogToPixels(wxSize(100, 0)).x, -1),
                                            wxST_NO_AUTORESIZE);
    status->SetFont(status->GetFont().Scaled(1.2f));
    wxGauge* gauge = new wxGauge(panel, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize,
                                 wxGA_HORIZONTAL | wxGA_SMOOTH);
    gauge->Pulse();
    wxStaticText* title = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(item->getTitle()));
    title->SetFont(title->GetFont().Scaled(1.2f).Scaled(1.2f));

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    if (cover != nullptr) {
        row->Add(cover, 0, wxALL | wxALIGN_CENTER, 5);
    }
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    column->Add(title, 0, wxALL, 5);
    column->AddStretchSpacer(1);
    column->Add(gauge, 0, wxALL | wxEXPAND, 5);
    column->Add(status, 0, wxALL | wxEXPAND, 5);
    row->Add(column, 0, wxALL | wxEXPAND, 5);
    wxSizer* panelSizer = panel->GetSizer();
    m_prepareFirstItem = panelSizer->GetItemCount();
    panelSizer->AddStretchSpacer(1);
    panelSizer->Add(row, 0, wxALIGN_CENTER, 0);
    panelSizer->AddStretchSpacer(1);
    panel->Layout();

    m_prepareSizer = row;
    m_prepareStatusText = status;
    m_prepareGauge = gauge;
}

void VellMoviesContentList::OnPreparingDataProgressTimer(wxTimerEvent&) {
    YEX::ContentItemData* action = m_itemAction.get();
    if (action != nullptr && action->getItem()->getDownload() != nullptr && m_prepareGauge != nullptr) {
        const int progress = action->getProgress();
        if (progress != -1) {
            m_prepareGauge->SetValue(progress);
            return;
        }
        m_prepareGauge->Pulse();
    }
    m_preparingDataTimer.Stop();
}

// --- hiding, removing, deleting ---------------------------------------------

void VellMoviesContentList::itemDeleteAction(wxCommandEvent&) {
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    if (item == nullptr) {
        return;
    }
    if (item->getVisibility() == YEX::ContentItem::HIDDEN) {
        item->setVisibility(YEX::ContentItem::VISIBLE);
        return;
    }
    const ItemRemovalQuestion::Case removal =
        ItemRemovalQuestion::For(item->getStorageStatus(), item->isCloudAvailable());
    // Found again by id after the question: the engine may have dropped
    // the item meanwhile.
    const std::string contentId = item->getContentId();
    wxMessageDialog question(this, wxStrFromStd(item->getTitle()) + "\n\n" + wxGetTranslation(removal.question),
                             _("Warning"), wxYES_NO | wxNO_DEFAULT | wxCENTRE | wxICON_WARNING);
    question.SetYesNoLabels(wxGetTranslation(removal.yesLabel), wxMessageDialog::ButtonLabel(wxID_CANCEL));
    if (question.ShowModal() != wxID_YES) {
        return;
    }
    item = m_manager.findItemByID(contentId);
    if (item != nullptr) {
        item->remove(removal.hide);
    }
}

// --- info bar, download problems, update notices -----------------------------

void VellMoviesContentList::showInfoBarMessage(const YEX::UserAction& action) {
    // A notice passed over put no buttons on the bar: only those there go.
    for (int id : InfoBarNotice::ButtonsOf(m_infoBarActionType)) {
        if (m_infoBar->HasButtonId(id)) {
            m_infoBar->RemoveButton(id);
        }
    }
    m_infoBarActionType = action.type;
    if (action.type == YEX::UserAction::ACTION_SIGNIN_REQUIRED && m_activeAccessType != 0) {
        return;
    }
    const InfoBarNotice::Notice notice = InfoBarNotice::For(action.type);
    if (notice.message == nullptr) {
        return;
    }
    for (const InfoBarNotice::Button& button : notice.buttons) {
        m_infoBar->AddButton(button.id, wxGetTranslation(button.label));
    }
    if (action.type == YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED && m_updateChecker) {
        m_updateChecker->Check(true, wxString());
    }
    const wxString message = action.message.empty() ? wxGetTranslation(notice.message) : wxStrFromStd(action.message);
    m_infoBar->ShowMessage(message, notice.icon);
}

void VellMoviesContentList::OnInfoBarButtonClicked(wxCommandEvent& event) {
    if (event.GetId() == InfoBarNotice::ID_DISMISS) {
        event.Skip(); // the bar closes itself
        return;
    }
    wxCommandEvent* command = new wxCommandEvent(wxEVT_MENU, event.GetId());
    command->SetEventObject(this);
    QueueEvent(command);
}

void VellMoviesContentList::OnSoftwareUpdateClicked(wxCommandEvent&) { DoSoftwareUpdate(false); }

void VellMoviesContentList::DoSoftwareUpdate(bool force) {
    if (!m_updateChecker) {
        return;
    }
    if (force) {
        m_updateChecker->m_force = true;
    }
    if (!m_pendingContentDiscPath.empty()) {
        // The new version opens the same disc when it starts.
        m_updateChecker->m_relaunchArguments.Add(wxString::Format("-contentdisc:%s", m_pendingContentDiscPath));
    }
    m_updateChecker->Check(true, wxString());
    // The modal update flow comes with the full software update.
    wxLogInfo("Software update requested");
}

void VellMoviesContentList::ShowUpdateNotification() {
    m_infoBar->Dismiss();
    wxMessageDialog question(this, _("A newer player version is required to access online features"),
                             _("Information"), wxOK | wxCANCEL | wxICON_INFORMATION | wxCENTRE);
    question.SetOKLabel(_("Update"));
    if (question.ShowModal() == wxID_OK) {
        DoSoftwareUpdate(false);
    }
}

void VellMoviesContentList::OnContentItemChanged(ContentItemEvent& event) {
    const YEX::ContentItemChange& change = event.GetChange();
    if (change.item != nullptr && m_contentItemsListBox->GetOverlayWindow() == m_loadingPanel &&
        m_loadingPanel->IsShown()) {
        m_contentItemsListBox->SetOverlayWindow(nullptr);
        const wxString message = m_statusMessage;
        m_statusMessage.clear();
        setStatusMessage(STATUS_SYNC, message);
    }
    if (change.type != YEX::ContentItemChange::CHANGE_DOWNLOAD_PROGRESS) {
        if (change.item != nullptr && change.item == m_contentItemsListBox->getSelectedItem()) {
            UpdateItemCommands();
        }
        if (change.type == YEX::ContentItemChange::CHANGE_DOWNLOAD_PROBLEM && !event.GetContentId().empty()) {
            // Playback, which would be stopped for its own item, comes on
            // its own; while one runs, a problem elsewhere is not shown.
            if (m_activeAccessType != 2) {
                if (!IsActive()) {
                    RequestUserAttention(wxUSER_ATTENTION_INFO);
                }
                const wxString text =
                    wxString::Format(_("Problem while downloading %s:\n%s\n\n"), wxStrFromStd(event.GetTitle()),
                                     wxStrFromStd(change.text));
                wxMessageDialog question(
                    this,
                    wxString::Format(_("Network Error\n\n%sMake sure you are connected to the internet and retry."),
                                     text),
                    _("Error"), wxOK | wxCANCEL | wxICON_EXCLAMATION);
                question.SetOKLabel(_("Retry"));
                if (question.ShowModal() == wxID_OK) {
                    // The item named in the question, found again by its
                    // id and selected, not whatever is selected now.
                    YEX::ContentItem* item = m_manager.findItemByID(event.GetContentId());
                    if (item != nullptr) {
                        setSelectedItem(item);
                        startItemDownload(item);
                        UpdateItemCommands();
                    }
                }
            }
        }
        if (change.type == YEX::ContentItemChange::CHANGE_ALL) {
            // The recommendations panel and the news come with their own
            // windows.
            YEX::BlogPostList* posts = m_manager.getBlogPosts();
            if (posts != nullptr && posts->newCount() > 0) {
                wxLogDebug("New blog posts: %d", posts->newCount());
            }
        }
    }
    event.Skip();
}

void VellMoviesContentList::DownloadStatus(ContentDownloadEvent& event) {
    if (event.IsActive()) {
        m_taskbar->SetProgressState(TaskbarHelperBase::PROGRESS_NORMAL);
        m_taskbar->SetProgressValue(event.GetProgress(), 100);
        PowerHelper::Update(PowerHelper::POWER_PREVENT_SYSTEM_SLEEP);
    } else {
        m_taskbar->SetProgressState(TaskbarHelperBase::PROGRESS_NONE);
        PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP);
    }
    event.Skip();
}
