// The main window's layout: the library list with its detail, player and
// audio parts and its menus, and the panels shown in place of the list.
#include "ui/layouts/VellMoviesFrames.h"

#include "ui/layouts/LayoutBuilders.h"
#include "ui/common/ResourceImages.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/controls/wxFlatButton.h"

using namespace layout_builders;

// ---------------------------------------------------------------------------
// ContentList

ContentList::ContentList(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style) {
    Create(parent, id, title, pos, size, style);
    // The window cannot be made smaller than 600 by 400; the default second size sets no upper
    // limit.
    SetSizeHints(wxSize(600, 400), wxDefaultSize);
    // The menu bar attaches to a created frame, so this has to come after Create. It also takes
    // its height from the client area before the layout at the end is worked out.
    BuildMenus();

    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    // First in the vertical sizer, so messages appear above everything else. A wxInfoBar starts
    // hidden and takes no height until a message is shown.
    m_infoBar = new wxInfoBar(this);
    // Without an effect the bar appears and goes at once, with no sliding.
    m_infoBar->SetShowHideEffects(wxSHOW_EFFECT_NONE, wxSHOW_EFFECT_NONE);
    m_infoBar->SetEffectDuration(500);
    m_mainSizer->Add(m_infoBar, 0, wxEXPAND, 5);

    // Holds three views side by side: the list splitter, the video area and the audio view, each
    // with proportion 1. A view shown alone gets the full width, while views shown together share
    // it. Nothing here hides any of them, so switching views means hiding the others and laying
    // out again.
    m_bodySizer = new wxBoxSizer(wxHORIZONTAL);
    m_contentListSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                 wxSP_LIVE_UPDATE | wxSP_NO_XP_THEME | wxBORDER_NONE);
    // A one-time connection: the handler sets the sash and then disconnects itself. The splitter
    // has no final size yet at this point, so the position given to SplitVertically below may not
    // hold.
    m_contentListSplitter->Connect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_contentListSplitterOnIdle), nullptr,
                                   this);
    // A minimum above zero also stops the user from dragging a pane shut, which would unsplit the
    // window.
    m_contentListSplitter->SetMinimumPaneSize(50);
    m_contentListSplitter->SetForegroundColour(System(wxSYS_COLOUR_WINDOW));
    m_contentListSplitter->SetBackgroundColour(System(wxSYS_COLOUR_BTNSHADOW));

    // The category side.
    m_categoryPanel = new wxPanel(m_contentListSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_categoryPanel->SetBackgroundColour(WHITE);
    wxBoxSizer* categorySizer = new wxBoxSizer(wxVERTICAL);
    // wxTE_PROCESS_ENTER makes the control report the Enter key as an event, so a search can start
    // on it.
    m_searchCtrl = new wxSearchCtrl(m_categoryPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_PROCESS_ENTER);
    m_searchCtrl->ShowCancelButton(false);
    categorySizer->Add(m_searchCtrl, 0, wxEXPAND | wxALL, 3);
    // Created without columns or a model; it shows nothing until both are supplied. The style
    // leaves out the header row.
    m_categoryDataView = new wxDataViewCtrl(m_categoryPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                            wxDV_NO_HEADER | wxBORDER_NONE);
    m_categoryDataView->SetMinSize(wxSize(180, -1));
    categorySizer->Add(m_categoryDataView, 1, wxEXPAND | wxALL, 2);
    // The labels are translated, so code should tell the choices apart by index: 0 is active
    // content, 1 is on this computer and 2 is all content. Changing the order changes what each
    // index means to the selection handler.
    wxString filterChoices[] = {_("Active Content"), _("On this computer"), _("All Content")};
    m_filterChoice = new wxChoice(m_categoryPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  WXSIZEOF(filterChoices), filterChoices, 0);
    // Setting the selection from code sends no event, so the choice handler does not run for this
    // initial value.
    m_filterChoice->SetSelection(0);
    categorySizer->Add(m_filterChoice, 0, wxEXPAND | wxALL, 3);
    SetPanelSizer(m_categoryPanel, categorySizer);

    // The item side: list and details.
    m_contentPanel = new wxPanel(m_contentListSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_contentPanel->SetBackgroundColour(WHITE);
    wxBoxSizer* contentSizer = new wxBoxSizer(wxHORIZONTAL);
    m_contentItemSplitter = new wxSplitterWindow(m_contentPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                 wxSP_LIVE_UPDATE | wxSP_NO_XP_THEME);
    // Gravity 1.0 gives every change in width to the left pane. If the window grows by 100, the
    // list gains 100 and the details keep their width. The outer splitter keeps the default of 0,
    // so there it is the category pane that holds its width.
    m_contentItemSplitter->SetSashGravity(1.0);
    m_contentItemSplitter->Connect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_contentItemSplitterOnIdle), nullptr,
                                   this);
    m_contentItemSplitter->SetMinimumPaneSize(50);
    m_contentItemSplitter->SetBackgroundColour(System(wxSYS_COLOUR_BTNSHADOW));

    m_listPanel = new wxPanel(m_contentItemSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_listPanel->SetBackgroundColour(System(wxSYS_COLOUR_BTNFACE));
    wxBoxSizer* listSizer = new wxBoxSizer(wxVERTICAL);
    m_contentItemsListBox = new ContentItemsListBox(m_listPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                    wxBORDER_NONE);
    m_contentItemsListBox->SetMinSize(wxSize(100, -1));
    // Proportion 1 against 0 for the recommendations below: the list takes the spare height and
    // the recommendations get just the height they need.
    listSizer->Add(m_contentItemsListBox, 1, wxEXPAND, 2);
    m_recommendationsPanel = new wxPanel(m_listPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_recommendationsPanel->SetBackgroundColour(System(wxSYS_COLOUR_BTNFACE));
    wxBoxSizer* recommendationsPanelSizer = new wxBoxSizer(wxVERTICAL);
    m_recommendationsSizer = new wxBoxSizer(wxHORIZONTAL);
    m_recommendationsIcon = new wxStaticBitmap(m_recommendationsPanel, wxID_ANY, wxNullBitmap, wxDefaultPosition,
                                               wxDefaultSize, 0);
    m_recommendationsSizer->Add(m_recommendationsIcon, 0, wxALIGN_CENTER | wxALL, 3);
    m_recommendationsLabel = NewStaticText(m_recommendationsPanel, _("Recommendations"));
    m_recommendationsSizer->Add(m_recommendationsLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The stretching spacer pushes the shop link to the right edge of the header row.
    m_recommendationsSizer->Add(0, 0, 1, wxEXPAND, 5);
    m_shopLink = new wxHyperlinkCtrl(m_recommendationsPanel, wxID_ANY, _("Visit Shop"), wxEmptyString,
                                     wxDefaultPosition, wxDefaultSize, wxHL_ALIGN_LEFT);
    m_recommendationsSizer->Add(m_shopLink, 0, wxALIGN_CENTER, 5);
    recommendationsPanelSizer->Add(m_recommendationsSizer, 0, wxEXPAND, 5);
    m_recommendationsItemsPanel = new wxPanel(m_recommendationsPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                              wxTAB_TRAVERSAL);
    // The row starts empty. Items added later need m_recommendationsItemsPanel as their parent,
    // and the panels around it need a new layout because the row's height changes.
    SetPanelSizer(m_recommendationsItemsPanel, new wxBoxSizer(wxHORIZONTAL));
    recommendationsPanelSizer->Add(m_recommendationsItemsPanel, 0, wxEXPAND, 5);
    SetPanelSizer(m_recommendationsPanel, recommendationsPanelSizer);
    listSizer->Add(m_recommendationsPanel, 0, wxEXPAND, 5);
    SetPanelSizer(m_listPanel, listSizer);

    m_detailPanel = new wxPanel(m_contentItemSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_detailPanel->SetBackgroundColour(System(wxSYS_COLOUR_WINDOW));
    wxBoxSizer* detailSizer = new wxBoxSizer(wxVERTICAL);
    detailSizer->SetMinSize(wxSize(100, -1));
    m_titlePanel = new wxPanel(m_detailPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_titlePanel->SetBackgroundColour(System(wxSYS_COLOUR_3DLIGHT));
    wxBoxSizer* titleSizer = new wxBoxSizer(wxVERTICAL);
    // With wxST_NO_AUTORESIZE a new label does not resize the control by itself. The text keeps
    // the width the sizer gave it, so a long title does not spill beyond the pane.
    m_titleText = NewStaticText(m_titlePanel, _("Title"), wxST_NO_AUTORESIZE);
    titleSizer->Add(m_titleText, 0, wxEXPAND | wxALL, 3);
    m_contentText = NewStaticText(m_titlePanel, _("[Content]"), wxST_NO_AUTORESIZE);
    titleSizer->Add(m_contentText, 0, wxEXPAND | wxLEFT, 3);
    SetPanelSizer(m_titlePanel, titleSizer);
    detailSizer->Add(m_titlePanel, 0, wxEXPAND, 5);
    m_coverPanel = new wxPanel(m_detailPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_coverPanel->SetBackgroundColour(System(wxSYS_COLOUR_BTNFACE));
    wxBoxSizer* coverSizer = new wxBoxSizer(wxVERTICAL);
    m_coverBitmap = new wxStaticBitmap(m_coverPanel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    coverSizer->Add(m_coverBitmap, 0, wxALIGN_CENTER | wxALL, 5);
    SetPanelSizer(m_coverPanel, coverSizer);
    detailSizer->Add(m_coverPanel, 0, wxEXPAND, 5);
    // An empty slot between the cover and the properties, kept in a member so that actions can be
    // added once an item is known. While it is empty it takes no height.
    m_actionSizer = new wxBoxSizer(wxVERTICAL);
    detailSizer->Add(m_actionSizer, 0, wxEXPAND, 5);
    // A fixed gap of 20 pixels; with proportion 0 it does not grow.
    detailSizer->Add(0, 20, 0, wxEXPAND, 5);
    // Zero rows means the count follows from the items: ten cells in two columns make five rows.
    // Items must be added in pairs, left cell first, or the later ones slip into the wrong column.
    m_propertySizer = new wxFlexGridSizer(0, 2, 0, 0);
    // Spare width goes to the second column, index 1, so the first stays as wide as its widest
    // cell.
    m_propertySizer->AddGrowableCol(1);
    detailSizer->Add(m_propertySizer, 0, wxEXPAND, 5);
    m_descriptionLabel = NewStaticText(m_detailPanel, _("Description:"));
    detailSizer->Add(m_descriptionLabel, 0, wxTOP | wxLEFT, 3);
    // The description's web view follows the label once an item has a
    // description to show: a web view starts a process of the web engine's
    // own, which the window's first showing need not wait for.
    m_descriptionWebView = nullptr;
    SetPanelSizer(m_detailPanel, detailSizer);

    // Both panes must be children of the splitter they are given to, as they are here. A position
    // of 0 asks for the middle, which is worked out from the splitter's present size; the idle
    // handler asks again later.
    m_contentItemSplitter->SplitVertically(m_listPanel, m_detailPanel, 0);
    contentSizer->Add(m_contentItemSplitter, 1, wxEXPAND, 5);
    SetPanelSizer(m_contentPanel, contentSizer);
    // A positive position is the width of the left pane, so the categories are to get 200.
    m_contentListSplitter->SplitVertically(m_categoryPanel, m_contentPanel, 200);
    m_bodySizer->Add(m_contentListSplitter, 1, wxEXPAND, 5);

    // The video area.
    m_videoSizer = new wxFlexGridSizer(1, 1, 0, 0);
    // The grid has one cell, and both its column and its row must be growable, or the video panel
    // would stay at its minimum size in that direction.
    m_videoSizer->AddGrowableCol(0);
    m_videoSizer->AddGrowableRow(0);
    m_videoPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_videoPanel->SetBackgroundColour(BLACK);
    // Kept empty in a member so that a video window can be placed inside the black panel later and
    // stretched by this sizer.
    m_videoPanelSizer = new wxBoxSizer(wxVERTICAL);
    SetPanelSizer(m_videoPanel, m_videoPanelSizer);
    m_videoSizer->Add(m_videoPanel, 1, wxEXPAND | wxALL, 0);
    m_bodySizer->Add(m_videoSizer, 1, wxEXPAND, 5);

    // The audio view: metadata pane and chapters.
    m_audioView = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE);
    // As in the list splitter, the right pane keeps its width when the window is resized; here
    // that is the chapter list.
    m_audioView->SetSashGravity(1.0);
    m_audioView->Connect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_audioViewOnIdle), nullptr, this);
    // The limit holds for both panes, so the sash position of 200 used below is the narrowest the
    // metadata pane can be.
    m_audioView->SetMinimumPaneSize(200);
    m_audioView->SetBackgroundColour(System(wxSYS_COLOUR_BTNSHADOW));
    // The pane is drawn by its own paint handler. Full repaint on resize has the whole picture
    // redrawn instead of just the strip newly uncovered, and clipping keeps the drawing from
    // running over child windows.
    m_metaDataPanel = new wxPanel(m_audioView, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxFULL_REPAINT_ON_RESIZE | wxTAB_TRAVERSAL | wxCLIP_CHILDREN);
    m_metaDataPanel->SetBackgroundColour(BLACK);
    m_chapterPanel = new wxPanel(m_audioView, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_chapterPanel->SetBackgroundColour(WHITE);
    wxBoxSizer* chapterSizer = new wxBoxSizer(wxVERTICAL);
    // Report mode shows rows only under columns, and none are added here, so they must come before
    // the first chapter. The header does not react to clicks, and one chapter at a time can be
    // selected.
    m_chapterList = new wxListCtrl(m_chapterPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxLC_REPORT | wxLC_NO_SORT_HEADER | wxLC_SINGLE_SEL | wxBORDER_NONE);
    m_chapterList->SetMinSize(wxSize(200, -1));
    chapterSizer->Add(m_chapterList, 1, wxEXPAND, 2);
    SetPanelSizer(m_chapterPanel, chapterSizer);
    m_audioView->SplitVertically(m_metaDataPanel, m_chapterPanel, 200);
    m_bodySizer->Add(m_audioView, 1, wxEXPAND, 5);
    m_mainSizer->Add(m_bodySizer, 1, wxEXPAND, 5);

    // The transport bar.
    m_separatorPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 1), wxTAB_TRAVERSAL);
    // The panel is one pixel high and stretched across the window, so its background colour is
    // what draws the dividing line.
    m_separatorPanel->SetBackgroundColour(System(wxSYS_COLOUR_BTNSHADOW));
    m_mainSizer->Add(m_separatorPanel, 0, wxEXPAND, 5);
    m_controlPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_controlPanel->SetBackgroundColour(System(wxSYS_COLOUR_BTNFACE));
    m_controlSizer = new wxBoxSizer(wxVERTICAL);
    m_controlSizer->Add(0, 3, 0, wxEXPAND, 5);
    m_positionSizer = new wxBoxSizer(wxHORIZONTAL);
    m_positionSlider = new wxCustomSlider(m_controlPanel, wxID_ANY, 0, 0, 100, wxCustomSlider::THUMB_RING,
                                          wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    m_positionSizer->Add(m_positionSlider, 1, wxALIGN_CENTER_VERTICAL, 5);
    // A fixed width of 90 with right alignment keeps the slider from shifting as the time grows,
    // for example from 0:00 to 1:23:45. The minimum size on the next line makes the sizer respect
    // that width too.
    m_positionText = NewStaticText(m_controlPanel, _("0:00"), wxALIGN_RIGHT | wxST_NO_AUTORESIZE, wxSize(90, -1));
    m_positionText->SetMinSize(wxSize(90, -1));
    m_positionSizer->Add(m_positionText, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 3);
    m_controlSizer->Add(m_positionSizer, 0, wxEXPAND, 5);

    // The row has three parts: status, buttons and right-hand controls. The outer two have
    // proportion 1 and the buttons 0, which centres the buttons. In a bar 800 wide with 200 of
    // buttons, each side gets 300, as long as neither side needs more than that.
    wxBoxSizer* transportSizer = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* statusSizer = new wxBoxSizer(wxHORIZONTAL);
    // Has no animation yet, but the fixed 16 by 16 size reserves its place, so the status text
    // does not move when one is set.
    m_statusAnimation = new wxAnimationCtrl(m_controlPanel, wxID_ANY, wxNullAnimation, wxDefaultPosition,
                                            wxSize(16, 16), wxAC_DEFAULT_STYLE);
    statusSizer->Add(m_statusAnimation, 0, wxALIGN_CENTER_VERTICAL, 5);
    m_statusText = NewStaticText(m_controlPanel, wxEmptyString, wxST_NO_AUTORESIZE, wxSize(-1, -1));
    statusSizer->Add(m_statusText, 1, wxALIGN_CENTER | wxLEFT, 5);
    transportSizer->Add(statusSizer, 1, wxEXPAND, 5);

    // Each button's click is connected as it is created.
    btn_prev = new wxFlatButton(m_controlPanel, wxID_ANY, GetBitmapFromResource(wxT("btn_prev"), 0));
    // The buttons share their handlers with the menu commands connected further down, so a change
    // to skipPrevAction affects both the button and Ctrl+B.
    btn_prev->Connect(wxEVT_BUTTON, wxCommandEventHandler(ContentList::skipPrevAction), nullptr, this);
    btn_prev->SetToolTip(_("Previous"));
    transportSizer->Add(btn_prev, 0, wxALIGN_CENTER_VERTICAL, 2);
    btn_play = new wxFlatButton(m_controlPanel, wxID_ANY, GetBitmapFromResource(wxT("btn_play"), 0));
    btn_play->Connect(wxEVT_BUTTON, wxCommandEventHandler(ContentList::itemPlayAction), nullptr, this);
    btn_play->SetToolTip(_("Play/Pause"));
    transportSizer->Add(btn_play, 0, wxALIGN_CENTER_VERTICAL, 2);
    btn_stop = new wxFlatButton(m_controlPanel, wxID_ANY, GetBitmapFromResource(wxT("btn_stop"), 0));
    btn_stop->Connect(wxEVT_BUTTON, wxCommandEventHandler(ContentList::itemStopAction), nullptr, this);
    btn_stop->SetToolTip(_("Stop"));
    transportSizer->Add(btn_stop, 0, wxALL, 5);
    btn_next = new wxFlatButton(m_controlPanel, wxID_ANY, GetBitmapFromResource(wxT("btn_next"), 0));
    btn_next->Connect(wxEVT_BUTTON, wxCommandEventHandler(ContentList::skipNextAction), nullptr, this);
    btn_next->SetToolTip(_("Next"));
    transportSizer->Add(btn_next, 0, wxALIGN_CENTER_VERTICAL, 2);

    wxBoxSizer* rightSizer = new wxBoxSizer(wxHORIZONTAL);
    btn_shuffle = new wxFlatButton(m_controlPanel, wxID_ANY, GetBitmapFromResource(wxT("btn_shuffle"), 0));
    btn_shuffle->Connect(wxEVT_BUTTON, wxCommandEventHandler(ContentList::mediaShuffleAction), nullptr, this);
    // Shuffle, repeat and menu start hidden and take no room. Showing one needs a new layout of
    // the control panel; the centre buttons stay in place while the right side still fits its
    // share.
    btn_shuffle->Hide();
    btn_shuffle->SetToolTip(_("Shuffle"));
    rightSizer->Add(btn_shuffle, 0, wxALL, 5);
    btn_repeat = new wxFlatButton(m_controlPanel, wxID_ANY, GetBitmapFromResource(wxT("btn_repeat"), 0));
    btn_repeat->Connect(wxEVT_BUTTON, wxCommandEventHandler(ContentList::mediaRepeatAction), nullptr, this);
    btn_repeat->Hide();
    btn_repeat->SetToolTip(_("Repeat"));
    rightSizer->Add(btn_repeat, 0, wxALL, 5);
    btn_menu = new wxFlatButton(m_controlPanel, wxID_ANY, GetBitmapFromResource(wxT("btn_menu"), 0));
    btn_menu->Connect(wxEVT_BUTTON, wxCommandEventHandler(ContentList::mediaMenuAction), nullptr, this);
    btn_menu->Hide();
    btn_menu->SetToolTip(_("Menu"));
    rightSizer->Add(btn_menu, 0, wxALIGN_CENTER_VERTICAL, 2);
    btn_sound = new wxFlatButton(m_controlPanel, wxID_ANY, GetBitmapFromResource(wxT("btn_sound"), 0));
    btn_sound->Connect(wxEVT_BUTTON, wxCommandEventHandler(ContentList::muteAction), nullptr, this);
    btn_sound->SetToolTip(_("Mute/Unmute"));
    rightSizer->Add(btn_sound, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    m_volumeSlider = new wxCustomSlider(m_controlPanel, wxID_ANY, 0, 0, 100, wxCustomSlider::THUMB_BAR,
                                        wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    // Equal minimum and maximum widths pin the slider at 80.
    m_volumeSlider->SetMinSize(wxSize(80, -1));
    m_volumeSlider->SetMaxSize(wxSize(80, -1));
    rightSizer->Add(m_volumeSlider, 0, wxALIGN_CENTER_VERTICAL, 5);
    // Takes up what is left of the right-hand part, so the full-screen button sits at the far
    // edge.
    rightSizer->Add(0, 0, 1, wxEXPAND, 5);
    btn_fullscreen = new wxFlatButton(m_controlPanel, wxID_ANY, GetBitmapFromResource(wxT("btn_fullscreen"), 0));
    btn_fullscreen->Connect(wxEVT_BUTTON, wxCommandEventHandler(ContentList::fullscreenAction), nullptr, this);
    // Starts disabled, so a click does nothing until other code enables it.
    btn_fullscreen->Enable(false);
    btn_fullscreen->SetToolTip(_("Fullscreen"));
    rightSizer->Add(btn_fullscreen, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    transportSizer->Add(rightSizer, 1, wxEXPAND, 5);
    m_controlSizer->Add(transportSizer, 1, wxEXPAND, 3);
    SetPanelSizer(m_controlPanel, m_controlSizer);
    m_mainSizer->Add(m_controlPanel, 0, wxEXPAND, 5);

    // The sizer must be set before Layout, which arranges the children through it. The frame keeps
    // the size it was created with, as nothing here fits it to its contents.
    SetSizer(m_mainSizer);
    Layout();
    Centre(wxBOTH);

    m_connections.Connect(this, wxID_ANY, wxEVT_ACTIVATE, wxActivateEventHandler(ContentList::frameActivate), this);
    m_connections.Connect(this, wxID_ANY, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(ContentList::OnClose), this);
    m_connections.Connect(this, wxID_ANY, wxEVT_KEY_DOWN, wxKeyEventHandler(ContentList::frameKeyDown), this);
    m_connections.Connect(this, wxID_ANY, wxEVT_SIZE, wxSizeEventHandler(ContentList::frameSizeChanged), this);
    // Pairs each menu id with its handler. BuildMenus creates an item for every id in this table,
    // and each of its items has a row here; a new command needs both, or choosing it does nothing.
    // For example, the Next item sends ID_NEXT to the frame, which calls skipNextAction, the same
    // method btn_next uses.
    const struct {
        int id;
        wxObjectEventFunction handler;
    } commands[] = {
        {ID_SIGN_IN, wxCommandEventHandler(ContentList::OnSignInClicked)},
        {ID_REDEEM_CODE, wxCommandEventHandler(ContentList::OnRedeemCodeClicked)},
        {ID_UPDATE_CONTENT, wxCommandEventHandler(ContentList::OnViewRefreshClicked)},
        {ID_SHOP, wxCommandEventHandler(ContentList::shopAction)},
        {ID_NEWS, wxCommandEventHandler(ContentList::OnNewsClicked)},
        {wxID_PREFERENCES, wxCommandEventHandler(ContentList::settingsAction)},
        {wxID_EXIT, wxCommandEventHandler(ContentList::exitAction)},
        {ID_PLAY_PAUSE, wxCommandEventHandler(ContentList::itemPlayAction)},
        {ID_STOP, wxCommandEventHandler(ContentList::itemStopAction)},
        {ID_PREVIOUS, wxCommandEventHandler(ContentList::skipPrevAction)},
        {ID_NEXT, wxCommandEventHandler(ContentList::skipNextAction)},
        {ID_MEDIA_MENU, wxCommandEventHandler(ContentList::mediaMenuAction)},
        {ID_REPEAT, wxCommandEventHandler(ContentList::mediaRepeatAction)},
        {ID_SHUFFLE, wxCommandEventHandler(ContentList::mediaShuffleAction)},
        {ID_FULL_SCREEN, wxCommandEventHandler(ContentList::fullscreenAction)},
        {ID_MUTE, wxCommandEventHandler(ContentList::muteAction)},
        {ID_CONTACT_SUPPORT, wxCommandEventHandler(ContentList::supportReportAction)},
        {wxID_ABOUT, wxCommandEventHandler(ContentList::aboutAction)},
    };
    // Menu events are delivered to the frame that owns the menu bar, so all rows are connected on
    // the frame and the id alone selects the handler.
    for (const auto& command : commands) {
        m_connections.Connect(this, command.id, wxEVT_MENU, command.handler, this);
    }
    // A size event reaches just the window that was resized, so the frame's own size handler does
    // not stand in for this one, for instance when the sash is dragged.
    m_connections.Connect(m_categoryDataView, wxID_ANY, wxEVT_SIZE,
                          wxSizeEventHandler(ContentList::OnCategoryDataViewSizeChanged), this);
    m_connections.Connect(m_filterChoice, wxID_ANY, wxEVT_CHOICE,
                          wxCommandEventHandler(ContentList::OnFilterChoiceSelected), this);
    m_connections.Connect(m_contentItemsListBox, wxID_ANY, wxEVT_LEFT_DCLICK,
                          wxMouseEventHandler(ContentList::contentListAction), this);
    // The link opens its address in the browser if nobody handles the event, so whether that
    // happens depends on the handler skipping it.
    m_connections.Connect(m_shopLink, wxID_ANY, wxEVT_HYPERLINK,
                          wxHyperlinkEventHandler(ContentList::OnShopLinkClicked), this);
    // Motion is reported for the panel's own surface. A child window covering it receives the
    // mouse events itself and does not pass them up.
    m_connections.Connect(m_videoPanel, wxID_ANY, wxEVT_MOTION, wxMouseEventHandler(ContentList::videoPanelMotion),
                          this);
    // Works together with the paint handler: when the erase event is handled and not skipped, the
    // default background fill is left out, which avoids a flash before each redraw.
    m_connections.Connect(m_metaDataPanel, wxID_ANY, wxEVT_ERASE_BACKGROUND,
                          wxEraseEventHandler(ContentList::metaDataPanelErase), this);
    // A paint handler has to create a wxPaintDC even when it draws nothing; on Windows the area
    // otherwise stays invalid and paint events keep coming.
    m_connections.Connect(m_metaDataPanel, wxID_ANY, wxEVT_PAINT, wxPaintEventHandler(ContentList::metaDataPanelPaint),
                          this);
    // Key events go to the window with the focus and do not climb to the frame, so frameKeyDown
    // does not see keys pressed in the chapter list.
    m_connections.Connect(m_chapterList, wxID_ANY, wxEVT_KEY_DOWN, wxKeyEventHandler(ContentList::chapterKeyDown),
                          this);
    m_connections.Connect(m_chapterList, wxID_ANY, wxEVT_LEFT_DCLICK,
                          wxMouseEventHandler(ContentList::chapterSelectDblClick), this);
}

// Creates the items and leaves the handlers to the constructor's command table, which finds them
// by id. The menu bar takes over each menu appended to it and the frame takes over the bar, so the
// stored menu pointers are for access and must not be deleted.
void ContentList::BuildMenus() {
    m_menuBar = new wxMenuBar(0);
    m_accountMenu = new wxMenu();
    AppendItem(m_accountMenu, ID_SIGN_IN, _("&Sign In..."), wxITEM_NORMAL, false);
    AppendItem(m_accountMenu, ID_REDEEM_CODE, _("&Redeem Code..."), wxITEM_NORMAL, false);
    m_accountMenu->AppendSeparator();
    // The key name is passed apart from the translated text, so a translation can change the label
    // without changing the shortcut.
    AppendItem(m_accountMenu, ID_UPDATE_CONTENT, WithAccelerator(_("&Update Content"), "F5"), wxITEM_NORMAL, false);
    AppendItem(m_accountMenu, ID_SHOP, _("&Shop..."), wxITEM_NORMAL, false);
    AppendItem(m_accountMenu, ID_NEWS, _("&News..."), wxITEM_NORMAL, false);
    m_accountMenu->AppendSeparator();
    // wxID_PREFERENCES, wxID_EXIT and wxID_ABOUT are stock ids; on macOS wxWidgets uses them to
    // move these items into the application menu. Replacing them with ids of our own would lose
    // that.
    AppendItem(m_accountMenu, wxID_PREFERENCES, _("S&ettings..."), wxITEM_NORMAL, true);
    m_accountMenu->AppendSeparator();
    AppendItem(m_accountMenu, wxID_EXIT, _("E&xit"), wxITEM_NORMAL, true);
    m_menuBar->Append(m_accountMenu, _("&Account"));

    m_playMenu = new wxMenu();
    AppendItem(m_playMenu, ID_PLAY_PAUSE, WithAccelerator(_("&Play/Pause"), "Ctrl+P"), wxITEM_NORMAL, true);
    AppendItem(m_playMenu, ID_STOP, WithAccelerator(_("&Stop"), "Ctrl+S"), wxITEM_NORMAL, true);
    AppendItem(m_playMenu, ID_PREVIOUS, WithAccelerator(_("Pre&vious"), "Ctrl+B"), wxITEM_NORMAL, true);
    AppendItem(m_playMenu, ID_NEXT, WithAccelerator(_("&Next"), "Ctrl+F"), wxITEM_NORMAL, true);
    AppendItem(m_playMenu, ID_MEDIA_MENU, WithAccelerator(_("Menu"), "Ctrl+M"), wxITEM_NORMAL, false);
    m_playMenu->AppendSeparator();
    m_playMenu->AppendSeparator();
    // Choosing a check item flips its tick before the event is sent. The repeat button calls the
    // same handler without touching the tick, so the two can drift apart unless code sets the tick
    // as well. The same goes for shuffle and mute.
    AppendItem(m_playMenu, ID_REPEAT, _("&Repeat"), wxITEM_CHECK, true);
    AppendItem(m_playMenu, ID_SHUFFLE, _("&Shuffle"), wxITEM_CHECK, true);
    m_playMenu->AppendSeparator();
    AppendItem(m_playMenu, ID_FULL_SCREEN, WithAccelerator(_("&Full Screen"), "Alt+Enter"), wxITEM_NORMAL, false);
    AppendItem(m_playMenu, ID_MUTE, _("&Mute"), wxITEM_CHECK, true);
    m_menuBar->Append(m_playMenu, _("&Play"));

    m_helpMenu = new wxMenu();
    AppendItem(m_helpMenu, ID_CONTACT_SUPPORT, _("Contact &support..."), wxITEM_NORMAL, true);
    m_helpMenu->AppendSeparator();
    AppendItem(m_helpMenu, wxID_ABOUT, _("&About..."), wxITEM_NORMAL, true);
    m_menuBar->Append(m_helpMenu, _("H&elp"));

    // Attached once the menus are complete; from here on the frame owns the bar.
    SetMenuBar(m_menuBar);
}

// Covers the connections made through m_connections, while the controls still exist. The
// splitters' idle connections are separate and are removed by their own handlers.
ContentList::~ContentList() { m_connections.DisconnectAll(); }

// Idle events come once pending events are dealt with, when the splitter is more likely to have
// its real size. Disconnecting afterwards is essential: otherwise each idle event would put the
// sash back to 200 and undo the user's dragging. The arguments must match those of the Connect
// call, or nothing is removed.
void ContentList::m_contentListSplitterOnIdle(wxIdleEvent&) {
    m_contentListSplitter->SetSashPosition(200);
    m_contentListSplitter->Disconnect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_contentListSplitterOnIdle),
                                      nullptr, this);
}

// Splits the pane evenly just this once. After that the gravity of 1.0 applies: at 800 wide both
// sides get about 400, and at 1000 the list has about 600 while the details stay at 400.
void ContentList::m_contentItemSplitterOnIdle(wxIdleEvent&) {
    // 0: the middle of the splitter.
    m_contentItemSplitter->SetSashPosition(0);
    m_contentItemSplitter->Disconnect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_contentItemSplitterOnIdle),
                                      nullptr, this);
}

// Same one-time pattern as the list splitter. The 200 equals the minimum pane size, so the
// metadata starts at its narrowest and the chapters get the rest.
void ContentList::m_audioViewOnIdle(wxIdleEvent&) {
    m_audioView->SetSashPosition(200);
    m_audioView->Disconnect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_audioViewOnIdle), nullptr, this);
}

// ---------------------------------------------------------------------------
// The main window's panels

SubscriptionsPanel::SubscriptionsPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                       long style) {
    Create(parent, id, pos, size, style);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_subscriptionsLabel = NewStaticText(this, _("Subscriptions in this account"));
    sizer->Add(m_subscriptionsLabel, 0, wxALL, 5);
    // This control keeps its own row store, so a row is added as a list of values, one for each
    // column and in column order.
    m_subscriptionsList = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_ROW_LINES);
    // The table is a plain local, so the titles are translated each time a panel is built and
    // follow the language then in use. Their order is the order of the values in a row: name,
    // description, cancellation date, billing date, price.
    const struct {
        wxString title;
        int width;
        wxAlignment alignment;
    } columns[] = {
        {_("Name"), wxCOL_WIDTH_DEFAULT, wxALIGN_LEFT},
        {_("Description"), wxCOL_WIDTH_DEFAULT, wxALIGN_LEFT},
        {_("Cancellation Date"), 105, wxALIGN_LEFT},
        {_("Billing Date"), 90, wxALIGN_LEFT},
        {_("Price"), wxCOL_WIDTH_DEFAULT, wxALIGN_RIGHT},
    };
    // Inert cells cannot be edited, while the columns can still be resized by the user.
    for (const auto& column : columns) {
        m_subscriptionsList->AppendTextColumn(column.title, wxDATAVIEW_CELL_INERT, column.width, column.alignment,
                                              wxDATAVIEW_COL_RESIZABLE);
    }
    sizer->Add(m_subscriptionsList, 1, wxEXPAND | wxBOTTOM | wxRIGHT | wxLEFT, 5);
    SetSizer(sizer);
    Layout();
}

SubscriptionsPanel::~SubscriptionsPanel() = default;

NoContentPanel::NoContentPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                               long style) {
    Create(parent, id, pos, size, style);
    SetBackgroundColour(System(wxSYS_COLOUR_WINDOW));
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // Equal spacers here and after the text centre the pair vertically. With a panel 400 high and
    // 100 of content, each spacer gets 150.
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    m_emptyBitmap = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    sizer->Add(m_emptyBitmap, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // The sizer centres this control by its present width, so after a change of message the panel
    // needs a new layout to centre it again.
    m_messageText = NewStaticText(this, _("Sign in to access your cloud content"));
    m_messageText->SetForegroundColour(System(wxSYS_COLOUR_GRAYTEXT));
    sizer->Add(m_messageText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    SetSizer(sizer);
    Layout();
}

NoContentPanel::~NoContentPanel() = default;

LoadingPanel::LoadingPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
    Create(parent, id, pos, size, style);
    SetBackgroundColour(WHITE);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // Paired with the spacer after the text, this keeps the animation and text in the middle of
    // the panel's height.
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    // Reserves 32 by 32 but has nothing to play until an animation is set and started.
    m_loadingAnimation = new wxAnimationCtrl(this, wxID_ANY, wxNullAnimation, wxDefaultPosition, wxSize(32, 32),
                                             wxAC_DEFAULT_STYLE);
    sizer->Add(m_loadingAnimation, 0, wxALIGN_CENTER | wxALL, 5);
    // The control is stretched over the full width and centres the text within itself, so a
    // changed label that fits stays centred.
    m_loadingText = NewStaticText(this, _("Loading..."), wxALIGN_CENTRE);
    m_loadingText->SetFont(wxFont(13, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                                  wxEmptyString));
    sizer->Add(m_loadingText, 0, wxEXPAND | wxALL, 5);
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    SetSizer(sizer);
    Layout();
}

// No events were connected, and the base class destroys the child windows, so the default
// destructor is enough.
LoadingPanel::~LoadingPanel() = default;
