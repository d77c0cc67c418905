/*
 * Builds the windows, dialogs and preference pages of the user interface in code: their controls,
 * the sizers that arrange them and the links from events to handler methods. A constructor creates
 * the native window first, then nests panels and sizers, lays the result out and connects the
 * events last. Most connections go through m_connections, and a class that uses it calls
 * DisconnectAll in its destructor; the transport buttons and the one-shot idle events of
 * ContentList are connected directly. Text, pictures and list contents are largely set later
 * through the member pointers kept here. A few fields are tied to members by validators.
 */
#include "ui/layouts/VellMoviesFrames.h"

#include "ui/common/ApplicationInfo.h"
#include "ui/common/ResourceImages.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/controls/WebViewHelper.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/controls/wxFlatButton.h"

#include <wx/settings.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

namespace {

// Fixed colours, independent of the desktop theme. Areas painted with them look the same under a
// dark theme, unlike those that use System(), so text placed on them must stay readable against
// plain white or black.
const wxColour WHITE(255, 255, 255);
const wxColour BLACK(0, 0, 0);

// Asks the toolkit at the moment of the call, which is why this is a function and not a constant:
// system colours belong to the running desktop session, not to static initialisation. A window
// given the result keeps that colour until it is set again.
wxColour System(wxSystemColour index) { return wxSystemSettings::GetColour(index); }

// A label with its accelerator: the translated text, a tab, and the
// accelerator as it stands, so that no translation can change the key.
wxString WithAccelerator(const wxString& translated, const char* accelerator) {
    // Example: "&Stop" with "Ctrl+S" gives "&Stop", a tab, then "Ctrl+S"; the toolkit shows the
    // part after the tab at the right of the menu and binds the key. FromAscii takes 7-bit text
    // only, so the accelerator must be spelled in plain ASCII.
    return translated + wxT("\t") + wxString::FromAscii(accelerator);
}

// Creates one menu entry and hands it to the menu, which owns it from then on; the returned
// pointer is for further setup and must not be deleted. The id is what links the entry to its
// handler in the command table of the ContentList constructor.
wxMenuItem* AppendItem(wxMenu* menu, int id, const wxString& label, wxItemKind kind, bool enabled) {
    wxMenuItem* item = new wxMenuItem(menu, id, label, wxEmptyString, kind);
    menu->Append(item);
    if (!enabled) {
        // Has to follow Append: the native entry exists only once the item is in its menu, and on
        // some platforms the state cannot be set before that.
        item->Enable(false);
    }
    return item;
}

// Creates a label that keeps its text on the lines it was given. Without wxST_NO_AUTORESIZE in the
// style the label resizes itself when its text changes; with it, the size comes from the sizer or
// from the size argument.
wxStaticText* NewStaticText(wxWindow* parent, const wxString& text, long style = 0,
                            const wxSize& size = wxDefaultSize) {
    wxStaticText* label = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, size, style);
    // A negative width means no wrapping, so the label breaks only where its text has a line
    // break.
    label->Wrap(-1);
    return label;
}

// A nested panel, once its children are in place.
void SetPanelSizer(wxPanel* panel, wxSizer* sizer) {
    // SetSizer passes ownership of the sizer to the panel, so it must not be deleted or given to
    // another window. Fit then sizes the panel to the minimum its children need. Nested panels are
    // therefore finished from the inside out, before the enclosing sizer is measured.
    panel->SetSizer(sizer);
    panel->Layout();
    sizer->Fit(panel);
}

} // namespace

// ---------------------------------------------------------------------------
// ContentList

ContentList::ContentList(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style) {
    // The base class is default-constructed, so no native window exists before this call. Size
    // hints, the menu bar and child windows need one, so Create must stay first; the other
    // constructors here follow the same order.
    Create(parent, id, title, pos, size, style);
    // The frame cannot be made smaller than 600 by 400; wxDefaultSize as the second argument
    // leaves the maximum open.
    SetSizeHints(wxSize(600, 400), wxDefaultSize);
    BuildMenus();

    m_mainSizer = new wxBoxSizer(wxVERTICAL);
    // An info bar hides itself on creation and takes no room until a message is shown. It must sit
    // in the frame's sizer, because showing or dismissing it lays the parent out again and pushes
    // the content below it down or up.
    m_infoBar = new wxInfoBar(this);
    m_infoBar->SetShowHideEffects(wxSHOW_EFFECT_NONE, wxSHOW_EFFECT_NONE);
    m_infoBar->SetEffectDuration(500);
    // A sizer applies the border width only to sides named in the flags. With wxEXPAND alone, as
    // here, the 5 adds no space; with wxALL or wxLEFT it does. The same reading holds for the many
    // Add calls below.
    m_mainSizer->Add(m_infoBar, 0, wxEXPAND, 5);

    m_bodySizer = new wxBoxSizer(wxHORIZONTAL);
    m_contentListSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                 wxSP_LIVE_UPDATE | wxSP_NO_XP_THEME | wxBORDER_NONE);
    // The sash is placed again at the first idle moment, when the splitter has its real size. This
    // is a plain Connect, outside m_connections, because the handler disconnects itself after one
    // run.
    m_contentListSplitter->Connect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_contentListSplitterOnIdle), nullptr,
                                   this);
    // A minimum above zero also stops the user from dragging a pane to nothing, which would
    // unsplit the window and remove that pane.
    m_contentListSplitter->SetMinimumPaneSize(50);
    m_contentListSplitter->SetForegroundColour(System(wxSYS_COLOUR_WINDOW));
    m_contentListSplitter->SetBackgroundColour(System(wxSYS_COLOUR_BTNSHADOW));

    // The category side.
    m_categoryPanel = new wxPanel(m_contentListSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_categoryPanel->SetBackgroundColour(WHITE);
    wxBoxSizer* categorySizer = new wxBoxSizer(wxVERTICAL);
    // wxTE_PROCESS_ENTER makes the Enter key arrive as a text-enter event of the field instead of
    // being used for dialog navigation.
    m_searchCtrl = new wxSearchCtrl(m_categoryPanel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_PROCESS_ENTER);
    m_searchCtrl->ShowCancelButton(false);
    categorySizer->Add(m_searchCtrl, 0, wxEXPAND | wxALL, 3);
    // Starts without a model or columns; both have to be attached before categories can appear.
    // With wxDV_NO_HEADER the columns show no titles.
    m_categoryDataView = new wxDataViewCtrl(m_categoryPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                            wxDV_NO_HEADER | wxBORDER_NONE);
    m_categoryDataView->SetMinSize(wxSize(180, -1));
    categorySizer->Add(m_categoryDataView, 1, wxEXPAND | wxALL, 2);
    // Filled when the window is built, because _() looks the text up in the language active at
    // that moment. Entries should be told apart by index (0 active, 1 on this computer, 2 all), as
    // their text changes with the language.
    wxString filterChoices[] = {_("Active Content"), _("On this computer"), _("All Content")};
    m_filterChoice = new wxChoice(m_categoryPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  WXSIZEOF(filterChoices), filterChoices, 0);
    m_filterChoice->SetSelection(0);
    categorySizer->Add(m_filterChoice, 0, wxEXPAND | wxALL, 3);
    SetPanelSizer(m_categoryPanel, categorySizer);

    // The item side: list and details.
    m_contentPanel = new wxPanel(m_contentListSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_contentPanel->SetBackgroundColour(WHITE);
    wxBoxSizer* contentSizer = new wxBoxSizer(wxHORIZONTAL);
    m_contentItemSplitter = new wxSplitterWindow(m_contentPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                 wxSP_LIVE_UPDATE | wxSP_NO_XP_THEME);
    // Gravity 1.0 gives size changes to the left pane. If the window grows by 100 pixels, the list
    // gains the 100 and the detail pane keeps its width.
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
    listSizer->Add(m_contentItemsListBox, 1, wxEXPAND, 2);
    // A second strip below the list, in the same sizer. The list has proportion 1 and this panel
    // 0, so the panel takes only the height it needs; hiding it and laying m_listPanel out again
    // gives that height back to the list.
    m_recommendationsPanel = new wxPanel(m_listPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_recommendationsPanel->SetBackgroundColour(System(wxSYS_COLOUR_BTNFACE));
    wxBoxSizer* recommendationsPanelSizer = new wxBoxSizer(wxVERTICAL);
    m_recommendationsSizer = new wxBoxSizer(wxHORIZONTAL);
    m_recommendationsIcon = new wxStaticBitmap(m_recommendationsPanel, wxID_ANY, wxNullBitmap, wxDefaultPosition,
                                               wxDefaultSize, 0);
    m_recommendationsSizer->Add(m_recommendationsIcon, 0, wxALIGN_CENTER | wxALL, 3);
    m_recommendationsLabel = NewStaticText(m_recommendationsPanel, _("Recommendations"));
    m_recommendationsSizer->Add(m_recommendationsLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // A stretching spacer: it takes the spare width of the row and so pushes the shop link to the
    // right edge.
    m_recommendationsSizer->Add(0, 0, 1, wxEXPAND, 5);
    // A click is answered by OnShopLinkClicked, connected at the end of the constructor. The
    // toolkit opens the link's address itself only if the event is left unhandled or skipped.
    m_shopLink = new wxHyperlinkCtrl(m_recommendationsPanel, wxID_ANY, _("Visit Shop"), wxEmptyString,
                                     wxDefaultPosition, wxDefaultSize, wxHL_ALIGN_LEFT);
    m_recommendationsSizer->Add(m_shopLink, 0, wxALIGN_CENTER, 5);
    recommendationsPanelSizer->Add(m_recommendationsSizer, 0, wxEXPAND, 5);
    m_recommendationsItemsPanel = new wxPanel(m_recommendationsPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                              wxTAB_TRAVERSAL);
    // Gets its horizontal sizer while still empty, so that recommendation items can be added as
    // children later. After adding some, the enclosing panels need a new layout, since the height
    // of this row changes.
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
    // With wxST_NO_AUTORESIZE a new title does not resize the label; wxEXPAND gives it the width
    // of the panel instead, so a long title cannot widen the detail pane.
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
    // Empty at first: a slot between cover and properties that controls can be added to. Until
    // then it takes no height, and the 20-pixel spacer after it separates the two blocks.
    m_actionSizer = new wxBoxSizer(wxVERTICAL);
    detailSizer->Add(m_actionSizer, 0, wxEXPAND, 5);
    detailSizer->Add(0, 20, 0, wxEXPAND, 5);
    // Zero rows means that the row count follows from the items: with two columns, six items make
    // three rows. Items must therefore be added in pairs. Column 1, the right one, takes the spare
    // width.
    m_propertySizer = new wxFlexGridSizer(0, 2, 0, 0);
    m_propertySizer->AddGrowableCol(1);
    detailSizer->Add(m_propertySizer, 0, wxEXPAND, 5);
    m_descriptionLabel = NewStaticText(m_detailPanel, _("Description:"));
    detailSizer->Add(m_descriptionLabel, 0, wxTOP | wxLEFT, 3);
    m_descriptionWebView = WebViewHelper::NewWebView(m_detailPanel, wxID_ANY, wxT("about:blank"), wxDefaultPosition,
                                                     wxDefaultSize, wxWebViewBackendDefault, 0, wxWebViewNameStr);
    // The only item of the detail column with proportion 1, so the description gets whatever
    // height the title, cover, actions and properties leave.
    detailSizer->Add(m_descriptionWebView, 1, wxEXPAND, 5);
    SetPanelSizer(m_detailPanel, detailSizer);

    // Both panes must be children of this splitter, and both are complete by now. Position 0 asks
    // for the middle; the splitter does not have its final size yet, so
    // m_contentItemSplitterOnIdle asks for it again.
    m_contentItemSplitter->SplitVertically(m_listPanel, m_detailPanel, 0);
    contentSizer->Add(m_contentItemSplitter, 1, wxEXPAND, 5);
    SetPanelSizer(m_contentPanel, contentSizer);
    m_contentListSplitter->SplitVertically(m_categoryPanel, m_contentPanel, 200);
    m_bodySizer->Add(m_contentListSplitter, 1, wxEXPAND, 5);

    // The video area.
    m_videoSizer = new wxFlexGridSizer(1, 1, 0, 0);
    // A single cell whose row and column both grow, so the panel inside follows the size of the
    // body area. Without the two growable calls the cell would stay at its minimum size.
    m_videoSizer->AddGrowableCol(0);
    m_videoSizer->AddGrowableRow(0);
    m_videoPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_videoPanel->SetBackgroundColour(BLACK);
    // Kept as a member and left empty, so that a window placed in it later can be stretched over
    // the black panel.
    m_videoPanelSizer = new wxBoxSizer(wxVERTICAL);
    SetPanelSizer(m_videoPanel, m_videoPanelSizer);
    m_videoSizer->Add(m_videoPanel, 1, wxEXPAND | wxALL, 0);
    // The category and content splitter, the video area and the audio view are siblings in
    // m_bodySizer, each with proportion 1. Those that are visible share the width; to give one of
    // them the whole body, the other two must be hidden and the frame laid out again.
    m_bodySizer->Add(m_videoSizer, 1, wxEXPAND, 5);

    // The audio view: metadata pane and chapters.
    m_audioView = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE);
    // As in the item splitter, the left pane takes size changes: the chapter list keeps its width
    // while the metadata pane grows or shrinks.
    m_audioView->SetSashGravity(1.0);
    m_audioView->Connect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_audioViewOnIdle), nullptr, this);
    // Applies to both panes, so the view needs at least 400 pixels plus the sash to honour it on
    // each side.
    m_audioView->SetMinimumPaneSize(200);
    m_audioView->SetBackgroundColour(System(wxSYS_COLOUR_BTNSHADOW));
    // The panel is painted by metaDataPanelPaint. wxFULL_REPAINT_ON_RESIZE invalidates the whole
    // area when the size changes, not just the newly exposed strip, which matters for a picture
    // that depends on the panel size. wxCLIP_CHILDREN keeps the painting off child windows.
    m_metaDataPanel = new wxPanel(m_audioView, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxFULL_REPAINT_ON_RESIZE | wxTAB_TRAVERSAL | wxCLIP_CHILDREN);
    m_metaDataPanel->SetBackgroundColour(BLACK);
    m_chapterPanel = new wxPanel(m_audioView, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_chapterPanel->SetBackgroundColour(WHITE);
    wxBoxSizer* chapterSizer = new wxBoxSizer(wxVERTICAL);
    // Report style needs columns before it can show rows, and the list starts without them.
    // wxLC_SINGLE_SEL limits the selection to one chapter, so a handler can look for a single
    // selected row.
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
    m_separatorPanel->SetBackgroundColour(System(wxSYS_COLOUR_BTNSHADOW));
    // One pixel high and expanded to the full width: drawn as a thin line between the body and the
    // controls.
    m_mainSizer->Add(m_separatorPanel, 0, wxEXPAND, 5);
    m_controlPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    m_controlPanel->SetBackgroundColour(System(wxSYS_COLOUR_BTNFACE));
    m_controlSizer = new wxBoxSizer(wxVERTICAL);
    m_controlSizer->Add(0, 3, 0, wxEXPAND, 5);
    m_positionSizer = new wxBoxSizer(wxHORIZONTAL);
    m_positionSlider = new wxCustomSlider(m_controlPanel, wxID_ANY, 0, 0, 100, wxCustomSlider::THUMB_RING,
                                          wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
    m_positionSizer->Add(m_positionSlider, 1, wxALIGN_CENTER_VERTICAL, 5);
    // Fixed at 90 pixels, right-aligned and without automatic resizing. A change from "9:59" to
    // "10:00" thus neither moves the text's right edge nor changes the length of the slider beside
    // it.
    m_positionText = NewStaticText(m_controlPanel, _("0:00"), wxALIGN_RIGHT | wxST_NO_AUTORESIZE, wxSize(90, -1));
    m_positionText->SetMinSize(wxSize(90, -1));
    m_positionSizer->Add(m_positionText, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 3);
    m_controlSizer->Add(m_positionSizer, 0, wxEXPAND, 5);

    // The status part on the left and the button group on the right both have proportion 1, while
    // the transport buttons between them have 0. Equal shares on both sides keep the buttons in
    // the centre, as long as neither side needs more than its share.
    wxBoxSizer* transportSizer = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* statusSizer = new wxBoxSizer(wxHORIZONTAL);
    m_statusAnimation = new wxAnimationCtrl(m_controlPanel, wxID_ANY, wxNullAnimation, wxDefaultPosition,
                                            wxSize(16, 16), wxAC_DEFAULT_STYLE);
    statusSizer->Add(m_statusAnimation, 0, wxALIGN_CENTER_VERTICAL, 5);
    // The text changes during use, so the label does not size itself; its proportion of 1 gives it
    // the space left beside the 16-pixel animation.
    m_statusText = NewStaticText(m_controlPanel, wxEmptyString, wxST_NO_AUTORESIZE, wxSize(-1, -1));
    statusSizer->Add(m_statusText, 1, wxALIGN_CENTER | wxLEFT, 5);
    transportSizer->Add(statusSizer, 1, wxEXPAND, 5);

    // Each button's click is connected as it is created.
    btn_prev = new wxFlatButton(m_controlPanel, wxID_ANY, GetBitmapFromResource(wxT("btn_prev"), 0));
    // Connected directly on the button rather than through m_connections, so DisconnectAll does
    // not cover it; the link lasts as long as the button. The handler also serves the matching
    // menu command, so it cannot assume that the event comes from a button or carries a certain
    // id.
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
    // Hidden windows take no room in a sizer, so the row closes up around the gap. Showing the
    // button later needs a new layout of m_controlPanel. The same holds for the repeat and menu
    // buttons.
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
    // Equal minimum and maximum widths pin the slider at 80 pixels whatever space the row has.
    m_volumeSlider->SetMinSize(wxSize(80, -1));
    m_volumeSlider->SetMaxSize(wxSize(80, -1));
    rightSizer->Add(m_volumeSlider, 0, wxALIGN_CENTER_VERTICAL, 5);
    // Takes the spare width of the right-hand group, which leaves shuffle, repeat, menu and volume
    // next to the transport buttons and moves the full-screen button to the far edge.
    rightSizer->Add(0, 0, 1, wxEXPAND, 5);
    btn_fullscreen = new wxFlatButton(m_controlPanel, wxID_ANY, GetBitmapFromResource(wxT("btn_fullscreen"), 0));
    btn_fullscreen->Connect(wxEVT_BUTTON, wxCommandEventHandler(ContentList::fullscreenAction), nullptr, this);
    // Starts disabled like its menu entry, ID_FULL_SCREEN. The two are separate controls for one
    // command, so code that enables one has to enable the other as well. The hidden btn_menu and
    // the disabled ID_MEDIA_MENU form a similar pair.
    btn_fullscreen->Enable(false);
    btn_fullscreen->SetToolTip(_("Fullscreen"));
    rightSizer->Add(btn_fullscreen, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    transportSizer->Add(rightSizer, 1, wxEXPAND, 5);
    m_controlSizer->Add(transportSizer, 1, wxEXPAND, 3);
    SetPanelSizer(m_controlPanel, m_controlSizer);
    m_mainSizer->Add(m_controlPanel, 0, wxEXPAND, 5);

    // The frame takes ownership of the whole sizer tree here. From now on a resize of the frame
    // lays out its children again.
    SetSizer(m_mainSizer);
    Layout();
    Centre(wxBOTH);

    // From here on, connections are made through m_connections, which the destructor releases in
    // one call. The arguments are the window that emits the event, the id, the event type, the
    // handler and the object it runs on. Connecting comes after the controls exist, since their
    // pointers are passed in.
    m_connections.Connect(this, wxID_ANY, wxEVT_ACTIVATE, wxActivateEventHandler(ContentList::frameActivate), this);
    // OnClose is found before the toolkit's default handling, which destroys the frame. Closing
    // therefore depends on OnClose: it must either destroy the frame or skip the event.
    m_connections.Connect(this, wxID_ANY, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(ContentList::OnClose), this);
    m_connections.Connect(this, wxID_ANY, wxEVT_KEY_DOWN, wxKeyEventHandler(ContentList::frameKeyDown), this);
    // Runs ahead of the frame's built-in size handling, which lays out the main sizer. That part
    // is reached only if the handler skips the event.
    m_connections.Connect(this, wxID_ANY, wxEVT_SIZE, wxSizeEventHandler(ContentList::frameSizeChanged), this);
    // Maps menu ids to handlers. BuildMenus creates the entries and this table gives them their
    // effect, so a new command needs a line in both places; an id missing here would leave a menu
    // entry that does nothing. The ID_ values and the wxID_ stock ids must not collide.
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
    for (const auto& command : commands) {
        m_connections.Connect(this, command.id, wxEVT_MENU, command.handler, this);
    }
    m_connections.Connect(m_categoryDataView, wxID_ANY, wxEVT_SIZE,
                          wxSizeEventHandler(ContentList::OnCategoryDataViewSizeChanged), this);
    m_connections.Connect(m_filterChoice, wxID_ANY, wxEVT_CHOICE,
                          wxCommandEventHandler(ContentList::OnFilterChoiceSelected), this);
    // Mouse events are not passed up to parent windows, unlike command events. The connection must
    // be made on the list box itself; on the frame it would not see these double clicks.
    m_connections.Connect(m_contentItemsListBox, wxID_ANY, wxEVT_LEFT_DCLICK,
                          wxMouseEventHandler(ContentList::contentListAction), this);
    m_connections.Connect(m_shopLink, wxID_ANY, wxEVT_HYPERLINK,
                          wxHyperlinkEventHandler(ContentList::OnShopLinkClicked), this);
    m_connections.Connect(m_videoPanel, wxID_ANY, wxEVT_MOTION, wxMouseEventHandler(ContentList::videoPanelMotion),
                          this);
    // Erase and paint are handled as a pair: the background is taken over by one handler and the
    // drawing done by the other. Removing the erase handler brings back the toolkit's own clearing
    // before a paint, which can show as flicker.
    m_connections.Connect(m_metaDataPanel, wxID_ANY, wxEVT_ERASE_BACKGROUND,
                          wxEraseEventHandler(ContentList::metaDataPanelErase), this);
    m_connections.Connect(m_metaDataPanel, wxID_ANY, wxEVT_PAINT, wxPaintEventHandler(ContentList::metaDataPanelPaint),
                          this);
    // Key events go to the window that has the focus and do not climb to the frame, so
    // frameKeyDown does not see keys pressed in the chapter list. Hence the list has a handler of
    // its own.
    m_connections.Connect(m_chapterList, wxID_ANY, wxEVT_KEY_DOWN, wxKeyEventHandler(ContentList::chapterKeyDown),
                          this);
    m_connections.Connect(m_chapterList, wxID_ANY, wxEVT_LEFT_DCLICK,
                          wxMouseEventHandler(ContentList::chapterSelectDblClick), this);
}

// Fills the three menus and attaches the bar to the frame. It creates entries only; the effects
// come from the command table in the constructor, which must know the same ids. Called after
// Create, because SetMenuBar needs the native frame.
void ContentList::BuildMenus() {
    m_menuBar = new wxMenuBar(0);
    m_accountMenu = new wxMenu();
    // The false at the end creates the entry greyed out. Sign-in, redeeming, updating, shop and
    // news start this way and have to be enabled by id or pointer once they can be used; settings
    // and exit are available from the start.
    AppendItem(m_accountMenu, ID_SIGN_IN, _("&Sign In..."), wxITEM_NORMAL, false);
    AppendItem(m_accountMenu, ID_REDEEM_CODE, _("&Redeem Code..."), wxITEM_NORMAL, false);
    m_accountMenu->AppendSeparator();
    AppendItem(m_accountMenu, ID_UPDATE_CONTENT, WithAccelerator(_("&Update Content"), "F5"), wxITEM_NORMAL, false);
    AppendItem(m_accountMenu, ID_SHOP, _("&Shop..."), wxITEM_NORMAL, false);
    AppendItem(m_accountMenu, ID_NEWS, _("&News..."), wxITEM_NORMAL, false);
    m_accountMenu->AppendSeparator();
    // wxID_PREFERENCES, wxID_EXIT and wxID_ABOUT are stock ids. On macOS the toolkit uses them to
    // move these entries into the application menu, so they should not be replaced with private
    // ids.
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
    // The toolkit flips the tick of a check entry before it sends the event. Where the state is
    // changed by another route, such as btn_repeat, btn_shuffle or btn_sound, the tick must be set
    // in code to stay in step.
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

    // The frame owns the bar from here, the bar owns its menus and the menus own their entries;
    // the members are plain pointers for later access and must not be deleted.
    SetMenuBar(m_menuBar);
}

// Runs before the base class destroys the child windows. Events sent during that teardown would
// otherwise reach handler methods of an object whose own part is already gone. The other
// destructors that call DisconnectAll do so for the same reason.
ContentList::~ContentList() { m_connections.DisconnectAll(); }

// Runs once, at the first idle moment. The sash position given during construction can be changed
// while the splitter still lacks its final size, so the 200 pixels for the category pane are set
// again here.
void ContentList::m_contentListSplitterOnIdle(wxIdleEvent&) {
    m_contentListSplitter->SetSashPosition(200);
    // Event type, handler and target are the same as in the Connect call. If they did not match,
    // the handler would stay connected and pull the sash back to 200 at idle moments, undoing what
    // the user drags.
    m_contentListSplitter->Disconnect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_contentListSplitterOnIdle),
                                      nullptr, this);
}

// The same one-shot scheme for the list and detail panes. It has to wait for the real size because
// the position is relative: in a splitter 900 pixels wide, 0 puts the sash at about 450.
void ContentList::m_contentItemSplitterOnIdle(wxIdleEvent&) {
    // 0: the middle of the splitter.
    m_contentItemSplitter->SetSashPosition(0);
    // Without this step the sash would return to the middle whenever the program goes idle.
    m_contentItemSplitter->Disconnect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_contentItemSplitterOnIdle),
                                      nullptr, this);
}

// One-shot placement for the audio view. The 200 is also the minimum pane size of this splitter,
// so the metadata pane starts at its smallest width and, through the sash gravity, gains the width
// added later.
void ContentList::m_audioViewOnIdle(wxIdleEvent&) {
    m_audioView->SetSashPosition(200);
    m_audioView->Disconnect(wxEVT_IDLE, wxIdleEventHandler(ContentList::m_audioViewOnIdle), nullptr, this);
}

// ---------------------------------------------------------------------------
// BrowserFrame and ReaderFrame

BrowserFrame::BrowserFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style) {
    // Builds an empty browser shell: an info bar above a page container that takes the remaining
    // height. Pages are added to m_simplebook afterwards.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxSize(640, 480), wxDefaultSize);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_infoBar = new wxInfoBar(this);
    sizer->Add(m_infoBar, 0, wxEXPAND, 0);
    // A simple book has no tabs, so the user cannot change pages by hand; the visible page is the
    // one selected in code.
    m_simplebook = new wxSimplebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    sizer->Add(m_simplebook, 1, wxEXPAND, 0);
    SetSizer(sizer);
    Layout();
    // CreateToolBar attaches the bar to the frame, which places it outside the sizer; it must not
    // be added to the sizer too. The bar starts hidden and without tools.
    m_toolBar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER, wxID_ANY);
    m_toolBar->Hide();
    // Tools take effect only after Realize, so it has to be called again when tools are added
    // later.
    m_toolBar->Realize();
    Centre(wxBOTH);
    m_connections.Connect(this, wxID_ANY, wxEVT_ACTIVATE, wxActivateEventHandler(BrowserFrame::OnWindowActivate),
                          this);
}

BrowserFrame::~BrowserFrame() { m_connections.DisconnectAll(); }

ReaderFrame::ReaderFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style) {
    // A single web view fills the client area. Both size hints are wxDefaultSize, so the frame
    // sets no minimum or maximum, unlike ContentList and BrowserFrame.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* sizer = new wxBoxSizer(wxHORIZONTAL);
    m_webView = WebViewHelper::NewWebView(this, wxID_ANY, wxT("about:blank"), wxDefaultPosition, wxDefaultSize,
                                          wxWebViewBackendDefault, 0, wxWebViewNameStr);
    sizer->Add(m_webView, 1, wxEXPAND, 5);
    SetSizer(sizer);
    Layout();
    // wxTB_TEXT shows labels with the tools. The bar is realised while still empty; adding tools
    // calls for another Realize.
    m_toolBar = CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT, wxID_ANY);
    m_toolBar->Realize();
    Centre(wxBOTH);
    m_connections.Connect(this, wxID_ANY, wxEVT_ACTIVATE, wxActivateEventHandler(ReaderFrame::OnWindowActivate),
                          this);
    // OnWindowClose takes the place of the default, which destroys the frame; the window goes away
    // only if the handler destroys it or skips the event.
    m_connections.Connect(this, wxID_ANY, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(ReaderFrame::OnWindowClose), this);
    m_connections.Connect(this, wxID_ANY, wxEVT_KEY_DOWN, wxKeyEventHandler(ReaderFrame::OnKeyDown), this);
}

ReaderFrame::~ReaderFrame() { m_connections.DisconnectAll(); }

// ---------------------------------------------------------------------------
// The main window's panels

SubscriptionsPanel::SubscriptionsPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                       long style) {
    // Shows a caption over a table that starts with columns but no rows. The list has proportion 1
    // and fills the height below the caption.
    Create(parent, id, pos, size, style);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    m_subscriptionsLabel = NewStaticText(this, _("Subscriptions in this account"));
    sizer->Add(m_subscriptionsLabel, 0, wxALL, 5);
    m_subscriptionsList = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_ROW_LINES);
    // One row per column, from left to right. A record added to the list needs five values in this
    // same order, so changing the table also changes what the code that fills it must supply. The
    // two date columns have fixed starting widths, and the price is right-aligned so that amounts
    // line up.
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
    for (const auto& column : columns) {
        // wxDATAVIEW_CELL_INERT makes the cells read-only: they can be neither edited nor
        // activated. The user may still change the column widths.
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
    // Shows a picture and a message in the middle of the panel. Two spacers of proportion 1, one
    // before and one after the content, take equal shares of the spare height. With 200 pixels to
    // spare, 100 go above and 100 below.
    Create(parent, id, pos, size, style);
    SetBackgroundColour(System(wxSYS_COLOUR_WINDOW));
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    m_emptyBitmap = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    sizer->Add(m_emptyBitmap, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // The label sizes itself, but its place is set by the sizer: after changing the text the panel
    // needs a Layout call, or the new text will be off centre.
    m_messageText = NewStaticText(this, _("Sign in to access your cloud content"));
    m_messageText->SetForegroundColour(System(wxSYS_COLOUR_GRAYTEXT));
    sizer->Add(m_messageText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    SetSizer(sizer);
    Layout();
}

NoContentPanel::~NoContentPanel() = default;

LoadingPanel::LoadingPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
    // Centres an animation and a caption with the same pair of spacers as NoContentPanel. The
    // animation has none loaded yet; one must be set and started from outside the constructor.
    Create(parent, id, pos, size, style);
    SetBackgroundColour(WHITE);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    m_loadingAnimation = new wxAnimationCtrl(this, wxID_ANY, wxNullAnimation, wxDefaultPosition, wxSize(32, 32),
                                             wxAC_DEFAULT_STYLE);
    sizer->Add(m_loadingAnimation, 0, wxALIGN_CENTER | wxALL, 5);
    // The label is expanded to the panel's width and centres its text inside itself. Text of
    // another length therefore stays centred without a new layout.
    m_loadingText = NewStaticText(this, _("Loading..."), wxALIGN_CENTRE);
    m_loadingText->SetFont(wxFont(13, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                                  wxEmptyString));
    sizer->Add(m_loadingText, 0, wxEXPAND | wxALL, 5);
    sizer->Add(0, 0, 1, wxEXPAND, 5);
    SetSizer(sizer);
    Layout();
}

LoadingPanel::~LoadingPanel() = default;

// ---------------------------------------------------------------------------
// Account and shop dialogs

namespace {

// The white panel that holds a dialog's content.
wxPanel* NewContentPanel(wxDialog* dialog) {
    // The dialog is the parent and will destroy the panel. Controls that belong on the white area
    // must be created as children of this panel, not of the dialog, and the dialog's standard
    // buttons stay outside it.
    wxPanel* panel = new wxPanel(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    panel->SetBackgroundColour(WHITE);
    return panel;
}

// A standard button of the dialog, with the toolkit's stock label.
wxButton* NewStdButton(wxDialog* dialog, wxStdDialogButtonSizer* sizer, wxWindowID id) {
    wxButton* button = new wxButton(dialog, id);
    // AddButton only files the button by its id and accepts the standard ids alone. Realize
    // arranges the filed buttons in the order usual on the platform, so callers must call it after
    // the last button; the order of the NewStdButton calls does not decide the order on screen.
    sizer->AddButton(button);
    return button;
}

// Last layout step of the dialogs. Fit replaces the size passed to Create with the smallest one
// that holds the content, but not below the minimum set on the top sizer. Centre must come after
// Fit, since it works from the final size.
void FinishDialog(wxDialog* dialog, wxSizer* top) {
    dialog->SetSizer(top);
    dialog->Layout();
    top->Fit(dialog);
    dialog->Centre(wxBOTH);
}

} // namespace

SignInDialog::SignInDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                           const wxSize& size, long style) {
    // Builds the form with email and password over an OK and Cancel row. The fields sit in a
    // column beside the logo on the white panel.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // The floor for the Fit call in FinishDialog: the content area is at least 350 pixels wide,
    // and -1 leaves the height to the content.
    top->SetMinSize(wxSize(350, -1));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_logoBitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    // Hidden, so it takes no room and the fields start at the left edge. To use it, set a bitmap,
    // show it and lay the dialog out again.
    m_logoBitmap->Hide();
    panelSizer->Add(m_logoBitmap, 0, wxALL, 5);
    wxBoxSizer* fieldSizer = new wxBoxSizer(wxVERTICAL);
    m_headingText = NewStaticText(m_panel, _("Sign in with your email and password"));
    fieldSizer->Add(m_headingText, 0, wxALL, 5);
    m_emailLabel = NewStaticText(m_panel, _("Email:"));
    fieldSizer->Add(m_emailLabel, 0, wxALL, 5);
    m_emailTextCtrl = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    // Links the field to m_email: the validator holds a pointer to the member and copies the text
    // in either direction when the dialog's data is transferred. SetValidator clones its argument,
    // so the temporary is fine. wxFILTER_NONE accepts any characters, so the form of the address
    // is not checked here.
    m_emailTextCtrl->SetValidator(wxTextValidator(wxFILTER_NONE, &m_email));
    fieldSizer->Add(m_emailTextCtrl, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    m_passwordLabel = NewStaticText(m_panel, _("Password:"));
    fieldSizer->Add(m_passwordLabel, 0, wxALL, 5);
    m_passwordTextCtrl = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        wxTE_PASSWORD);
    // Works like the email field, with m_password as the other end. wxTE_PASSWORD hides only the
    // display; the member receives the text as typed.
    m_passwordTextCtrl->SetValidator(wxTextValidator(wxFILTER_NONE, &m_password));
    fieldSizer->Add(m_passwordTextCtrl, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    panelSizer->Add(fieldSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    // OnDialogClose comes before the dialog's default for the close box, which acts like a press
    // of Cancel. That default is reached only if the handler skips the event.
    m_connections.Connect(this, wxID_ANY, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(SignInDialog::OnDialogClose), this);
    // Focus events do not climb to parent windows, so the link is made on the field itself. The
    // native control needs the event too, for its caret for example, and gets it only when the
    // handler skips it.
    m_connections.Connect(m_passwordTextCtrl, wxID_ANY, wxEVT_SET_FOCUS,
                          wxFocusEventHandler(SignInDialog::OnPasswordTextCtrlSetFocus), this);
    // The click meets this handler on the button before it climbs to the dialog. The dialog's own
    // OK handling, which validates, transfers the fields and closes with wxID_OK, follows only if
    // the handler skips the event; otherwise the handler has to close the dialog itself.
    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(SignInDialog::OnOKButtonClick),
                          this);
}

SignInDialog::~SignInDialog() { m_connections.DisconnectAll(); }

RedeemCodeDialog::RedeemCodeDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style) {
    // A picture beside one text field for the code, on the white panel. Cancel is left to the
    // toolkit, which closes the dialog with wxID_CANCEL.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 150));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_bitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    panelSizer->Add(m_bitmap, 0, wxALL, 5);
    wxBoxSizer* fieldSizer = new wxBoxSizer(wxVERTICAL);
    m_headingText = NewStaticText(m_panel, _("Please enter the code you wish to redeem:"));
    fieldSizer->Add(m_headingText, 0, wxALL, 5);
    // The spacer takes the spare height of the column, so the heading stays at the top and the
    // code field moves to the bottom of the panel.
    fieldSizer->Add(0, 0, 1, wxEXPAND, 5);
    m_codeLabel = NewStaticText(m_panel, _("Code:"));
    fieldSizer->Add(m_codeLabel, 0, wxALL, 5);
    // Has no validator, so the entered code is not copied to a member; it has to be read from the
    // control while the dialog still exists.
    m_codeTextCtrl = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    fieldSizer->Add(m_codeTextCtrl, 0, wxEXPAND | wxALL, 5);
    panelSizer->Add(fieldSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    // Takes the click ahead of the dialog's default OK handling, as in SignInDialog: without a
    // skip, the dialog stays open until the handler ends it.
    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(RedeemCodeDialog::OnOKButtonClick), this);
}

RedeemCodeDialog::~RedeemCodeDialog() { m_connections.DisconnectAll(); }

WebDialog::WebDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                     long style) {
    // A frame for content supplied later: an empty white panel above OK and Cancel. Until
    // something is added, the minimum of 400 by 150 alone determines the size of the content.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 150));
    m_panel = NewContentPanel(this);
    // Kept as a member so that controls can be added to it. They must be children of m_panel, and
    // the dialog has to be fitted again afterwards, because FinishDialog measured it while it was
    // empty.
    m_fieldSizer = new wxBoxSizer(wxVERTICAL);
    SetPanelSizer(m_panel, m_fieldSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    // OK goes to OnOKButtonClick first; the toolkit's closing with wxID_OK follows only when that
    // handler skips the event.
    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(WebDialog::OnOKButtonClick),
                          this);
}

WebDialog::~WebDialog() { m_connections.DisconnectAll(); }

ShopSelectDialog::ShopSelectDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style) {
    // Offers a choice of shops with Cancel as the only standard button. A shop is not confirmed
    // with OK, so whatever is put in the grid has to close the dialog itself.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(300, 120));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    m_headingText = NewStaticText(m_panel, _("Select the shop you wish to visit:"));
    panelSizer->Add(m_headingText, 0, wxALL, 5);
    // Empty until shops are added. Unlike the other grids here, a grid bag places each item at an
    // explicit row and column, and two items may not share a cell. Added items must be children of
    // m_panel, and the dialog needs a new fit.
    m_shopGridSizer = new wxGridBagSizer(0, 0);
    panelSizer->Add(m_shopGridSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxBOTTOM, 5);
    FinishDialog(this, top);
}

ShopSelectDialog::~ShopSelectDialog() = default;

ItemFeedbackDialog::ItemFeedbackDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                       const wxSize& size, long style) {
    // Asks for a star rating of one title, with the cover on the left. The five stars are plain
    // bitmaps made clickable by the connections at the end.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 150));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_coverBitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    panelSizer->Add(m_coverBitmap, 0, wxALL, 5);
    wxBoxSizer* fieldSizer = new wxBoxSizer(wxVERTICAL);
    m_titleLabel = NewStaticText(m_panel, _("Title:"));
    fieldSizer->Add(m_titleLabel, 0, wxLEFT | wxTOP, 5);
    m_titleText = NewStaticText(m_panel, _("[Title]"));
    // Same point size as the normal font of the system, only bold, so the title follows the user's
    // font size.
    m_titleText->SetFont(wxFont(wxNORMAL_FONT->GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                                wxFONTWEIGHT_BOLD, false, wxEmptyString));
    fieldSizer->Add(m_titleText, 0, wxLEFT, 5);
    fieldSizer->Add(0, 0, 1, wxEXPAND, 5);
    m_ratingLabel = NewStaticText(m_panel, _("Rating (Click to Rate):"));
    fieldSizer->Add(m_ratingLabel, 0, wxLEFT | wxTOP, 5);
    wxBoxSizer* starSizer = new wxBoxSizer(wxHORIZONTAL);
    // Holds the addresses of the five members, so the loop below can store the new bitmaps
    // straight into them. The order is the order on screen, left to right, and the array is used
    // again to connect the clicks.
    wxStaticBitmap** stars[] = {&m_star1, &m_star2, &m_star3, &m_star4, &m_star5};
    for (wxStaticBitmap** star : stars) {
        *star = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
        starSizer->Add(*star, 0, wxALL, 5);
    }
    fieldSizer->Add(starSizer, 1, wxEXPAND, 5);
    // The box is worded negatively: a tick means that the question should not be asked again,
    // although the member's name suggests the opposite.
    m_askAgainCheckBox = new wxCheckBox(m_panel, wxID_ANY, _("Do not ask me again"), wxDefaultPosition,
                                        wxDefaultSize, 0);
    fieldSizer->Add(m_askAgainCheckBox, 0, wxALL, 5);
    panelSizer->Add(fieldSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    // Replaces the default reaction to the close box, which is the same as Cancel, unless the
    // handler skips the event.
    m_connections.Connect(this, wxID_ANY, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(ItemFeedbackDialog::OnDialogClose),
                          this);
    // The five stars share one handler, which has to compare the event's object with m_star1 to
    // m_star5 to learn the rating. The connection is made on the bitmaps themselves because mouse
    // events do not climb to the dialog.
    for (wxStaticBitmap** star : stars) {
        m_connections.Connect(*star, wxID_ANY, wxEVT_LEFT_DOWN, wxMouseEventHandler(ItemFeedbackDialog::RatingLeftDown),
                              this);
    }
    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(ItemFeedbackDialog::OnOKButtonClick), this);
}

ItemFeedbackDialog::~ItemFeedbackDialog() { m_connections.DisconnectAll(); }

// ---------------------------------------------------------------------------
// About and export progress

AboutDialog::AboutDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long style) {
    // The white panel holds logo, title and version; the notice and the website link lie below it
    // on the dialog's own background. OK has no handler here, so the toolkit closes the dialog.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 170));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_logoBitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    panelSizer->Add(m_logoBitmap, 0, wxALL, 5);
    wxBoxSizer* textSizer = new wxBoxSizer(wxVERTICAL);
    m_titleText = NewStaticText(m_panel, _("MyLabel"));
    m_titleText->SetFont(wxFont(20, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                                wxEmptyString));
    textSizer->Add(m_titleText, 0, wxALL, 5);
    m_versionText = NewStaticText(m_panel, _("MyLabel"));
    textSizer->Add(m_versionText, 0, wxALL, 5);
    panelSizer->Add(textSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND | wxALL, 0);
    m_noticeText = NewStaticText(this, _("MyLabel"));
    top->Add(m_noticeText, 0, wxLEFT | wxTOP, 5);
    // Serves as both the visible text and the address of the link. FromUTF8 returns an empty
    // string for invalid UTF-8, and a hyperlink control needs a label or an address, so the
    // constant must be valid UTF-8. No handler is connected, which leaves opening the browser to
    // the toolkit.
    const wxString website = wxString::FromUTF8(ApplicationInfo::URL);
    m_websiteLink = new wxHyperlinkCtrl(this, wxID_ANY, website, website, wxDefaultPosition, wxDefaultSize,
                                        wxHL_ALIGN_LEFT | wxHL_CONTEXTMENU | wxNO_BORDER);
    top->Add(m_websiteLink, 0, wxLEFT | wxBOTTOM, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtons->Realize();
    // Set after Realize, once the button is in place: the row is at least 30 pixels high, which
    // leaves some air around the button without a border.
    m_stdButtons->SetMinSize(wxSize(-1, 30));
    top->Add(m_stdButtons, 0, wxEXPAND, 5);
    FinishDialog(this, top);

    // The version text is an ordinary label, yet a left click on it reaches OnAppVersionClick. If
    // the label is replaced by another control, this connection has to move with it.
    m_connections.Connect(m_versionText, wxID_ANY, wxEVT_LEFT_DOWN,
                          wxMouseEventHandler(AboutDialog::OnAppVersionClick), this);
}

AboutDialog::~AboutDialog() { m_connections.DisconnectAll(); }

ExportProgDialog::ExportProgDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                   const wxSize& size, long style) {
    // Shows the progress of an export: two text lines with an optional picture beside them, and a
    // gauge underneath. Nothing here moves the gauge; the code that runs the export has to update
    // it and the texts.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 150));
    // The dialog's own background, not the white of the other dialogs.
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_bitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    m_bitmap->Hide();
    panelSizer->Add(m_bitmap, 0, wxALL, 5);
    wxBoxSizer* columnSizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* rowSizer = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* textSizer = new wxBoxSizer(wxVERTICAL);
    m_titleText = NewStaticText(m_panel, _("MyLabel"));
    textSizer->Add(m_titleText, 0, wxEXPAND | wxALL, 5);
    // Sized to its text as it is now. After a longer text is set, the panel needs a new layout to
    // give the label the width of its column.
    m_detailText = NewStaticText(m_panel, wxEmptyString);
    textSizer->Add(m_detailText, 0, wxEXPAND | wxALL, 5);
    textSizer->Add(0, 0, 1, wxEXPAND, 5);
    rowSizer->Add(textSizer, 1, wxEXPAND, 5);
    m_statusBitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize,
                                        wxBORDER_STATIC);
    // Hidden like m_bitmap, so the text column has the full width. Showing either picture requires
    // a new layout.
    m_statusBitmap->Hide();
    rowSizer->Add(m_statusBitmap, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    columnSizer->Add(rowSizer, 1, wxEXPAND, 5);
    // The range is 0 to 100, so progress must be scaled before it is set: 30 of 120 files done
    // gives 30 * 100 / 120 = 25.
    m_gauge = new wxGauge(m_panel, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 18), wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_gauge->SetValue(0);
    // At the bottom of its column already; a vertical sizer ignores the
    // bottom alignment, and the toolkit refuses it beside wxEXPAND.
    columnSizer->Add(m_gauge, 0, wxEXPAND | wxALL, 5);
    panelSizer->Add(columnSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    // The only button, and no handler is connected to it here: a click gets the toolkit's default,
    // which closes the dialog with wxID_CANCEL. The dialog alone does not tell a running export to
    // stop.
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    FinishDialog(this, top);
}

ExportProgDialog::~ExportProgDialog() = default;

// ---------------------------------------------------------------------------
// Reader dialogs: no white panel; the buttons below without a border.

ReaderSettingsDialog::ReaderSettingsDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& pos, const wxSize& size, long style) {
    // Lays out five settings as rows of label and control, directly on the dialog. The values have
    // no validators, so they must be put into the controls and read back by hand.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(300, 190));
    // Two columns with as many rows as the items need: the ten items below make five rows. Label
    // and control must be added alternately, since one item too few would shift the rest by a
    // cell. Column 1 takes the spare width.
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->AddGrowableCol(1);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    m_themeLabel = NewStaticText(this, _("Theme:"));
    grid->Add(m_themeLabel, 0, wxALL, 5);
    // The position is the value: 0 default, 1 day, 2 night, 3 sepia. The text is translated and
    // unfit for storing. Code that works with the index must change along with the order here; the
    // same goes for the typeface and alignment lists.
    wxString themes[] = {_("Default"), _("Day"), _("Night"), _("Sepia")};
    m_themeChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(themes), themes, 0);
    m_themeChoice->SetSelection(0);
    grid->Add(m_themeChoice, 1, wxALL | wxEXPAND, 5);
    m_typefaceLabel = NewStaticText(this, _("Typeface:"));
    grid->Add(m_typefaceLabel, 0, wxALL, 5);
    wxString typefaces[] = {_("Default"), _("Sans"), _("Serif")};
    m_typefaceChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(typefaces),
                                    typefaces, 0);
    m_typefaceChoice->SetSelection(0);
    grid->Add(m_typefaceChoice, 0, wxALL | wxEXPAND, 5);
    m_alignmentLabel = NewStaticText(this, _("Text Alignment:"));
    grid->Add(m_alignmentLabel, 0, wxALL, 5);
    wxString alignments[] = {_("Default"), _("Left"), _("Justify")};
    m_alignmentChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(alignments),
                                     alignments, 0);
    m_alignmentChoice->SetSelection(0);
    grid->Add(m_alignmentChoice, 0, wxALL | wxEXPAND, 5);
    m_fontSizeLabel = NewStaticText(this, _("Font Size:"));
    grid->Add(m_fontSizeLabel, 0, wxALL, 5);
    // The last three numbers are lowest, highest and starting value: 50 to 400, starting at 100.
    // The line height below uses 80 to 200 with the same start.
    m_fontSizeSpin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxSP_ARROW_KEYS, 50, 400, 100);
    grid->Add(m_fontSizeSpin, 0, wxALL, 5);
    m_lineHeightLabel = NewStaticText(this, _("Line Height:"));
    grid->Add(m_lineHeightLabel, 0, wxALL, 5);
    m_lineHeightSpin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxSP_ARROW_KEYS, 80, 200, 100);
    grid->Add(m_lineHeightSpin, 0, wxALL, 5);
    top->Add(grid, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND, 5);
    FinishDialog(this, top);

    // OnClose receives the close box before the default, which would act as Cancel, and that
    // default runs only if the event is skipped.
    m_connections.Connect(this, wxID_ANY, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(ReaderSettingsDialog::OnClose),
                          this);
    // The toolkit sends this event when the dialog is about to be shown, thus after the
    // constructor has finished. That makes it the place to load current settings into controls
    // that already exist.
    m_connections.Connect(this, wxID_ANY, wxEVT_INIT_DIALOG,
                          wxInitDialogEventHandler(ReaderSettingsDialog::OnInitDialog), this);
}

ReaderSettingsDialog::~ReaderSettingsDialog() { m_connections.DisconnectAll(); }

ReaderNavigateDialog::ReaderNavigateDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& pos, const wxSize& size, long style) {
    // Two pages, chapters and bookmarks, each with a list that starts empty. OK and Cancel lie
    // below the notebook and apply to whichever page is open; they have no handlers here, so the
    // toolkit closes the dialog with their ids.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(240, 350));
    m_notebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    // A page must be a child of the notebook, or AddPage will refuse it. Its sizer is set before
    // the page is added, so the page already knows its minimum size.
    m_chapterPage = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* chapterSizer = new wxBoxSizer(wxVERTICAL);
    m_chapterListBox = new wxListBox(m_chapterPage, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    chapterSizer->Add(m_chapterListBox, 1, wxALL | wxEXPAND, 5);
    SetPanelSizer(m_chapterPage, chapterSizer);
    // The true selects this page, so the dialog opens on the chapters; the bookmarks page is added
    // with false.
    m_notebook->AddPage(m_chapterPage, _("Chapters"), true);
    m_bookmarkPage = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    wxBoxSizer* bookmarkSizer = new wxBoxSizer(wxVERTICAL);
    m_bookmarkListBox = new wxListBox(m_bookmarkPage, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    bookmarkSizer->Add(m_bookmarkListBox, 1, wxALL | wxEXPAND, 5);
    // Enabled from the start, even when no bookmark is selected, so RemoveBookmarkBtnClick has to
    // expect a selection of wxNOT_FOUND.
    m_removeBookmarkBtn = new wxButton(m_bookmarkPage, wxID_ANY, _("Remove"), wxDefaultPosition, wxDefaultSize, 0);
    bookmarkSizer->Add(m_removeBookmarkBtn, 0, wxALL, 5);
    SetPanelSizer(m_bookmarkPage, bookmarkSizer);
    m_notebook->AddPage(m_bookmarkPage, _("Bookmarks"), false);
    top->Add(m_notebook, 1, wxALL | wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND, 5);
    FinishDialog(this, top);

    m_connections.Connect(m_chapterListBox, wxID_ANY, wxEVT_LISTBOX_DCLICK,
                          wxCommandEventHandler(ReaderNavigateDialog::ChapterListBoxDClick), this);
    // The bookmark list reports both single and double clicks, the chapter list only double ones.
    // A double click selects first, so BookmarkListBoxClick can run before BookmarkListBoxDClick
    // for the same bookmark.
    m_connections.Connect(m_bookmarkListBox, wxID_ANY, wxEVT_LISTBOX,
                          wxCommandEventHandler(ReaderNavigateDialog::BookmarkListBoxClick), this);
    m_connections.Connect(m_bookmarkListBox, wxID_ANY, wxEVT_LISTBOX_DCLICK,
                          wxCommandEventHandler(ReaderNavigateDialog::BookmarkListBoxDClick), this);
    m_connections.Connect(m_removeBookmarkBtn, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(ReaderNavigateDialog::RemoveBookmarkBtnClick), this);
}

ReaderNavigateDialog::~ReaderNavigateDialog() { m_connections.DisconnectAll(); }

// ---------------------------------------------------------------------------
// Support, digital-copy result and news

SupportRequestDialog::SupportRequestDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& pos, const wxSize& size, long style) {
    // A form for a message, an email address and consent, with a progress line and gauge in the
    // same column. These last two are visible from the start and must be hidden by other code if
    // they should appear only during collection.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 300));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_bitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    panelSizer->Add(m_bitmap, 0, wxALL, 5);
    wxBoxSizer* fieldSizer = new wxBoxSizer(wxVERTICAL);
    m_messageLabel = NewStaticText(m_panel, _("Describe your issue as detailed as possible:"));
    fieldSizer->Add(m_messageLabel, 0, wxTOP | wxLEFT, 5);
    m_messageTextCtrl = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                       wxTE_MULTILINE);
    // No length limit: the toolkit's multi-line fields have none to set.
    m_messageTextCtrl->SetMinSize(wxSize(-1, 130));
    fieldSizer->Add(m_messageTextCtrl, 0, wxALL | wxEXPAND, 5);
    m_emailLabel = NewStaticText(m_panel, _("Your email address:"));
    fieldSizer->Add(m_emailLabel, 0, wxLEFT, 5);
    m_emailTextCtrl = new wxTextCtrl(m_panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    // Zero means no limit on the length of the text.
    m_emailTextCtrl->SetMaxLength(0);
    fieldSizer->Add(m_emailTextCtrl, 0, wxALL | wxEXPAND, 5);
    // Starts without a tick, so consent takes an action by the user. Nothing here ties the OK
    // button to the box; OnOKButtonClick has to look at it.
    m_consentCheckBox = new wxCheckBox(m_panel, wxID_ANY,
                                       _("I agree to collect support related information about this computer"),
                                       wxDefaultPosition, wxDefaultSize, 0);
    fieldSizer->Add(m_consentCheckBox, 0, wxALL, 5);
    m_progressText = NewStaticText(m_panel, _("Collecting Information..."));
    fieldSizer->Add(m_progressText, 0, wxTOP | wxLEFT, 5);
    // Counts from 0 to 100, so progress has to be given as a percentage.
    m_gauge = new wxGauge(m_panel, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
    m_gauge->SetValue(0);
    fieldSizer->Add(m_gauge, 0, wxALL | wxEXPAND, 5);
    panelSizer->Add(fieldSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtonsCancel = NewStdButton(this, m_stdButtons, wxID_CANCEL);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    // Comes before the toolkit's OK handling. As long as the handler does not skip the event, the
    // dialog stays open, which leaves room to show progress in it.
    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(SupportRequestDialog::OnOKButtonClick), this);
}

SupportRequestDialog::~SupportRequestDialog() { m_connections.DisconnectAll(); }

DigtialCopyResultDialog::DigtialCopyResultDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                                 const wxPoint& pos, const wxSize& size, long style) {
    // Reports a finished import and offers two shortcuts. OK is the only button, and the state of
    // the boxes has to be read from the controls when it is pressed.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 180));
    m_panel = NewContentPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    m_bitmap = new wxStaticBitmap(m_panel, wxID_ANY, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0);
    panelSizer->Add(m_bitmap, 0, wxALL, 5);
    wxBoxSizer* fieldSizer = new wxBoxSizer(wxVERTICAL);
    m_headingText = NewStaticText(m_panel, _("Digital copy imported to library."));
    fieldSizer->Add(m_headingText, 0, wxALL, 5);
    // The "%s" stays until the user of the dialog puts in its own text.
    m_messageText = new wxStaticText(
        m_panel, wxID_ANY,
        _("You may now remove the medium. To access your content later on start %s directly."), wxDefaultPosition,
        wxDefaultSize, 0);
    // Wrapping writes line breaks into the label for the text as it is now, with "%s" still in it.
    // After the name is filled in, the lines have other lengths and Wrap must be called again. The
    // minimum height of 48 keeps room for a few lines, so such a change need not move the boxes
    // below.
    m_messageText->Wrap(340);
    m_messageText->SetMinSize(wxSize(-1, 48));
    fieldSizer->Add(m_messageText, 0, wxALL, 5);
    m_desktopShortcutCheckBox = new wxCheckBox(m_panel, wxID_ANY, _("Create shortcut on Desktop"), wxDefaultPosition,
                                               wxDefaultSize, 0);
    // Ticked in advance, as is the start menu box: a user who just presses OK has asked for both
    // shortcuts.
    m_desktopShortcutCheckBox->SetValue(true);
    fieldSizer->Add(m_desktopShortcutCheckBox, 0, wxALL, 5);
    m_startMenuShortcutCheckBox = new wxCheckBox(m_panel, wxID_ANY, _("Create shortcut in start menu"),
                                                 wxDefaultPosition, wxDefaultSize, 0);
    m_startMenuShortcutCheckBox->SetValue(true);
    fieldSizer->Add(m_startMenuShortcutCheckBox, 0, wxALL, 5);
    panelSizer->Add(fieldSizer, 1, wxEXPAND, 5);
    SetPanelSizer(m_panel, panelSizer);
    top->Add(m_panel, 1, wxEXPAND, 5);
    m_stdButtons = new wxStdDialogButtonSizer();
    m_stdButtonsOK = NewStdButton(this, m_stdButtons, wxID_OK);
    m_stdButtons->Realize();
    top->Add(m_stdButtons, 0, wxEXPAND | wxALL, 5);
    FinishDialog(this, top);

    // The click goes to OnOKButtonClick first; closing with wxID_OK by the toolkit depends on that
    // handler skipping the event.
    m_connections.Connect(m_stdButtonsOK, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(DigtialCopyResultDialog::OnOKButtonClick), this);
}

DigtialCopyResultDialog::~DigtialCopyResultDialog() { m_connections.DisconnectAll(); }

BlogDialog::BlogDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                       const wxSize& size, long style) {
    // Shows one web page at a time, with buttons to step through entries. The view takes the free
    // height, and the spacer at the start of the button row pushes the buttons to the right.
    Create(parent, id, title, pos, size, style);
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 300));
    m_webView = WebViewHelper::NewWebView(this, wxID_ANY, wxT("about:blank"), wxDefaultPosition, wxDefaultSize,
                                          wxWebViewBackendDefault, 0, wxWebViewNameStr);
    top->Add(m_webView, 1, wxALL | wxEXPAND, 5);
    wxBoxSizer* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    buttonSizer->Add(0, 0, 1, wxEXPAND, 5);
    m_prevBtn = new wxButton(this, wxID_ANY, _("Previous"), wxDefaultPosition, wxDefaultSize, 0);
    // Both step buttons start disabled and have to be enabled according to the entry shown, so
    // that no step leads beyond the first or last one.
    m_prevBtn->Enable(false);
    buttonSizer->Add(m_prevBtn, 0, wxALL, 5);
    m_nextBtn = new wxButton(this, wxID_ANY, _("Next"), wxDefaultPosition, wxDefaultSize, 0);
    m_nextBtn->Enable(false);
    buttonSizer->Add(m_nextBtn, 0, wxALL, 5);
    // Has an automatic id instead of a standard one, so the toolkit does not close the dialog on a
    // click. That rests with OnCloseBtnClicked alone.
    m_closeBtn = new wxButton(this, wxID_ANY, _("Close"), wxDefaultPosition, wxDefaultSize, 0);
    buttonSizer->Add(m_closeBtn, 0, wxALL, 5);
    top->Add(buttonSizer, 0, wxEXPAND, 5);
    FinishDialog(this, top);

    m_connections.Connect(m_prevBtn, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(BlogDialog::OnPrevBtnClicked),
                          this);
    m_connections.Connect(m_nextBtn, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(BlogDialog::OnNextBtnClicked),
                          this);
    m_connections.Connect(m_closeBtn, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(BlogDialog::OnCloseBtnClicked),
                          this);
}

BlogDialog::~BlogDialog() { m_connections.DisconnectAll(); }

// ---------------------------------------------------------------------------
// Preference pages

PrefPanelGeneral::PrefPanelGeneral(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style) {
    // A preference page without buttons to confirm: its controls report a change as soon as it is
    // made. No validators are used, so stored settings must be put into the controls from outside.
    Create(parent, id, pos, size, style);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_contentPathLabel = NewStaticText(this, _("Co&ntent Path:"), 0, wxSize(-1, -1));
    top->Add(m_contentPathLabel, 0, wxTOP | wxLEFT, 5);
    // The user can type a path as well as browse for one. wxDIRP_DIR_MUST_EXIST restricts the
    // choice to existing folders, but a typed path may still be incomplete while it is being
    // entered.
    m_contentDirPicker = new wxDirPickerCtrl(this, wxID_ANY, wxEmptyString, _("Select a folder"), wxDefaultPosition,
                                             wxSize(-1, -1), wxDIRP_USE_TEXTCTRL | wxDIRP_DIR_MUST_EXIST);
    m_contentDirPicker->SetMinSize(wxSize(350, -1));
    top->Add(m_contentDirPicker, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);
    m_recommendationsCheckBox = new wxCheckBox(this, wxID_ANY, _("Display recommended content and updates"),
                                               wxDefaultPosition, wxDefaultSize, 0);
    top->Add(m_recommendationsCheckBox, 0, wxALL, 5);
    m_usageDataCheckBox = new wxCheckBox(this, wxID_ANY, _("Collect anonymous usage data"), wxDefaultPosition,
                                         wxDefaultSize, 0);
    top->Add(m_usageDataCheckBox, 0, wxALL, 5);
    m_connectionSettingsBtn = new wxButton(this, wxID_ANY, _("Change &proxy settings..."), wxDefaultPosition,
                                           wxDefaultSize, 0);
    top->Add(m_connectionSettingsBtn, 0, wxALL, 5);
    SetSizer(top);
    Layout();

    m_connections.Connect(m_contentDirPicker, wxID_ANY, wxEVT_DIRPICKER_CHANGED,
                          wxFileDirPickerEventHandler(PrefPanelGeneral::OnContentDirChanged), this);
    // The event comes from clicks by the user; SetValue on a check box does not send it. Loading
    // the stored state into the boxes therefore does not run these handlers.
    m_connections.Connect(m_recommendationsCheckBox, wxID_ANY, wxEVT_CHECKBOX,
                          wxCommandEventHandler(PrefPanelGeneral::OnRecommendationsChecked), this);
    m_connections.Connect(m_usageDataCheckBox, wxID_ANY, wxEVT_CHECKBOX,
                          wxCommandEventHandler(PrefPanelGeneral::OnUsageDataClicked), this);
    m_connections.Connect(m_connectionSettingsBtn, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(PrefPanelGeneral::OnConnectionSettingsClicked), this);
}

PrefPanelGeneral::~PrefPanelGeneral() { m_connections.DisconnectAll(); }

// The proxy settings. The check box and the three text fields are tied to members by validators,
// while the port has none and must be set and read by hand. m_useProxy needs its starting value
// because the validator may read it before anything else has written it.
PrefPanelNetwork::PrefPanelNetwork(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   long style)
    : m_useProxy(false) {
    Create(parent, id, pos, size, style);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_useProxyCheckBox = new wxCheckBox(this, wxID_ANY, _("Use Proxy"), wxDefaultPosition, wxDefaultSize, 0);
    // Holds a pointer to m_useProxy and copies the tick to or from it when the page's data is
    // transferred. The member does not follow single clicks; OnUseProxyChanged is told about
    // those.
    m_useProxyCheckBox->SetValidator(wxGenericValidator(&m_useProxy));
    top->Add(m_useProxyCheckBox, 0, wxALL, 5);
    // Groups everything that matters only with a proxy, so the block can be shown, hidden or
    // walked through as a unit. It starts visible and enabled regardless of m_useProxy.
    m_proxySizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* serverSizer = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* hostSizer = new wxBoxSizer(wxVERTICAL);
    m_proxyHostLabel = NewStaticText(this, _("Proxy Host:"));
    hostSizer->Add(m_proxyHostLabel, 0, wxALL, 2);
    m_proxyHostTextCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    // Zero lifts the length limit, here and on the two login fields.
    m_proxyHostTextCtrl->SetMaxLength(0);
    m_proxyHostTextCtrl->SetValidator(wxGenericValidator(&m_proxyHost));
    hostSizer->Add(m_proxyHostTextCtrl, 0, wxALL | wxEXPAND, 2);
    serverSizer->Add(hostSizer, 1, wxEXPAND, 5);
    wxBoxSizer* portSizer = new wxBoxSizer(wxVERTICAL);
    m_proxyPortLabel = NewStaticText(this, _("Proxy Port:"));
    portSizer->Add(m_proxyPortLabel, 0, wxALL, 2);
    // Covers the whole range of a 16-bit port number and starts at 8080. The lower bound also lets
    // 0 through, so code that uses the port has to treat 0 itself.
    m_proxyPortSpin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS, 0, 65535, 8080);
    m_proxyPortSpin->SetMinSize(wxSize(100, -1));
    portSizer->Add(m_proxyPortSpin, 0, wxALL, 2);
    serverSizer->Add(portSizer, 0, wxEXPAND, 5);
    m_proxySizer->Add(serverSizer, 1, wxEXPAND, 5);
    // Filled row by row: the first two items are the labels, the next two the fields. "Login:"
    // lands in column 0 of row 0 and its field in column 0 of row 1, with the password pair in
    // column 1. Changing the order of the Add calls would separate labels from fields.
    wxGridSizer* loginSizer = new wxGridSizer(0, 2, 0, 0);
    m_loginLabel = NewStaticText(this, _("Login:"));
    loginSizer->Add(m_loginLabel, 0, wxALL, 2);
    m_passwordLabel = NewStaticText(this, _("Password:"));
    loginSizer->Add(m_passwordLabel, 0, wxALL, 2);
    m_loginTextCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    m_loginTextCtrl->SetMaxLength(0);
    m_loginTextCtrl->SetValidator(wxGenericValidator(&m_proxyLogin));
    loginSizer->Add(m_loginTextCtrl, 0, wxALL | wxEXPAND, 2);
    m_passwordTextCtrl = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        wxTE_PASSWORD);
    m_passwordTextCtrl->SetMaxLength(0);
    m_passwordTextCtrl->SetValidator(wxGenericValidator(&m_proxyPassword));
    loginSizer->Add(m_passwordTextCtrl, 0, wxALL | wxEXPAND, 2);
    m_proxySizer->Add(loginSizer, 0, wxEXPAND, 5);
    m_noteLabel = NewStaticText(this, _("Note: Only HTTP Basic Authentification is supported."));
    m_proxySizer->Add(m_noteLabel, 0, wxALL, 5);
    top->Add(m_proxySizer, 0, wxEXPAND, 5);
    SetSizer(top);
    Layout();

    m_connections.Connect(m_useProxyCheckBox, wxID_ANY, wxEVT_CHECKBOX,
                          wxCommandEventHandler(PrefPanelNetwork::OnUseProxyChanged), this);
    // A text field sends this event for changes made by SetValue too, not only for typing. Loading
    // stored values can thus run the three text handlers, which must not take that for an edit by
    // the user; ChangeValue sets text without the event.
    m_connections.Connect(m_proxyHostTextCtrl, wxID_ANY, wxEVT_TEXT,
                          wxCommandEventHandler(PrefPanelNetwork::OnProxyHostChanged), this);
    m_connections.Connect(m_proxyPortSpin, wxID_ANY, wxEVT_SPINCTRL,
                          wxSpinEventHandler(PrefPanelNetwork::OnProxyPortChanged), this);
    m_connections.Connect(m_loginTextCtrl, wxID_ANY, wxEVT_TEXT, wxCommandEventHandler(PrefPanelNetwork::OnLoginChanged),
                          this);
    m_connections.Connect(m_passwordTextCtrl, wxID_ANY, wxEVT_TEXT,
                          wxCommandEventHandler(PrefPanelNetwork::OnPasswordChanged), this);
}

PrefPanelNetwork::~PrefPanelNetwork() { m_connections.DisconnectAll(); }

PrefPanelAdvanced::PrefPanelAdvanced(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style) {
    // A page with a single action. It keeps no setting, so there is nothing to load or transfer;
    // the click goes straight to OnResetWebCacheClicked.
    Create(parent, id, pos, size, style);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_resetImageCacheBtn = new wxButton(this, wxID_ANY, _("Reset Image Cache"), wxDefaultPosition, wxDefaultSize, 0);
    top->Add(m_resetImageCacheBtn, 0, wxALL, 5);
    SetSizer(top);
    Layout();

    m_connections.Connect(m_resetImageCacheBtn, wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(PrefPanelAdvanced::OnResetWebCacheClicked), this);
}

PrefPanelAdvanced::~PrefPanelAdvanced() { m_connections.DisconnectAll(); }

// Playback options, with no event connected on this page. The two flags travel through validators
// and start as false so that a first transfer shows empty boxes. A change becomes known only when
// the page's data is transferred or its controls are read.
PrefPanelPlayback::PrefPanelPlayback(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style)
    : m_disableHardwareAcceleration(false), m_outputSpdif(false) {
    Create(parent, id, pos, size, style);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_hardwareAccelerationCheckBox = new wxCheckBox(this, wxID_ANY, _("Disable Hardware Acceleration"),
                                                    wxDefaultPosition, wxDefaultSize, 0);
    // The sense is reversed compared with the control's name: a tick sets
    // m_disableHardwareAcceleration to true, which stands for acceleration being off.
    m_hardwareAccelerationCheckBox->SetValidator(wxGenericValidator(&m_disableHardwareAcceleration));
    top->Add(m_hardwareAccelerationCheckBox, 0, wxALL, 5);
    m_spdifCheckBox = new wxCheckBox(this, wxID_ANY, _("Output AC3 audio through SPDIF"), wxDefaultPosition,
                                     wxDefaultSize, 0);
    m_spdifCheckBox->SetValidator(wxGenericValidator(&m_outputSpdif));
    top->Add(m_spdifCheckBox, 0, wxALL, 5);
    m_aspectRatioLabel = NewStaticText(this, _("Video aspect ratio correction:"));
    top->Add(m_aspectRatioLabel, 0, wxALL, 5);
    wxString aspectRatios[] = {_("Use native resolution"), _("Scale video for 16:9 display")};
    // Not tied to a member, unlike the boxes above. The index is the setting, 0 for native
    // resolution and 1 for 16:9 scaling, and must be set and read through the control.
    m_aspectRatioChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(aspectRatios),
                                       aspectRatios, 0);
    m_aspectRatioChoice->SetSelection(0);
    top->Add(m_aspectRatioChoice, 0, wxALL, 5);
    SetSizer(top);
    Layout();
}

PrefPanelPlayback::~PrefPanelPlayback() = default;

// Settings for burning discs and for the cache folder. Only the device is tied to a member; speed,
// folder and size have to be loaded and read through their controls.
PrefPanelBurn::PrefPanelBurn(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : m_device(0) {
    Create(parent, id, pos, size, style);
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    // Two columns filled row by row: the two labels make the first row, the two lists the second.
    // Column 0 grows, so long device names get the spare width while the speed list keeps its
    // size.
    wxFlexGridSizer* deviceSizer = new wxFlexGridSizer(0, 2, 0, 0);
    deviceSizer->AddGrowableCol(0);
    m_deviceLabel = NewStaticText(this, _("Device:"));
    deviceSizer->Add(m_deviceLabel, 0, wxALL, 5);
    m_speedLabel = NewStaticText(this, _("Burn Speed:"));
    deviceSizer->Add(m_speedLabel, 0, wxALL, 5);
    m_deviceChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    // For a choice control the validator copies the index of the selection, not its text, into
    // m_device. The list starts empty, so the devices must be added before a transfer; until then
    // index 0 names no entry. An index also depends on the order in which the devices are listed.
    m_deviceChoice->SetValidator(wxGenericValidator(&m_device));
    deviceSizer->Add(m_deviceChoice, 0, wxALL | wxEXPAND, 5);
    // Read by position: 0 safe mode, 1 minimum, 2 maximum. The translated text should not be
    // compared or stored.
    wxString speeds[] = {_("Safe Mode"), _("Min"), _("Max")};
    m_speedChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, WXSIZEOF(speeds), speeds, 0);
    m_speedChoice->SetSelection(0);
    deviceSizer->Add(m_speedChoice, 0, wxALL, 5);
    top->Add(deviceSizer, 0, wxEXPAND, 5);
    m_cacheFolderLabel = NewStaticText(this, _("Cache Folder:"));
    top->Add(m_cacheFolderLabel, 0, wxALL, 5);
    m_cacheDirPicker = new wxDirPickerCtrl(this, wxID_ANY, wxEmptyString, _("Select a folder"), wxDefaultPosition,
                                           wxDefaultSize, wxDIRP_DEFAULT_STYLE);
    top->Add(m_cacheDirPicker, 0, wxALL | wxEXPAND, 5);
    m_cacheSizeLabel = NewStaticText(this, _("Cache Folder Size (MB):"));
    top->Add(m_cacheSizeLabel, 0, wxALL, 5);
    // The value is in megabytes, as the label says, from 3 up to 9999999. Turning it into bytes
    // needs a 64-bit type: already 4096 MB is 4294967296 bytes, one more than 32 bits can hold.
    m_cacheSizeSpin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxSP_ARROW_KEYS, 3, 9999999, 3);
    top->Add(m_cacheSizeSpin, 0, wxALL, 5);
    m_clearCacheBtn = new wxButton(this, wxID_ANY, _("Clear Cache"), wxDefaultPosition, wxDefaultSize, 0);
    top->Add(m_clearCacheBtn, 0, wxALL, 5);
    SetSizer(top);
    Layout();

    // The only event this page connects; changes to the other controls are not reported as they
    // happen.
    m_connections.Connect(m_clearCacheBtn, wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(PrefPanelBurn::clearCacheClick),
                          this);
}

PrefPanelBurn::~PrefPanelBurn() { m_connections.DisconnectAll(); }
