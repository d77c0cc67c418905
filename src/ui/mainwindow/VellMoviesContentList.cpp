#include "ui/mainwindow/VellMoviesContentList.h"

#include "ui/common/ApplicationInfo.h"
#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/common/SysInfoReportGenerator.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/mainwindow/ContentCategoryViewModel.h"
#include "ui/mainwindow/ContentListTitle.h"

#include "softwareupdate/SUUpdateChecker.h"

#include "net/DownloadManager.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>

#include <wx/app.h>
#include <wx/config.h>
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
      m_taskFinishedObserver(*this, &VellMoviesContentList::ContentTaskFinished),
      m_taskStartedObserver(*this, &VellMoviesContentList::ContentTaskStarted) {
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
    m_categoryDataView->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                             &VellMoviesContentList::OnCategoryDataViewCtrlSelectionChanged, this);

    m_categoryPanel->SetMinClientSize(wxSize(ConvertDialogToPixels(wxSize(100, 0)).x, -1));
    m_contentPanel->SetMinClientSize(wxSize(ConvertDialogToPixels(wxSize(200, 0)).x, -1));
    // The layout connected it with Connect, so it goes the same way.
    m_contentItemSplitter->Disconnect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_contentItemSplitterOnIdle),
                                      nullptr, this);
    m_titleText->SetFont(m_titleText->GetFont().Scaled(1.2f));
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
    m_windowState.reset(new WindowStateWatcher(*this, [this](bool fullScreen) { m_fullScreen = fullScreen; }));
    UpdateCategories();
    m_contentListSplitter->SetSashPosition(ConvertDialogToPixels(wxSize(100, 0)).x);
    m_contentItemSplitter->SetSashPosition(m_contentItemSplitter->GetSize().x -
                                           ConvertDialogToPixels(wxSize(120, 0)).x);
}

VellMoviesContentList::~VellMoviesContentList() {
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
    Layout();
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
    // The sign-in and registration dialogs and the info bar come with their
    // own windows; until then the notice goes to the log.
    if (m_discMode && (action.type == YEX::UserAction::ACTION_SIGNIN_REQUIRED ||
                       action.type == YEX::UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED)) {
        return;
    }
    wxLogInfo("User action %d: %s", static_cast<int>(action.type), wxString::FromUTF8(action.message));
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
    // The notices of the update checker come with the info bar.
    wxLogDebug("Software update: %s", m_updateChecker->GetStatusDescription());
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

void VellMoviesContentList::muteAction(wxCommandEvent&) {
    // Muting keeps the volume; switching the sound on shows it again.
    m_muted = !m_muted;
    m_playMenu->Check(ID_MUTE, m_muted);
    if (!m_muted) {
        m_volumeSlider->SetValue(static_cast<int>(m_volume * 100));
    }
}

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
