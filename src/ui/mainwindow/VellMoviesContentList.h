// The one main window: the library by category in the owner-drawn item
// list, the search box and the filter choice, the status messages, the
// window title, the one-time readiness step, the engine's notifications
// carried onto the user-interface thread, and closing with the settings it
// saves. Built on the generated layout ContentList.
//
// The engine's callbacks run on engine threads and only queue events to the
// window; every handler runs on the user-interface thread.
#pragma once

#include "ui/layouts/VellMoviesFrames.h"
#include "ui/mainwindow/ActiveItemAction.h"
#include "ui/mainwindow/BufferingHold.h"
#include "ui/mainwindow/ContentListEvents.h"
#include "ui/mainwindow/PositionSliderDrag.h"
#include "ui/mainwindow/WindowCommands.h"
#include "ui/mainwindow/WindowStateWatcher.h"

#include "library/ContentManager.h"
#include "library/UserAction.h"
#include "library/item/ContentItemData.h"

#include <Poco/AutoPtr.h>
#include <Poco/NObserver.h>
#include <Poco/SharedPtr.h>
#include <Poco/TaskNotification.h>

#include <wx/animate.h>
#include <wx/mediactrl.h>
#include <wx/taskbar.h>
#include <wx/timer.h>
#include <wx/webview.h>
#include <wx/weakref.h>

#include <memory>

class ContentDownloadEvent;
class ContentItemsListBox;
class VPMediaCtrl;
class wxMediaCtrlNavigation;
class LoadingPanel;
class RecommendationsStrip;
class SUUpdateChecker;
class TaskbarHelperBase;
class wxActivateEvent;
class wxGauge;

namespace YEX {
class Download;
class PlaybackHTTPServer;
class PlaybackHTTPServerParams;
} // namespace YEX

class VellMoviesContentList : public ContentList {
public:
    enum StatusMessageType {
        STATUS_CLEAR = 0,
        STATUS_BUSY = 1,     // the busy overlay, only while the library is empty
        STATUS_SYNC = 2,     // the status strip with the sync animation
        STATUS_ACTIVITY = 3, // the status strip with the activity animation
    };

    VellMoviesContentList(wxWindow* parent, YEX::ContentManager& manager);
    // Starts in the background what the first Play of a run would otherwise
    // wait for: the media framework's set-up and a web process for a
    // book's reader. The application calls it as soon as it knows it will
    // run, ahead of the window; the window's construction calls it as well
    // (a call while a spare process waits starts nothing more).
    static void WarmUpEngines();
    ~VellMoviesContentList() override;
    bool Destroy() override;

    bool IsFullScreen() const override;

    void UpdateTitle();
    void ContentManagerReady();
    void UpdateCategories();
    void setStatusMessage(StatusMessageType type, const wxString& text);
    void setSelectedItem(YEX::ContentItem* item);
    void makeWindowVisible();

    // The detail pane and the command links of the selected item.
    void UpdateItemDetailPanel();
    // The description's web view, made when the first description shows;
    // null when the web engine is missing.
    wxWebView* DescriptionView();
    void UpdateItemCommands();
    void UpdateContentCommands();
    void updateToolbar();
    // The info bar's notice for a user action of the engine.
    void showInfoBarMessage(const YEX::UserAction& action);
    // The notice of an engine's user action type or of InfoBarNotice's
    // own; an empty text takes the notice's message.
    void showInfoBarNotice(int type, const std::string& text);
    void DoSoftwareUpdate(bool force);
    void ShowUpdateNotification();

    // The item action: one access to the selected item prepared on its own
    // thread, followed here until it is ready and handed on.
    void startItemAction(YEX::ContentItemData::AccessType type);
    // Whether an action of the type may start now: refused while a burn or
    // an export runs (with a message), a playback is stopped first. The
    // content disc asks with 0.
    bool isNewActionAllowed(YEX::ContentItemData::AccessType type);
    static wxString actionToString(YEX::ContentItemData::AccessType type);
    // The cover, title, gauge and status text of a preparation, added to a
    // panel that has a sizer.
    void AddPrepareItemStatusCtrls(wxWindow* panel, const YEX::ContentItem* item);
    // Ends the item action and takes the player part down: the resume
    // bookmark saved, the item withdrawn from the playback server, the
    // media control and the server deleted, the library shown again.
    void stopPlayback();

    // The document frame of an HTML/PDF package or an EPUB book, shown in
    // place of the window while it is open.
    void PrepareBrowserFrame();
    void PresentBrowserFrame();
    void browserFrameClosed(wxCloseEvent& event);
    wxFrame* GetBrowserFrame() const { return m_browserFrame; }
    // Hands the prepared item to its document frame and presents it.
    void startDocumentPresentation(YEX::ContentItem& item);
    // Destroys the open document frame and shows the window again.
    void closeBrowserFrame();

    // Starting playback of the selected item once its Play action is ready.
    void initPlaybackServer();
    bool preparePlaybackUI();
    bool showResumePrompt();
    void startItemPlayback();
    // The transport bar's time format: 0:59, 1:01, 1:02:05.
    static wxString secondsToTime(int seconds);
    // Stores the chapter and loads the playback URL at it.
    void setCurrentChapter(int chapter);
    // The media control's back end is made from this class name
    // ("wxVellMediaBackend" unless a test names another).
    void SetMediaBackendName(const wxString& name) { m_mediaBackendName = name; }
    VPMediaCtrl* GetMediaCtrl() const { return m_mediaCtrl; }
    YEX::PlaybackHTTPServer* GetPlaybackServer() const { return m_playbackServer.get(); }
    const wxString& GetPlaybackURL() const { return m_playbackURL; }
    int GetCurrentChapter() const { return m_currentChapter; }
    // The position slider, in tenths of a second.
    wxCustomSlider* GetPositionSlider() const { return m_positionSlider; }

    // The transport bar.
    void enableMediaSeeking(bool enable, bool keepPosition);
    void UpdatePlaybackModeUI();
    void setContentDescription(const wxString& text);
    // The transport bar's parts, read by tests.
    wxCustomSlider* GetVolumeSlider() const { return m_volumeSlider; }
    wxStaticText* GetTimeLabel() const { return m_positionText; }
    wxFlatButton* GetPlayPauseButton() const { return btn_play; }
    wxFlatButton* GetSoundButton() const { return btn_sound; }
    wxPanel* GetTransportPanel() const { return m_controlPanel; }
    wxPanel* GetSeparatorPanel() const { return m_separatorPanel; }
    bool IsMuted() const { return m_muted; }
    wxTimer& GetPlaybackTimer() { return m_playbackTimer; }
    wxTimer& GetBufferingTimer() { return m_bufferingTimer; }
    wxTimer& GetFullScreenCtrlTimer() { return m_fullScreenCtrlTimer; }

    // The chapter, title and track menus.
    void UpdateGoToMenu();
    void UpdateLanguageTracks();
    // The navigation interface of the loaded media, or null; the media
    // control announces it, tests set it.
    void SetNavigation(wxMediaCtrlNavigation* navigation);

    // Full screen.
    void checkFullScreenControls();
    void setFullScreenOSX(bool fullScreen);
    void setFullScreen(bool fullScreen);
    wxWindow* GetFullScreenCtrl() const;
    bool isPlaybackActive() const;
    YEX::ContentItemData* GetItemAction() const { return m_itemAction.get(); }
    wxGauge* GetPrepareGauge() const { return m_prepareGauge; }
    wxStaticText* GetPrepareStatusText() const { return m_prepareStatusText; }
    wxTimer& GetPreparingDataTimer() { return m_preparingDataTimer; }

    // Requests from the application; parked until the engine is ready.
    void setContentDiscPath(const wxString& path);
    void localFileAction(const wxString& action, const wxString& file);
    // Queues the item action of the word ("play", "export", "burn",
    // "download", any case; any other word plays) for the item.
    void localFileAction(const wxString& action, const YEX::ContentItem* item);
    static YEX::ContentItemData::AccessType stringToAction(const wxString& action);
    // Files dropped on the window: those the engine takes join the import
    // list and an import is queued; false when none was taken.
    bool takeDroppedFiles(const wxArrayString& files);
    const wxArrayString& GetImportList() const { return m_importList; }

    // Save As of a complete item, and the export of the prepared item of
    // the item action (device: to a phone or tablet), queued or at once.
    void SaveItemAs(YEX::ContentItem* item);
    void startItemExportAsync(bool device);
    void startItemExport(bool device);

    // Read by tests and by other parts of the window.
    ContentItemsListBox* GetItemList() const { return m_contentItemsListBox; }
    // The strip of recommended titles below the item list.
    RecommendationsStrip* GetRecommendations() const { return m_recommendations.get(); }
    wxPanel* GetRecommendationsPanel() const { return m_recommendationsPanel; }
    // Rebuilds the strip; on every change of the whole library.
    void UpdateRecommendationsPanel();
    wxSearchCtrl* GetSearchCtrl() const { return m_searchCtrl; }
    wxChoice* GetFilterChoice() const { return m_filterChoice; }
    wxDataViewCtrl* GetCategoryTree() const { return m_categoryDataView; }
    LoadingPanel* GetLoadingPanel() const { return m_loadingPanel; }
    wxStaticText* GetStatusText() const { return m_statusText; }
    wxAnimationCtrl* GetStatusAnimation() const { return m_statusAnimation; }
    wxTimer& GetSearchTimer() { return m_searchTimer; }
    const wxString& GetStatusMessage() const { return m_statusMessage; }
    // What the caption shows of the playing item when no message covers it.
    const wxString& GetContentDescription() const { return m_contentDescription; }
    bool IsWaitingForEngine() const { return m_waitingForEngine; }
    double GetVolume() const { return m_volume; }
    void SetVolume(double volume) { m_volume = volume; }
    const wxString& GetPendingContentDiscPath() const { return m_pendingContentDiscPath; }
    bool IsContentDiscPending() const { return m_contentDiscPending; }
    // How many times the readiness step ran (once at most).
    int GetReadinessCount() const { return m_readinessCount; }
    wxInfoBar* GetInfoBar() const { return m_infoBar; }
    int GetInfoBarActionType() const { return m_infoBarActionType; }
    wxPanel* GetDetailPanel() const { return m_detailPanel; }
    wxStaticText* GetTitleText() const { return m_titleText; }
    wxStaticText* GetTypeLabel() const { return m_contentText; }
    wxStaticBitmap* GetCoverBitmap() const { return m_coverBitmap; }
    wxFlexGridSizer* GetPropertySizer() const { return m_propertySizer; }
    wxBoxSizer* GetActionSizer() const { return m_actionSizer; }
    wxStaticText* GetDescriptionLabel() const { return m_descriptionLabel; }
    // Null until an item's description has been shown.
    wxWebView* GetDescriptionView() const { return m_descriptionWebView; }
    wxWindow* GetPlayButton() const;
    SUUpdateChecker* GetUpdateChecker() const { return m_updateChecker.get(); }
    // The window's own commands and what they run: the dialogs set their
    // handlers here, then the command is enabled by the window's state.
    WindowCommands& GetCommands() { return m_commands; }
    wxPanel* GetVideoPanel() const { return m_videoPanel; }
    // The disc mode: the window shows an inserted content disc.
    bool IsDiscMode() const { return m_discMode; }
    bool IsHiddenApplication() const { return m_hiddenApplication; }
    const wxArrayString& GetDigitalCopyFiles() const { return m_digitalCopyFiles; }
    void SetInstallRequired(bool required) { m_installRequired = required; }
    void SetDiscMode(bool discMode) { m_discMode = discMode; }

protected:
    void frameActivate(wxActivateEvent& event) override;
    void OnClose(wxCloseEvent& event) override;
    void frameSizeChanged(wxSizeEvent& event) override;
    void exitAction(wxCommandEvent& event) override;
    void muteAction(wxCommandEvent& event) override;
    void OnCategoryDataViewSizeChanged(wxSizeEvent& event) override;
    void OnFilterChoiceSelected(wxCommandEvent& event) override;
    void contentListAction(wxMouseEvent& event) override;
    void itemPlayAction(wxCommandEvent& event) override;
    void itemStopAction(wxCommandEvent& event) override;
    void skipPrevAction(wxCommandEvent& event) override;
    void skipNextAction(wxCommandEvent& event) override;
    void mediaMenuAction(wxCommandEvent& event) override;
    void mediaRepeatAction(wxCommandEvent& event) override;
    void mediaShuffleAction(wxCommandEvent& event) override;
    void fullscreenAction(wxCommandEvent& event) override;
    void metaDataPanelPaint(wxPaintEvent& event) override;
    void chapterKeyDown(wxKeyEvent& event) override;
    void chapterSelectDblClick(wxMouseEvent& event) override;
    // The window's own commands, each through its handler in m_commands.
    void OnSignInClicked(wxCommandEvent& event) override;
    void OnRedeemCodeClicked(wxCommandEvent& event) override;
    void OnViewRefreshClicked(wxCommandEvent& event) override;
    void shopAction(wxCommandEvent& event) override;
    void OnNewsClicked(wxCommandEvent& event) override;
    void settingsAction(wxCommandEvent& event) override;
    void supportReportAction(wxCommandEvent& event) override;
    void aboutAction(wxCommandEvent& event) override;
    void OnShopLinkClicked(wxHyperlinkEvent& event) override;
    void OnRecommendationsCloseClicked(wxCommandEvent& event);

private:
    // The handlers of the commands that have one so far; the others stay
    // disabled.
    void installCommandHandlers();
    // The recommendations strip and its header's close button.
    void installRecommendationsPanel();
    void runWindowCommand(wxCommandEvent& event);

    // Engine callbacks, on the raising thread: they only queue.
    void ContentManagerStatusChanged(const void* sender, const YEX::ContentManager::Status& status);
    void ContentManagerCloudStatusChanged(const void* sender, const YEX::ContentManager::CloudStatus& status);
    void ContentManagerUserActionRequired(const void* sender, const YEX::UserAction& action);
    void ContentManagerCategoriesUpdated(const void* sender, const bool& hasCategories);
    void ContentTaskFinished(const Poco::AutoPtr<Poco::TaskFinishedNotification>& notification);
    void ContentTaskStarted(const Poco::AutoPtr<Poco::TaskStartedNotification>& notification);

    // Their handlers on the user-interface thread.
    void OnContentManagerStatusChanged(wxThreadEvent& event);
    void OnContentManagerCloudStatusChanged(wxThreadEvent& event);
    void OnContentManagerUserActionRequired(wxThreadEvent& event);
    void OnContentManagerCategoriesUpdated(wxThreadEvent& event);
    void OnContentTaskFinished(wxThreadEvent& event);
    void OnContentTaskStarted(wxThreadEvent& event);
    void OnContentPath(wxCommandEvent& event);
    void OnStartItemAction(ContentItemEvent& event);

    void OnSearchCtrlText(wxCommandEvent& event);
    void OnSearchCtrlCancel(wxCommandEvent& event);
    void OnSearchCtrlFind(wxCommandEvent& event);
    void OnSearchCtrlKeyDown(wxKeyEvent& event);
    void searchTimerNotify(wxTimerEvent& event);
    void contentListKeyDown(wxKeyEvent& event);
    void OnContentItemSelected(ContentItemEvent& event);
    void OnCategoryDataViewCtrlSelectionChanged(wxDataViewEvent& event);
    void OnSoftwareUpdateStatusChanged(wxCommandEvent& event);
    void OnSoftwareUpdateClicked(wxCommandEvent& event);
    void OnInfoBarButtonClicked(wxCommandEvent& event);
    void OnContentItemChanged(ContentItemEvent& event);
    void DownloadStatus(ContentDownloadEvent& event);
    void OnItemDescWebNavigating(wxWebViewEvent& event);
    void OnItemDescWebNewWindow(wxWebViewEvent& event);
    void OnItemActionHyperlink(wxHyperlinkEvent& event);

    // The item action's statuses: queued on the preparation thread with the
    // action's serial, applied on the user-interface thread while that
    // action is still the active one.
    void contentDataStatusChanged(unsigned serial, YEX::ContentItemData::Status status);
    void OnContentDataStatusChanged(wxThreadEvent& event);
    void OnPreparingDataProgressTimer(wxTimerEvent& event);
    void showNetworkError();
    void askSlowStream();
    // A terminal status: the window usable again.
    void finishItemAction();
    // Gives the keyboard focus back once the window is enabled again.
    void restoreFocusAfterAction();
    // The file actions' events and the drop target (from the constructor).
    void bindFileActions();
    void OnStartItemExport(ContentItemEvent& event);
    void OnExportFinished(wxThreadEvent& event);
    void OnImportToLibrary(wxCommandEvent& event);
    // The digital copy of the content disc's files into the content folder.
    void startDigitalCopyImport();

    // The item commands.
    void itemBurnAction(wxCommandEvent& event);
    void itemDeleteAction(wxCommandEvent& event);
    void itemSuspendAction(wxCommandEvent& event);
    void itemTransferAction(wxCommandEvent& event);
    void itemExportAction(wxCommandEvent& event);
    void itemFeedbackAction(wxCommandEvent& event);
    // Starts or resumes the download of the item; a failing start is shown.
    void startItemDownload(YEX::ContentItem* item);

    void AddItemProperty(const wxString& label, const wxString& value);
    void AddItemAction(int id, const wxString& label, bool primary);

    // The player part in its stopped state: the library in place of the
    // video and audio views.
    void showLibraryView();

    // Starting and stopping playback.
    void OnResumeButtonClicked(wxCommandEvent& event);
    enum PlaybackStart {
        PLAYBACK_ASK,      // the resume prompt first, when there is a place to resume
        PLAYBACK_AS_SAVED, // at the saved bookmark
        PLAYBACK_RESTART,  // the bookmark cleared first
    };
    // Hands the ready Play action to playback; a failing start is logged
    // and stops.
    void beginPlayback(PlaybackStart start);
    void prepareAudioView(YEX::ContentItem& item);
    // Empties the video panel, the preparation display with it.
    void clearVideoPanel();
    // The preparation display taken off the panel it was added to.
    void removePrepareDisplay();
    // The transport bar without a playback: no position row, the buttons
    // and menu items of a playing item disabled or hidden.
    void resetTransportControls();

    // The media control's events and the transport bar.
    void mediaCtrlStateChanged(wxMediaEvent& event);
    void mediaCtrlLoaded(wxMediaEvent& event);
    void mediaCtrlFinished(wxMediaEvent& event);
    void mediaCtrlStop(wxMediaEvent& event);
    // The player could not play the loaded item; the string is its reason.
    void mediaCtrlLoadFailed(wxCommandEvent& event);
    void mediaCtrlDomainChange(wxCommandEvent& event);
    void mediaCtrlTitleChange(wxCommandEvent& event);
    void mediaCtrlNavigationAvailable(wxCommandEvent& event);
    void mediaCtrlAudioStreamChanged(wxCommandEvent& event);
    void PlaybackBufferingProgress(wxCommandEvent& event);
    void mediaCtrlContextMenu(wxContextMenuEvent& event);
    void onBufferingProgress(const int& percent);
    void BufferingProgress(wxCommandEvent& event);
    void bufferingDisplayTimerNotify(wxTimerEvent& event);
    void playbackUpdateTimerNotify(wxTimerEvent& event);
    void timeSliderThumbTrack(wxScrollEvent& event);
    void timeSliderThumbRelease(wxScrollEvent& event);
    void volumeSliderThumbRelease(wxScrollEvent& event);
    void OnCharHook(wxKeyEvent& event);
    // The transport bar's timers, sliders and keys, bound at construction.
    void bindTransportHandlers();
    // The saved position of the playing item, once playback runs; the
    // second sought to, or -1 when none was.
    int applyResumePosition();
    // The item of the Play action, which is the one playing: the library's
    // selection may have moved meanwhile. Null without a Play action.
    YEX::ContentItem* playbackItem() const;
    void showBuffering();

    // The chapter, title and track menus.
    void mediaCtrlChapterStart(wxCommandEvent& event);
    void OnGoTo(wxCommandEvent& event);
    void SelectAudioLanguageAction(wxCommandEvent& event);
    void SelectSubtitleLanguageAction(wxCommandEvent& event);

    // Full screen.
    void fullscreenMotion(wxEvent& event);
    void fullscreenCtrlTimerNotify(wxTimerEvent& event);
    // The window manager's report that the window entered or left full screen.
    void onFullScreenChanged(bool fullScreen);
    void showTransportBar(bool show);
    // The video view's motion handler unbound, its timer stopped, its pointer back.
    void releaseFullScreenView();

    YEX::ContentManager& m_manager;
    std::unique_ptr<SUUpdateChecker> m_updateChecker;
    WindowCommands m_commands;
    std::unique_ptr<RecommendationsStrip> m_recommendations;
    std::unique_ptr<WindowStateWatcher> m_windowState;
    std::unique_ptr<TaskbarHelperBase> m_taskbar;
    LoadingPanel* m_loadingPanel = nullptr;
    wxAnimation m_syncAnimation;
    wxAnimation m_activityAnimation;
    wxTimer m_searchTimer;
    wxString m_statusMessage;
    wxString m_contentDescription;
    wxString m_pendingContentDiscPath;
    bool m_contentDiscPending = false;
    wxString m_pendingFileAction;
    wxString m_pendingFilePath;
    bool m_waitingForEngine = true;
    bool m_muted = true;
    bool m_fullScreen = false;
    bool m_discMode = false;
    double m_volume = 1.0;
    int m_readinessCount = 0;
    // The user-action type of the notice last given to the info bar.
    int m_infoBarActionType = 0;
    // The access type of the running item action (0 none, 1 download,
    // 2 play); playback sets it.
    int m_activeAccessType = 0;
    ActiveItemAction m_itemAction;
    // The preparation display; owned by the toolkit, null when absent.
    wxStaticText* m_prepareStatusText = nullptr;
    wxGauge* m_prepareGauge = nullptr;
    wxSizer* m_prepareSizer = nullptr;  // the display's row
    size_t m_prepareFirstItem = 0;      // its first item in the panel's sizer
    wxTimer m_preparingDataTimer;

    // State of starting and stopping playback.
    std::unique_ptr<YEX::PlaybackHTTPServer> m_playbackServer; // only while an item plays
    Poco::SharedPtr<YEX::PlaybackHTTPServerParams> m_playbackParams; // published on it
    wxString m_playbackURL;
    wxString m_mediaBackendName = "wxVellMediaBackend";
    VPMediaCtrl* m_mediaCtrl = nullptr; // owned by the window; deleted by stopPlayback
    // The open document frame (a top-level window of the toolkit's); null
    // when none. A stop destroys it, a close by the user forgets it.
    wxFrame* m_browserFrame = nullptr;
    // The built-in viewer published beside the item; removed with it.
    Poco::SharedPtr<YEX::PlaybackHTTPServerParams> m_viewerParams;
    // The download whose waits the buffering display was subscribed to:
    // the one unsubscribed again, whatever the item's download is by then.
    YEX::Download* m_bufferingDownload = nullptr;
    bool m_subscribeBuffering = false;
    // The media length in tenths of a second (-1 unknown), the disc menu
    // shown, the saved position applied to this playback, the Go To menu
    // to rebuild at the first title change; read by the transport bar and
    // the chapter menus too.
    int m_mediaLength = -1;
    bool m_menuActive = false;
    bool m_resumeApplied = false;
    // The player has played the item of this action: only then does a stop
    // store where it got to.
    bool m_playbackStarted = false;
    // The item played to its end (a stop then stores it as finished).
    bool m_mediaEnded = false;
    bool m_rebuildGoToMenu = false;
    // The 0-based chapter of the audio collection playing.
    int m_currentChapter = 0;
    wxMediaCtrlNavigation* m_navigation = nullptr; // the loaded media's, not owned
    // Keeps "Buffering..." up for a second after the data came.
    wxTimer m_bufferingTimer;
    wxBitmap m_coverImage;
    wxBitmap m_blurredCoverImage;
    // The window is being destroyed: stopPlayback opens no dialog then.
    bool m_destroying = false;

    // State of the transport bar.
    int m_currentTitle = 0;  // the disc title playing
    wxTimer m_playbackTimer; // the position display, owned by the window
    // When the buffering message shows and goes.
    BufferingHold m_bufferingHold;
    PositionSliderDrag m_positionDrag;

    // State of the chapter, title and track menus.

    // State of full screen.
    bool m_firstMotion = false; // the next motion over the video is the window system's own
    wxTimer m_fullScreenCtrlTimer; // hides the transport bar after the last motion
    // The video view whose motion is followed; it goes with its media control.
    wxWeakRef<wxWindow> m_fullScreenView;

    bool m_actionBusyCursor = false;
    // The control that had the keyboard focus when an action disabled the
    // window.
    wxWeakRef<wxWindow> m_focusBeforeAction;
    wxArrayString m_digitalCopyFiles;
    wxArrayString m_importList; // dropped files waiting for their import
    // A content disc asked to keep the application hidden: item actions do
    // not bring the window to the front.
    bool m_hiddenApplication = false;
    // The application runs from where it was started and must be installed
    // first (by the software update) before a disc's digital copy.
    bool m_installRequired = false;
    std::unique_ptr<wxTaskBarIcon> m_dockIcon; // a content disc's icon
    bool m_importAfterUpdate = false;
    Poco::NObserver<VellMoviesContentList, Poco::TaskFinishedNotification> m_taskFinishedObserver;
    Poco::NObserver<VellMoviesContentList, Poco::TaskStartedNotification> m_taskStartedObserver;
};
