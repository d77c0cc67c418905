// Every layout class built under the headless X server: construction and
// destruction, spot checks of the widget trees as tables, one table of
// every handler reached by its event, the main window's menus, splitters
// and minimum size, and translated texts.
#include "LayoutProbes.h"

#include "support/TestSupport.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/dirctrl.h>
#include <wx/settings.h>
#include <wx/spinctrl.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>
#include <wx/uiaction.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include <algorithm>
#include <set>

using QeraTest::LayoutProbe;

// GLib drops its first quark table on purpose when the table grows, which
// the web views' WebKit makes it do; the table's stack holds only GLib's
// frames. Added to the suppressions file for this program alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

namespace {

// Resources (the transport glyphs) from the build tree, laid out as
// installed.
class LayoutsTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, because the paths must be set before a layout
    // loads its first glyph. On Unix wxStandardPaths builds the resources folder from the install
    // prefix and the application name together, so both are set here, and changing either one
    // moves the folder that the bitmap checks further down depend on.
    static void SetUpTestSuite() {
        wxStandardPaths::Get().SetInstallPrefix(QERA_BUILD_DIR);
        wxTheApp->SetAppName("QERA Player");
    }

    // The layout, shown; a panel on a host frame.
    LayoutProbe* open(const std::string& layout, bool show = true) {
        // Stays null for a layout that is a top-level window itself. Only a panel needs a parent,
        // so only then is a plain frame made, titled with the layout's name, and makeProbe is
        // handed either that frame or null.
        wxFrame* host = nullptr;
        if (!QeraTest::isTopLevel(layout)) {
            host = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(layout));
            host->SetSizer(new wxBoxSizer(wxVERTICAL));
        }
        LayoutProbe* probe = QeraTest::makeProbe(layout, host);
        if (host != nullptr) {
            // The member name "panel" stands for the layout's own panel. Proportion 1 with
            // wxEXPAND makes it fill the frame in both directions, and the Layout call that
            // follows is needed because adding to a sizer does not move or size anything by
            // itself.
            host->GetSizer()->Add(static_cast<wxWindow*>(probe->member("panel")), 1, wxEXPAND);
            host->Layout();
        }
        // Tests that only read properties pass false, which spares them the wait for the window to
        // appear. Tests that need real sizes, a real pointer or a drawn window keep the default.
        // The check is a non-fatal one, so a window that fails to show is still recorded below and
        // torn down.
        if (show) {
            EXPECT_TRUE(QeraTest::showAndWait(static_cast<wxTopLevelWindow*>(probe->window()))) << layout;
        }
        // Each probe is recorded in the order it was built, since TearDown walks the list
        // backwards. A test never destroys what it gets from here unless it also takes the entry
        // out of the list.
        _open.push_back(probe);
        return probe;
    }

    // Looks a member up by name and checks its class at run time. T may be a base class, so a
    // table can ask for wxControl or wxWindow and cover many kinds of control. Asking for a sizer
    // works too, because the probe hands out plain wxObject pointers.
    template <class T>
    T* member(LayoutProbe* probe, const std::string& name) {
        wxObject* object = probe->member(name);
        // These checks cannot be fatal ones, as gtest's ASSERT macros need a function returning
        // void. An unknown name therefore fails twice, here and after the cast of the null
        // pointer, and null is returned. A caller that goes on to use the result in a loop should
        // assert on it first.
        EXPECT_NE(nullptr, object) << name;
        T* typed = dynamic_cast<T*>(object);
        EXPECT_NE(nullptr, typed) << name << " is not of the expected class";
        return typed;
    }

    // Newest first: the toolkit's native folder button parents its dialog
    // to the application's first window, which must outlive it.
    void TearDown() override {
        for (auto it = _open.rbegin(); it != _open.rend(); ++it) {
            LayoutProbe* probe = *it;
            // A frame that a test has closed is already queued for deletion by the toolkit.
            // Destroying it here as well would delete it twice, so it is left to the queue.
            if (!wxTheApp->IsScheduledForDestruction(probe->window())) {
                QeraTest::destroyLayout(probe);
            }
        }
        // Queued window deletions are carried out from the event loop. Pumping it here lets them
        // happen before the next test starts, so that no window of this test takes focus or events
        // from the next one.
        QeraTest::pumpEvents();
    }

    // The layouts this test has built and not yet seen destroyed, oldest first. The vector holds
    // plain pointers and frees nothing by itself: TearDown does that. An entry whose window is
    // gone must be erased, or TearDown would call through a dangling pointer.
    std::vector<LayoutProbe*> _open;
};

// Turns toolkit text into a std::string in UTF-8, so that it compares with the narrow literals in
// the tables and gtest prints it readably when a check fails.
std::string utf8(const wxString& text) { return text.utf8_string(); }

} // namespace

// Builds the layouts one after another and leaves each on the screen while the next is made, so
// they also have to live side by side. Their destruction is the second half of the test and
// happens in TearDown, newest first.
TEST_F(LayoutsTest, EveryLayoutConstructsShowsAndIsDestroyed) {
    // The loop below would pass quietly over a layout missing from the list, so the size is pinned
    // first. Adding or removing a layout means changing this number along with the list.
    ASSERT_EQ(23u, QeraTest::layoutNames().size());
    for (const std::string& layout : QeraTest::layoutNames()) {
        SCOPED_TRACE(layout);
        LayoutProbe* probe = open(layout);
        EXPECT_TRUE(probe->window()->IsShown());
        // Nothing ran before the user did anything but the window's own
        // activation, focus and size handling.
        for (const QeraTest::HandlerCall& call : probe->calls) {
            // A recorded call is allowed here as long as its event was passed on with Skip. A
            // handler that ran and kept its event would have taken activation, focus or size
            // handling away from the toolkit.
            EXPECT_TRUE(call.skipped) << call.handler;
        }
    }
}

// Frames and dialogs keep their minimum in different places, so the one table is checked in two
// ways. A frame must report exactly the row's size as its minimum, while a dialog must be at least
// that large, both in its top sizer's minimum and in the client area it was given.
TEST_F(LayoutsTest, TitlesAndMinimumSizesAreTheWindowsOwn) {
    struct Case {
        const char* layout;
        const char* title;
        wxSize minimum; // frames: the size hints; dialogs: the top sizer's minimum
        bool resizable;
    };
    const Case cases[] = {
        {"ContentList", "Vell Player", wxSize(600, 400), true},
        {"BrowserFrame", "", wxSize(640, 480), true},
        {"ReaderFrame", "", wxDefaultSize, true},
        {"SignInDialog", "Sign In", wxSize(350, -1), false},
        {"RedeemCodeDialog", "Redeem Code", wxSize(400, 150), false},
        {"WebDialog", "", wxSize(400, 150), false},
        {"ShopSelectDialog", "Shop", wxSize(300, 120), false},
        {"ItemFeedbackDialog", "Rate and Share", wxSize(400, 150), false},
        {"AboutDialog", "About", wxSize(400, 170), false},
        {"ExportProgDialog", "", wxSize(400, 150), false},
        {"ReaderSettingsDialog", "Book Display Settings", wxSize(300, 190), false},
        {"ReaderNavigateDialog", "Go To", wxSize(240, 350), true},
        {"SupportRequestDialog", "Contact Support", wxSize(400, 300), false},
        {"DigtialCopyResultDialog", "Digital Copy", wxSize(400, 180), false},
        {"BlogDialog", "News", wxSize(400, 300), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // The window is not shown: title, style flags and size hints are set by the constructor
        // and can be read without a screen.
        LayoutProbe* probe = open(c.layout, false);
        wxTopLevelWindow* window = static_cast<wxTopLevelWindow*>(probe->window());
        EXPECT_EQ(c.title, utf8(window->GetTitle()));
        EXPECT_EQ(c.resizable, (window->GetWindowStyleFlag() & wxRESIZE_BORDER) != 0);
        if (dynamic_cast<wxDialog*>(window) != nullptr) {
            // Fitted: never smaller than the top sizer's minimum.
            const wxSize sizerMinimum = window->GetSizer()->GetMinSize();
            // A dialog may be larger than the row says, since translated or themed text can need
            // more room. A -1 in the row leaves that direction open: SignInDialog's (350, -1)
            // demands 350 pixels of width, and any height is at least -1.
            EXPECT_GE(sizerMinimum.x, c.minimum.x);
            EXPECT_GE(sizerMinimum.y, c.minimum.y);
            EXPECT_GE(window->GetClientSize().x, c.minimum.x);
            EXPECT_GE(window->GetClientSize().y, c.minimum.y);
            // Fitting a dialog must set a lower bound only. An unset maximum reads back as
            // wxDefaultSize, so a dialog that also fixed its largest size would fail here.
            EXPECT_EQ(wxDefaultSize, window->GetMaxSize());
        } else {
            // An exact comparison, so a frame with no minimum of its own is written as
            // wxDefaultSize, as ReaderFrame is, and would fail if somebody gave it size hints.
            EXPECT_EQ(c.minimum, window->GetMinSize());
        }
    }
    // Where the content is narrower, the minimum itself shows.
    EXPECT_EQ(400, open("WebDialog", false)->window()->GetClientSize().x);
    // The loop above only proves "at least". An exact width shows that the minimum is what sets
    // the size here: with its content narrower than 300, the chooser comes out at 300 and not at
    // the width of its content.
    EXPECT_EQ(300, open("ShopSelectDialog", false)->window()->GetClientSize().x);
    // The progress dialog stands alone with a minimise box.
    const long exportStyle = open("ExportProgDialog", false)->window()->GetWindowStyleFlag();
    // Both sides are cut down to the two flags in question, so the other bits of the dialog style
    // do not matter, but each of the two must be set. Testing the masked value against zero would
    // already pass with one of them.
    EXPECT_EQ(long(wxMINIMIZE_BOX | wxDIALOG_NO_PARENT), exportStyle & (wxMINIMIZE_BOX | wxDIALOG_NO_PARENT));
}

// Compares each label as the control holds it, with the mnemonic ampersand left in: "Co&ntent
// Path:" is expected with its ampersand. A label that lost its keyboard shortcut therefore fails
// just like one with a wrong word.
TEST_F(LayoutsTest, TextsOfTheControls) {
    struct Case {
        const char* layout;
        const char* member;
        const char* label;
    };
    const Case cases[] = {
        {"ContentList", "m_recommendationsLabel", "Recommendations"},
        {"ContentList", "m_shopLink", "Visit Shop"},
        {"ContentList", "m_titleText", "Title"},
        {"ContentList", "m_contentText", "[Content]"},
        {"ContentList", "m_descriptionLabel", "Description:"},
        {"ContentList", "m_positionText", "0:00"},
        {"ContentList", "m_statusText", ""},
        {"SubscriptionsPanel", "m_subscriptionsLabel", "Subscriptions in this account"},
        {"NoContentPanel", "m_messageText", "Sign in to access your cloud content"},
        {"LoadingPanel", "m_loadingText", "Loading..."},
        {"SignInDialog", "m_headingText", "Sign in with your email and password"},
        {"SignInDialog", "m_emailLabel", "Email:"},
        {"SignInDialog", "m_passwordLabel", "Password:"},
        {"RedeemCodeDialog", "m_headingText", "Please enter the code you wish to redeem:"},
        {"RedeemCodeDialog", "m_codeLabel", "Code:"},
        {"ShopSelectDialog", "m_headingText", "Select the shop you wish to visit:"},
        {"ItemFeedbackDialog", "m_titleLabel", "Title:"},
        {"ItemFeedbackDialog", "m_titleText", "[Title]"},
        {"ItemFeedbackDialog", "m_ratingLabel", "Rating (Click to Rate):"},
        {"ItemFeedbackDialog", "m_askAgainCheckBox", "Do not ask me again"},
        {"AboutDialog", "m_titleText", "MyLabel"},
        {"AboutDialog", "m_versionText", "MyLabel"},
        {"AboutDialog", "m_noticeText", "MyLabel"},
        {"ExportProgDialog", "m_titleText", "MyLabel"},
        {"ExportProgDialog", "m_detailText", ""},
        {"ReaderSettingsDialog", "m_themeLabel", "Theme:"},
        {"ReaderSettingsDialog", "m_typefaceLabel", "Typeface:"},
        {"ReaderSettingsDialog", "m_alignmentLabel", "Text Alignment:"},
        {"ReaderSettingsDialog", "m_fontSizeLabel", "Font Size:"},
        {"ReaderSettingsDialog", "m_lineHeightLabel", "Line Height:"},
        {"ReaderNavigateDialog", "m_removeBookmarkBtn", "Remove"},
        {"SupportRequestDialog", "m_messageLabel", "Describe your issue as detailed as possible:"},
        {"SupportRequestDialog", "m_emailLabel", "Your email address:"},
        {"SupportRequestDialog", "m_consentCheckBox",
         "I agree to collect support related information about this computer"},
        {"SupportRequestDialog", "m_progressText", "Collecting Information..."},
        {"DigtialCopyResultDialog", "m_headingText", "Digital copy imported to library."},
        // Wrapped at 340 pixels: the breaks stand where spaces were.
        {"DigtialCopyResultDialog", "m_messageText",
         "You may now remove the medium. To access your content later on start %s directly."},
        {"DigtialCopyResultDialog", "m_desktopShortcutCheckBox", "Create shortcut on Desktop"},
        {"DigtialCopyResultDialog", "m_startMenuShortcutCheckBox", "Create shortcut in start menu"},
        {"BlogDialog", "m_prevBtn", "Previous"},
        {"BlogDialog", "m_nextBtn", "Next"},
        {"BlogDialog", "m_closeBtn", "Close"},
        {"PrefPanelGeneral", "m_contentPathLabel", "Co&ntent Path:"},
        {"PrefPanelGeneral", "m_recommendationsCheckBox", "Display recommended content and updates"},
        {"PrefPanelGeneral", "m_usageDataCheckBox", "Collect anonymous usage data"},
        {"PrefPanelGeneral", "m_connectionSettingsBtn", "Change &proxy settings..."},
        {"PrefPanelNetwork", "m_useProxyCheckBox", "Use Proxy"},
        {"PrefPanelNetwork", "m_proxyHostLabel", "Proxy Host:"},
        {"PrefPanelNetwork", "m_proxyPortLabel", "Proxy Port:"},
        {"PrefPanelNetwork", "m_loginLabel", "Login:"},
        {"PrefPanelNetwork", "m_passwordLabel", "Password:"},
        {"PrefPanelNetwork", "m_noteLabel", "Note: Only HTTP Basic Authentification is supported."},
        {"PrefPanelAdvanced", "m_resetImageCacheBtn", "Reset Image Cache"},
        {"PrefPanelPlayback", "m_hardwareAccelerationCheckBox", "Disable Hardware Acceleration"},
        {"PrefPanelPlayback", "m_spdifCheckBox", "Output AC3 audio through SPDIF"},
        {"PrefPanelPlayback", "m_aspectRatioLabel", "Video aspect ratio correction:"},
        {"PrefPanelBurn", "m_clearCacheBtn", "Clear Cache"},
    };
    // One probe for each layout named in the table, built when its first row comes up. Rows of the
    // same layout share it, so the order of rows does not matter for this test.
    std::map<std::string, LayoutProbe*> probes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + "." + c.member);
        // Indexing the map adds a null pointer for a new layout, and the reference lets the line
        // below store the new probe in the map itself. The first ContentList row builds the window
        // and the other six reuse it. With a copy instead of a reference, each row would build one
        // more window.
        LayoutProbe*& probe = probes[c.layout];
        if (probe == nullptr) {
            probe = open(c.layout, false);
        }
        wxControl* control = member<wxControl>(probe, c.member);
        // Fatal, because the next line reads through the pointer. The rows after a misspelt member
        // are not run, and the trace names the layout and member that stopped the test.
        ASSERT_NE(nullptr, control);
        wxString label = control->GetLabel();
        // A wrapped static text holds its line breaks in the label, and where they fall depends on
        // the font. Turning each break back into a space makes the comparison independent of the
        // font, while labels without a break pass through unchanged.
        label.Replace("\n", " ");
        EXPECT_EQ(c.label, utf8(label));
    }
}

// The row says for each button whether the dialog has it, and both answers are checked.
// AboutDialog is listed with OK alone, so a Cancel button turning up there fails the test as much
// as a missing OK would.
TEST_F(LayoutsTest, StandardButtonsAreTheDialogsOwnWithStockIds) {
    struct Case {
        const char* layout;
        bool ok;
        bool cancel;
    };
    const Case cases[] = {
        {"SignInDialog", true, true},          {"RedeemCodeDialog", true, true},
        {"WebDialog", true, true},             {"ShopSelectDialog", false, true},
        {"ItemFeedbackDialog", true, true},    {"AboutDialog", true, false},
        {"ExportProgDialog", false, true},     {"ReaderSettingsDialog", true, true},
        {"ReaderNavigateDialog", true, true},  {"SupportRequestDialog", true, true},
        {"DigtialCopyResultDialog", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        LayoutProbe* probe = open(c.layout, false);
        EXPECT_EQ(c.ok, probe->member("m_stdButtonsOK") != nullptr);
        EXPECT_EQ(c.cancel, probe->member("m_stdButtonsCancel") != nullptr);
        for (const char* name : {"m_stdButtonsOK", "m_stdButtonsCancel"}) {
            // A dynamic_cast of null gives null, so a button the dialog does not have is skipped
            // here without a failure. Its absence has already been compared with the row just
            // above.
            wxButton* button = dynamic_cast<wxButton*>(probe->member(name));
            if (button == nullptr) {
                continue;
            }
            // The buttons must be direct children of the dialog and not of its inner panel, even
            // where the rest of the controls sit on that panel.
            EXPECT_EQ(probe->window(), button->GetParent()) << name;
            // 5100 and 5101 are the values of wxID_OK and wxID_CANCEL. wxDialog recognises its
            // buttons by these ids, so a button with any other id would lose the built-in
            // behaviour of closing the dialog with that result.
            EXPECT_EQ(std::string(name) == "m_stdButtonsOK" ? 5100 : 5101, button->GetId()) << name;
            EXPECT_FALSE(button->GetLabel().empty()) << name << " has the stock label";
        }
    }
}

TEST_F(LayoutsTest, StatesColoursStylesAndSizes) {
    // The kind decides which of the optional fields a row uses. BACKGROUND and FOREGROUND read the
    // colour, STYLE the flags, MIN_SIZE and MAX_SIZE the size, and PARENT the parent name. HIDDEN,
    // DISABLED, ENABLED and OWN_BACKGROUND read none of them.
    enum Kind { HIDDEN, DISABLED, ENABLED, BACKGROUND, OWN_BACKGROUND, FOREGROUND, STYLE, MIN_SIZE, MAX_SIZE, PARENT };
    struct Case {
        const char* layout;
        const char* member;
        Kind kind;
        // The fields from here on have defaults, so a row may stop after its kind. They are filled
        // by position, which is why a row that needs a later field spells out the earlier ones,
        // for example wxColour(), 0 in front of a size.
        wxColour colour = wxColour();
        long style = 0;
        wxSize size = wxDefaultSize;
        const char* parent = nullptr; // a member, or "" for the window
    };
    const wxColour white(255, 255, 255);
    const wxColour black(0, 0, 0);
    // System colours come from the running desktop theme, so they are asked for at run time and
    // not written as numbers. This needs a started toolkit, which is one reason the table is built
    // inside the test body.
    auto sys = [](wxSystemColour index) { return wxSystemSettings::GetColour(index); };
    const Case cases[] = {
        {"ContentList", "btn_shuffle", HIDDEN},
        {"ContentList", "btn_repeat", HIDDEN},
        {"ContentList", "btn_menu", HIDDEN},
        {"ContentList", "btn_fullscreen", DISABLED},
        {"ContentList", "btn_play", ENABLED},
        {"ContentList", "m_infoBar", HIDDEN},
        {"BrowserFrame", "m_infoBar", HIDDEN},
        {"BrowserFrame", "m_toolBar", HIDDEN},
        {"ReaderFrame", "m_toolBar", ENABLED},
        {"SignInDialog", "m_logoBitmap", HIDDEN},
        {"ExportProgDialog", "m_bitmap", HIDDEN},
        {"ExportProgDialog", "m_statusBitmap", HIDDEN},
        {"BlogDialog", "m_prevBtn", DISABLED},
        {"BlogDialog", "m_nextBtn", DISABLED},
        {"BlogDialog", "m_closeBtn", ENABLED},
        {"ReaderNavigateDialog", "m_removeBookmarkBtn", ENABLED},
        {"SupportRequestDialog", "m_gauge", ENABLED},
        {"ContentList", "m_categoryPanel", BACKGROUND, white},
        {"ContentList", "m_contentPanel", BACKGROUND, white},
        {"ContentList", "m_listPanel", BACKGROUND, sys(wxSYS_COLOUR_BTNFACE)},
        {"ContentList", "m_detailPanel", BACKGROUND, sys(wxSYS_COLOUR_WINDOW)},
        {"ContentList", "m_titlePanel", BACKGROUND, sys(wxSYS_COLOUR_3DLIGHT)},
        {"ContentList", "m_videoPanel", BACKGROUND, black},
        {"ContentList", "m_metaDataPanel", BACKGROUND, black},
        {"ContentList", "m_chapterPanel", BACKGROUND, white},
        {"ContentList", "m_separatorPanel", BACKGROUND, sys(wxSYS_COLOUR_BTNSHADOW)},
        {"ContentList", "m_controlPanel", BACKGROUND, sys(wxSYS_COLOUR_BTNFACE)},
        {"ContentList", "m_contentListSplitter", FOREGROUND, sys(wxSYS_COLOUR_WINDOW)},
        {"ContentList", "m_audioView", BACKGROUND, sys(wxSYS_COLOUR_BTNSHADOW)},
        {"NoContentPanel", "panel", BACKGROUND, sys(wxSYS_COLOUR_WINDOW)},
        {"NoContentPanel", "m_messageText", FOREGROUND, sys(wxSYS_COLOUR_GRAYTEXT)},
        {"LoadingPanel", "panel", BACKGROUND, white},
        {"SignInDialog", "m_panel", BACKGROUND, white},
        {"RedeemCodeDialog", "m_panel", BACKGROUND, white},
        {"WebDialog", "m_panel", BACKGROUND, white},
        {"ShopSelectDialog", "m_panel", BACKGROUND, white},
        {"ItemFeedbackDialog", "m_panel", BACKGROUND, white},
        {"AboutDialog", "m_panel", BACKGROUND, white},
        {"SupportRequestDialog", "m_panel", BACKGROUND, white},
        {"DigtialCopyResultDialog", "m_panel", BACKGROUND, white},
        {"ExportProgDialog", "m_panel", OWN_BACKGROUND},
        {"SignInDialog", "m_passwordTextCtrl", STYLE, wxColour(), wxTE_PASSWORD},
        {"PrefPanelNetwork", "m_passwordTextCtrl", STYLE, wxColour(), wxTE_PASSWORD},
        {"SupportRequestDialog", "m_messageTextCtrl", STYLE, wxColour(), wxTE_MULTILINE},
        {"ContentList", "m_chapterList", STYLE, wxColour(), wxLC_REPORT | wxLC_NO_SORT_HEADER | wxLC_SINGLE_SEL},
        {"ContentList", "m_categoryDataView", STYLE, wxColour(), wxDV_NO_HEADER},
        {"ContentList", "m_contentListSplitter", STYLE, wxColour(), wxSP_LIVE_UPDATE},
        {"ExportProgDialog", "m_gauge", STYLE, wxColour(), wxGA_HORIZONTAL | wxGA_SMOOTH},
        {"AboutDialog", "m_websiteLink", STYLE, wxColour(), wxHL_ALIGN_LEFT | wxHL_CONTEXTMENU},
        {"BrowserFrame", "m_toolBar", STYLE, wxColour(), wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER},
        {"ReaderFrame", "m_toolBar", STYLE, wxColour(), wxTB_HORIZONTAL | wxTB_TEXT},
        {"SubscriptionsPanel", "m_subscriptionsList", STYLE, wxColour(), wxDV_ROW_LINES},
        {"ContentList", "m_categoryDataView", MIN_SIZE, wxColour(), 0, wxSize(180, -1)},
        {"ContentList", "m_contentItemsListBox", MIN_SIZE, wxColour(), 0, wxSize(100, -1)},
        {"ContentList", "m_chapterList", MIN_SIZE, wxColour(), 0, wxSize(200, -1)},
        {"ContentList", "m_positionText", MIN_SIZE, wxColour(), 0, wxSize(90, -1)},
        {"ContentList", "m_volumeSlider", MIN_SIZE, wxColour(), 0, wxSize(80, -1)},
        {"ContentList", "m_volumeSlider", MAX_SIZE, wxColour(), 0, wxSize(80, -1)},
        {"ContentList", "m_statusAnimation", MIN_SIZE, wxColour(), 0, wxSize(16, 16)},
        {"LoadingPanel", "m_loadingAnimation", MIN_SIZE, wxColour(), 0, wxSize(32, 32)},
        {"ExportProgDialog", "m_gauge", MIN_SIZE, wxColour(), 0, wxSize(-1, 18)},
        {"SupportRequestDialog", "m_messageTextCtrl", MIN_SIZE, wxColour(), 0, wxSize(-1, 130)},
        {"DigtialCopyResultDialog", "m_messageText", MIN_SIZE, wxColour(), 0, wxSize(-1, 48)},
        {"PrefPanelGeneral", "m_contentDirPicker", MIN_SIZE, wxColour(), 0, wxSize(350, -1)},
        {"PrefPanelNetwork", "m_proxyPortSpin", MIN_SIZE, wxColour(), 0, wxSize(100, -1)},
        {"AboutDialog", "m_noticeText", PARENT, wxColour(), 0, wxDefaultSize, ""},
        {"AboutDialog", "m_websiteLink", PARENT, wxColour(), 0, wxDefaultSize, ""},
        {"AboutDialog", "m_versionText", PARENT, wxColour(), 0, wxDefaultSize, "m_panel"},
        {"ReaderSettingsDialog", "m_themeChoice", PARENT, wxColour(), 0, wxDefaultSize, ""},
        {"ReaderNavigateDialog", "m_removeBookmarkBtn", PARENT, wxColour(), 0, wxDefaultSize, "m_bookmarkPage"},
        {"BlogDialog", "m_closeBtn", PARENT, wxColour(), 0, wxDefaultSize, ""},
        {"ContentList", "m_positionSlider", PARENT, wxColour(), 0, wxDefaultSize, "m_controlPanel"},
        {"ContentList", "m_contentItemsListBox", PARENT, wxColour(), 0, wxDefaultSize, "m_listPanel"},
    };
    std::map<std::string, LayoutProbe*> probes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + "." + c.member);
        LayoutProbe*& probe = probes[c.layout];
        if (probe == nullptr) {
            probe = open(c.layout, false);
        }
        wxWindow* window = member<wxWindow>(probe, c.member);
        ASSERT_NE(nullptr, window);
        switch (c.kind) {
        case HIDDEN:
            // IsShown reports the window's own flag and not whether it can be seen. That is why it
            // can be tested although the top-level window was opened without being shown.
            EXPECT_FALSE(window->IsShown());
            break;
        case DISABLED:
            EXPECT_FALSE(window->IsEnabled());
            // A disabled control must still be visible. Without this second check a button that
            // had been hidden as well as disabled would pass.
            EXPECT_TRUE(window->IsShown());
            break;
        case ENABLED:
            EXPECT_TRUE(window->IsEnabled());
            EXPECT_TRUE(window->IsShown());
            break;
        case BACKGROUND:
            EXPECT_EQ(c.colour, window->GetBackgroundColour());
            break;
        case OWN_BACKGROUND:
            // True would mean that a colour had been set on the window explicitly. The panel must
            // keep the toolkit's own background, and comparing colours could not tell that apart
            // from a set colour that happens to be the same.
            EXPECT_FALSE(window->UseBackgroundColour());
            break;
        case FOREGROUND:
            EXPECT_EQ(c.colour, window->GetForegroundColour());
            break;
        case STYLE:
            // Only the flags named in the row must be set, and further ones are ignored. Comparing
            // with the whole mask, and not with zero, requires every listed bit: the chapter list
            // needs all three of its flags, not just one.
            EXPECT_EQ(c.style, window->GetWindowStyleFlag() & c.style);
            break;
        case MIN_SIZE:
            // Compared as it was set, -1 included. For wxSize(180, -1) the width must be 180 and
            // the height must have been left open, so giving the control a minimum height as well
            // would fail.
            EXPECT_EQ(c.size, window->GetMinSize());
            break;
        case MAX_SIZE:
            EXPECT_EQ(c.size, window->GetMaxSize());
            break;
        case PARENT: {
            // An empty name stands for the top-level window, any other for a member of the same
            // layout. A PARENT row must fill in this field: the default is a null pointer, from
            // which a std::string cannot be built.
            wxWindow* expected = std::string(c.parent).empty() ? probe->window()
                                                                : member<wxWindow>(probe, c.parent);
            EXPECT_EQ(expected, window->GetParent());
            break;
        }
        }
    }
}

// Checks the state the controls have before any code fills them in. Some probes are opened at the
// top and some where they are first needed, and several serve more than one table, so the sections
// of this test are not independent of each other.
TEST_F(LayoutsTest, ChoicesSpinsChecksAndGauges) {
    LayoutProbe* settings = open("ReaderSettingsDialog", false);
    LayoutProbe* main = open("ContentList", false);
    LayoutProbe* playback = open("PrefPanelPlayback", false);
    LayoutProbe* burn = open("PrefPanelBurn", false);
    struct ChoiceCase {
        LayoutProbe* probe;
        const char* member;
        std::vector<std::string> items;
        int selection;
    };
    const ChoiceCase choices[] = {
        {main, "m_filterChoice", {"Active Content", "On this computer", "All Content"}, 0},
        {settings, "m_themeChoice", {"Default", "Day", "Night", "Sepia"}, 0},
        {settings, "m_typefaceChoice", {"Default", "Sans", "Serif"}, 0},
        {settings, "m_alignmentChoice", {"Default", "Left", "Justify"}, 0},
        {playback, "m_aspectRatioChoice", {"Use native resolution", "Scale video for 16:9 display"}, 0},
        {burn, "m_speedChoice", {"Safe Mode", "Min", "Max"}, 0},
        {burn, "m_deviceChoice", {}, wxNOT_FOUND},
    };
    for (const ChoiceCase& c : choices) {
        SCOPED_TRACE(c.member);
        wxChoice* choice = member<wxChoice>(c.probe, c.member);
        ASSERT_NE(nullptr, choice);
        // The entries are gathered into a vector first so that one comparison covers number, order
        // and text, and a failure prints both lists in full. For the device choice the expected
        // list is empty, and its selection is wxNOT_FOUND because there is nothing to select.
        std::vector<std::string> items;
        for (unsigned i = 0; i < choice->GetCount(); ++i) {
            items.push_back(utf8(choice->GetString(i)));
        }
        EXPECT_EQ(c.items, items);
        EXPECT_EQ(c.selection, choice->GetSelection());
    }

    struct SpinCase {
        LayoutProbe* probe;
        const char* member;
        int minimum, maximum, value;
    };
    // Opened here for the port spin and used again below for the proxy check box.
    LayoutProbe* network = open("PrefPanelNetwork", false);
    const SpinCase spins[] = {
        {settings, "m_fontSizeSpin", 50, 400, 100},
        {settings, "m_lineHeightSpin", 80, 200, 100},
        {network, "m_proxyPortSpin", 0, 65535, 8080},
        {burn, "m_cacheSizeSpin", 3, 9999999, 3},
    };
    for (const SpinCase& c : spins) {
        SCOPED_TRACE(c.member);
        wxSpinCtrl* spin = member<wxSpinCtrl>(c.probe, c.member);
        ASSERT_NE(nullptr, spin);
        // Limits and start value are read before the control is changed below, since the clamping
        // checks leave the spin at its minimum.
        EXPECT_EQ(c.minimum, spin->GetMin());
        EXPECT_EQ(c.maximum, spin->GetMax());
        EXPECT_EQ(c.value, spin->GetValue());
        // The range holds what the user may set.
        spin->SetValue(c.maximum + 1);
        // One past the upper end must come back as the end itself. For the proxy port, 65536 is
        // set and 65535 is read.
        EXPECT_EQ(c.maximum, spin->GetValue());
        // The same at the lower end: the font size spin is given 49 and must hold 50. For the port
        // the value tried is -1, and 0 must come back.
        spin->SetValue(c.minimum - 1);
        EXPECT_EQ(c.minimum, spin->GetValue());
    }

    LayoutProbe* copy = open("DigtialCopyResultDialog", false);
    LayoutProbe* support = open("SupportRequestDialog", false);
    LayoutProbe* feedback = open("ItemFeedbackDialog", false);
    LayoutProbe* general = open("PrefPanelGeneral", false);
    const struct {
        LayoutProbe* probe;
        const char* member;
        bool checked;
    } checks[] = {
        {copy, "m_desktopShortcutCheckBox", true},  {copy, "m_startMenuShortcutCheckBox", true},
        {support, "m_consentCheckBox", false},      {feedback, "m_askAgainCheckBox", false},
        {network, "m_useProxyCheckBox", false},     {general, "m_recommendationsCheckBox", false},
        {general, "m_usageDataCheckBox", false},
    };
    for (const auto& c : checks) {
        // The result of the lookup is used directly, so each member in the table has to exist as a
        // wxCheckBox. A wrong name would end the program here and not just fail the row.
        EXPECT_EQ(c.checked, member<wxCheckBox>(c.probe, c.member)->GetValue()) << c.member;
    }

    // The list in braces is evaluated once, before the first round, so the export dialog is opened
    // a single time. Both gauges must start empty with a range of 100.
    for (LayoutProbe* probe : {support, open("ExportProgDialog", false)}) {
        wxGauge* gauge = member<wxGauge>(probe, "m_gauge");
        EXPECT_EQ(100, gauge->GetRange());
        EXPECT_EQ(0, gauge->GetValue());
    }
    for (const char* field : {"m_messageTextCtrl", "m_emailTextCtrl"}) {
        EXPECT_TRUE(member<wxTextCtrl>(support, field)->IsEmpty()) << field;
    }

    // The folder picker has a text field and takes only existing folders.
    wxDirPickerCtrl* picker = member<wxDirPickerCtrl>(general, "m_contentDirPicker");
    EXPECT_TRUE(picker->HasTextCtrl());
    // As with the dialog flags, both bits are masked out and compared together, so losing either
    // of them fails.
    EXPECT_EQ(long(wxDIRP_USE_TEXTCTRL | wxDIRP_DIR_MUST_EXIST),
              picker->GetWindowStyleFlag() & (wxDIRP_USE_TEXTCTRL | wxDIRP_DIR_MUST_EXIST));
    EXPECT_EQ("", utf8(picker->GetPath()));
}

// Gathers checks on details that few layouts have. Fixed point sizes are compared as numbers, and
// sizes that follow the desktop are compared with the toolkit's own font.
TEST_F(LayoutsTest, FontsListsPagesAndColumns) {
    LayoutProbe* about = open("AboutDialog", false);
    const wxFont title = member<wxStaticText>(about, "m_titleText")->GetFont();
    EXPECT_EQ(20, title.GetPointSize());
    EXPECT_EQ(wxFONTWEIGHT_BOLD, title.GetWeight());
    const wxFont loading = member<wxStaticText>(open("LoadingPanel", false), "m_loadingText")->GetFont();
    EXPECT_EQ(13, loading.GetPointSize());
    EXPECT_EQ(wxFONTWEIGHT_NORMAL, loading.GetWeight());
    EXPECT_EQ(wxFONTSTYLE_NORMAL, loading.GetStyle());
    const wxFont rated = member<wxStaticText>(open("ItemFeedbackDialog", false), "m_titleText")->GetFont();
    // This text is the normal font made bold, so its size is whatever the desktop uses. A number
    // written here would hold on one machine only, unlike the 20 and 13 points above, which the
    // layouts set themselves.
    EXPECT_EQ(wxNORMAL_FONT->GetPointSize(), rated.GetPointSize());
    EXPECT_EQ(wxFONTWEIGHT_BOLD, rated.GetWeight());

    LayoutProbe* navigate = open("ReaderNavigateDialog", false);
    wxNotebook* notebook = member<wxNotebook>(navigate, "m_notebook");
    // Fatal, since the page texts below are read by index and need both pages to exist.
    ASSERT_EQ(2u, notebook->GetPageCount());
    EXPECT_EQ("Chapters", utf8(notebook->GetPageText(0)));
    EXPECT_EQ("Bookmarks", utf8(notebook->GetPageText(1)));
    EXPECT_EQ(0, notebook->GetSelection());
    EXPECT_EQ(0u, member<wxListBox>(navigate, "m_chapterListBox")->GetCount());
    EXPECT_EQ(0u, member<wxListBox>(navigate, "m_bookmarkListBox")->GetCount());

    // The columns have their widths once the list is on the screen.
    wxDataViewListCtrl* list = member<wxDataViewListCtrl>(open("SubscriptionsPanel"), "m_subscriptionsList");
    // The expected columns from left to right. A width of 0 is not compared, because that column
    // takes the toolkit's default, which varies with theme and font.
    const struct {
        const char* title;
        int width; // 0: the toolkit's default
        wxAlignment alignment;
    } columns[] = {
        {"Name", 0, wxALIGN_LEFT},           {"Description", 0, wxALIGN_LEFT},
        {"Cancellation Date", 105, wxALIGN_LEFT}, {"Billing Date", 90, wxALIGN_LEFT},
        {"Price", 0, wxALIGN_RIGHT},
    };
    // The loop below runs to a fixed 5 over the table and the control alike. This assertion keeps
    // it from asking the control for a column it does not have, and a new column means changing
    // the row table, this number and the loop bound.
    ASSERT_EQ(5u, list->GetColumnCount());
    EXPECT_EQ(0, list->GetItemCount());
    for (unsigned i = 0; i < 5; ++i) {
        wxDataViewColumn* column = list->GetColumn(i);
        EXPECT_EQ(columns[i].title, utf8(column->GetTitle()));
        EXPECT_EQ(columns[i].alignment, column->GetAlignment()) << columns[i].title;
        EXPECT_TRUE(column->IsResizeable()) << columns[i].title;
        // Inert cells can be neither edited nor clicked into action, so the list only displays
        // what it is given.
        EXPECT_EQ(wxDATAVIEW_CELL_INERT, column->GetRenderer()->GetMode()) << columns[i].title;
        if (columns[i].width != 0) {
            EXPECT_EQ(columns[i].width, column->GetWidth()) << columns[i].title;
        }
    }

    // The shop chooser's grid and the web dialog's field sizer start empty.
    EXPECT_EQ(0u, member<wxGridBagSizer>(open("ShopSelectDialog", false), "m_shopGridSizer")->GetItemCount());
    // A member can be a sizer as well as a window. The code that fills this one adds its fields to
    // it, so an entry left in by the layout would end up in front of them.
    EXPECT_EQ(0u, member<wxBoxSizer>(open("WebDialog", false), "m_fieldSizer")->GetItemCount());
}

// The table first checks which control has a validator and of what class. The second half then
// moves real values through them in both directions, reusing the probes that the table has built.
TEST_F(LayoutsTest, ValidatorsMoveTheValueMembers) {
    struct Case {
        const char* layout;
        const char* member;
        const char* validator; // "" for none
    };
    const Case cases[] = {
        {"SignInDialog", "m_emailTextCtrl", "wxTextValidator"},
        {"SignInDialog", "m_passwordTextCtrl", "wxTextValidator"},
        {"RedeemCodeDialog", "m_codeTextCtrl", ""},
        {"PrefPanelNetwork", "m_useProxyCheckBox", "wxGenericValidator"},
        {"PrefPanelNetwork", "m_proxyHostTextCtrl", "wxGenericValidator"},
        {"PrefPanelNetwork", "m_proxyPortSpin", ""},
        {"PrefPanelNetwork", "m_loginTextCtrl", "wxGenericValidator"},
        {"PrefPanelNetwork", "m_passwordTextCtrl", "wxGenericValidator"},
        {"PrefPanelPlayback", "m_spdifCheckBox", "wxGenericValidator"},
        {"PrefPanelBurn", "m_deviceChoice", "wxGenericValidator"},
    };
    std::map<std::string, LayoutProbe*> probes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + "." + c.member);
        LayoutProbe*& probe = probes[c.layout];
        if (probe == nullptr) {
            probe = open(c.layout, false);
        }
        // GetValidator gives null for a control without one, which the rows with an empty name
        // expect. Both kinds of row matter: a validator added to a control listed without one
        // fails too.
        wxValidator* validator = member<wxWindow>(probe, c.member)->GetValidator();
        if (std::string(c.validator).empty()) {
            EXPECT_EQ(nullptr, validator);
        } else {
            ASSERT_NE(nullptr, validator);
            // The name comes from the toolkit's run-time class information and is that of the
            // object's actual class. A class derived from wxTextValidator with its own class
            // information would therefore not match.
            EXPECT_STREQ(c.validator, wxString(validator->GetClassInfo()->GetClassName()).utf8_string().c_str());
        }
    }

    // The sign-in fields show what the members hold and give back what was
    // typed; the password field shows no characters.
    auto* signIn = dynamic_cast<QeraTest::SignInDialogProbe*>(probes["SignInDialog"]);
    // The cast to the concrete probe class is needed to reach the value members, which the general
    // probe does not offer. The map entry exists only because the table above has SignInDialog
    // rows. Without them, indexing would give null and stop the test here.
    ASSERT_NE(nullptr, signIn);
    signIn->m_email = "user@example.org";
    // Calls the validators of the child controls, each of which copies its member into its
    // control. Setting the member alone changes nothing on the screen until this has run.
    signIn->TransferDataToWindow();
    EXPECT_EQ("user@example.org", utf8(member<wxTextCtrl>(signIn, "m_emailTextCtrl")->GetValue()));
    // ChangeValue, unlike SetValue, sends no text event, so only the transfer itself is tested
    // here. The next line moves the text back into the member and returns false if a validator
    // refuses its value.
    member<wxTextCtrl>(signIn, "m_passwordTextCtrl")->ChangeValue("s3cret");
    EXPECT_TRUE(signIn->TransferDataFromWindow());
    EXPECT_EQ("s3cret", utf8(signIn->m_password));

    auto* network = dynamic_cast<QeraTest::PrefPanelNetworkProbe*>(probes["PrefPanelNetwork"]);
    ASSERT_NE(nullptr, network);
    // The value must start out false, or the check box test below would prove nothing: the
    // transfer has to turn it from off to on.
    EXPECT_FALSE(network->m_useProxy);
    network->m_useProxy = true;
    network->m_proxyHost = "proxy.example.org";
    network->TransferDataToWindow();
    EXPECT_TRUE(member<wxCheckBox>(network, "m_useProxyCheckBox")->GetValue());
    EXPECT_EQ("proxy.example.org", utf8(member<wxTextCtrl>(network, "m_proxyHostTextCtrl")->GetValue()));
}

// Sends one event for each row to the window it belongs to and expects exactly one more recorded
// call, by the named handler, with the event skipped. Layouts are shared between rows, so the
// order of rows matters where an event closes its window: the close row of a frame must be the
// last one of its layout.
TEST_F(LayoutsTest, EveryHandlerIsReachedByItsEventAndLetsItGoOn) {
    struct Case {
        const char* layout;
        const char* handler;
        wxEventType type;
        const char* source; // a member, "" for the window itself
        int menuId;         // for wxEVT_MENU
    };
    const Case cases[] = {
        {"ContentList", "frameActivate", wxEVT_ACTIVATE, "", 0},
        {"ContentList", "frameKeyDown", wxEVT_KEY_DOWN, "", 0},
        {"ContentList", "frameSizeChanged", wxEVT_SIZE, "", 0},
        {"ContentList", "OnSignInClicked", wxEVT_MENU, "", 1000},
        {"ContentList", "OnRedeemCodeClicked", wxEVT_MENU, "", 1001},
        {"ContentList", "OnViewRefreshClicked", wxEVT_MENU, "", 1002},
        {"ContentList", "shopAction", wxEVT_MENU, "", 1003},
        {"ContentList", "OnNewsClicked", wxEVT_MENU, "", 1004},
        {"ContentList", "settingsAction", wxEVT_MENU, "", 5022},
        {"ContentList", "exitAction", wxEVT_MENU, "", 5006},
        {"ContentList", "itemPlayAction", wxEVT_MENU, "", 1007},
        {"ContentList", "itemStopAction", wxEVT_MENU, "", 1008},
        {"ContentList", "skipPrevAction", wxEVT_MENU, "", 1009},
        {"ContentList", "skipNextAction", wxEVT_MENU, "", 1010},
        {"ContentList", "mediaMenuAction", wxEVT_MENU, "", 1011},
        {"ContentList", "mediaRepeatAction", wxEVT_MENU, "", 1012},
        {"ContentList", "mediaShuffleAction", wxEVT_MENU, "", 1013},
        {"ContentList", "fullscreenAction", wxEVT_MENU, "", 1014},
        {"ContentList", "muteAction", wxEVT_MENU, "", 1015},
        {"ContentList", "supportReportAction", wxEVT_MENU, "", 1016},
        {"ContentList", "aboutAction", wxEVT_MENU, "", 5014},
        {"ContentList", "itemPlayAction", wxEVT_BUTTON, "btn_play", 0},
        {"ContentList", "itemStopAction", wxEVT_BUTTON, "btn_stop", 0},
        {"ContentList", "skipPrevAction", wxEVT_BUTTON, "btn_prev", 0},
        {"ContentList", "skipNextAction", wxEVT_BUTTON, "btn_next", 0},
        {"ContentList", "mediaMenuAction", wxEVT_BUTTON, "btn_menu", 0},
        {"ContentList", "mediaRepeatAction", wxEVT_BUTTON, "btn_repeat", 0},
        {"ContentList", "mediaShuffleAction", wxEVT_BUTTON, "btn_shuffle", 0},
        {"ContentList", "fullscreenAction", wxEVT_BUTTON, "btn_fullscreen", 0},
        {"ContentList", "muteAction", wxEVT_BUTTON, "btn_sound", 0},
        {"ContentList", "OnCategoryDataViewSizeChanged", wxEVT_SIZE, "m_categoryDataView", 0},
        {"ContentList", "OnFilterChoiceSelected", wxEVT_CHOICE, "m_filterChoice", 0},
        {"ContentList", "contentListAction", wxEVT_LEFT_DCLICK, "m_contentItemsListBox", 0},
        {"ContentList", "OnShopLinkClicked", wxEVT_HYPERLINK, "m_shopLink", 0},
        {"ContentList", "videoPanelMotion", wxEVT_MOTION, "m_videoPanel", 0},
        {"ContentList", "metaDataPanelErase", wxEVT_ERASE_BACKGROUND, "m_metaDataPanel", 0},
        {"ContentList", "metaDataPanelPaint", wxEVT_PAINT, "m_metaDataPanel", 0},
        {"ContentList", "chapterKeyDown", wxEVT_KEY_DOWN, "m_chapterList", 0},
        {"ContentList", "chapterSelectDblClick", wxEVT_LEFT_DCLICK, "m_chapterList", 0},
        {"ContentList", "OnClose", wxEVT_CLOSE_WINDOW, "", 0},
        {"BrowserFrame", "OnWindowActivate", wxEVT_ACTIVATE, "", 0},
        {"ReaderFrame", "OnWindowActivate", wxEVT_ACTIVATE, "", 0},
        {"ReaderFrame", "OnKeyDown", wxEVT_KEY_DOWN, "", 0},
        {"ReaderFrame", "OnWindowClose", wxEVT_CLOSE_WINDOW, "", 0},
        {"SignInDialog", "OnPasswordTextCtrlSetFocus", wxEVT_SET_FOCUS, "m_passwordTextCtrl", 0},
        {"SignInDialog", "OnOKButtonClick", wxEVT_BUTTON, "m_stdButtonsOK", 0},
        {"SignInDialog", "OnDialogClose", wxEVT_CLOSE_WINDOW, "", 0},
        {"RedeemCodeDialog", "OnOKButtonClick", wxEVT_BUTTON, "m_stdButtonsOK", 0},
        {"WebDialog", "OnOKButtonClick", wxEVT_BUTTON, "m_stdButtonsOK", 0},
        {"ItemFeedbackDialog", "RatingLeftDown", wxEVT_LEFT_DOWN, "m_star1", 0},
        {"ItemFeedbackDialog", "RatingLeftDown", wxEVT_LEFT_DOWN, "m_star2", 0},
        {"ItemFeedbackDialog", "RatingLeftDown", wxEVT_LEFT_DOWN, "m_star3", 0},
        {"ItemFeedbackDialog", "RatingLeftDown", wxEVT_LEFT_DOWN, "m_star4", 0},
        {"ItemFeedbackDialog", "RatingLeftDown", wxEVT_LEFT_DOWN, "m_star5", 0},
        {"ItemFeedbackDialog", "OnOKButtonClick", wxEVT_BUTTON, "m_stdButtonsOK", 0},
        {"ItemFeedbackDialog", "OnDialogClose", wxEVT_CLOSE_WINDOW, "", 0},
        {"AboutDialog", "OnAppVersionClick", wxEVT_LEFT_DOWN, "m_versionText", 0},
        {"ReaderSettingsDialog", "OnInitDialog", wxEVT_INIT_DIALOG, "", 0},
        {"ReaderSettingsDialog", "OnClose", wxEVT_CLOSE_WINDOW, "", 0},
        {"ReaderNavigateDialog", "ChapterListBoxDClick", wxEVT_LISTBOX_DCLICK, "m_chapterListBox", 0},
        {"ReaderNavigateDialog", "BookmarkListBoxClick", wxEVT_LISTBOX, "m_bookmarkListBox", 0},
        {"ReaderNavigateDialog", "BookmarkListBoxDClick", wxEVT_LISTBOX_DCLICK, "m_bookmarkListBox", 0},
        {"ReaderNavigateDialog", "RemoveBookmarkBtnClick", wxEVT_BUTTON, "m_removeBookmarkBtn", 0},
        {"SupportRequestDialog", "OnOKButtonClick", wxEVT_BUTTON, "m_stdButtonsOK", 0},
        {"DigtialCopyResultDialog", "OnOKButtonClick", wxEVT_BUTTON, "m_stdButtonsOK", 0},
        {"BlogDialog", "OnPrevBtnClicked", wxEVT_BUTTON, "m_prevBtn", 0},
        {"BlogDialog", "OnNextBtnClicked", wxEVT_BUTTON, "m_nextBtn", 0},
        {"BlogDialog", "OnCloseBtnClicked", wxEVT_BUTTON, "m_closeBtn", 0},
        {"PrefPanelGeneral", "OnContentDirChanged", wxEVT_DIRPICKER_CHANGED, "m_contentDirPicker", 0},
        {"PrefPanelGeneral", "OnRecommendationsChecked", wxEVT_CHECKBOX, "m_recommendationsCheckBox", 0},
        {"PrefPanelGeneral", "OnUsageDataClicked", wxEVT_CHECKBOX, "m_usageDataCheckBox", 0},
        {"PrefPanelGeneral", "OnConnectionSettingsClicked", wxEVT_BUTTON, "m_connectionSettingsBtn", 0},
        {"PrefPanelNetwork", "OnUseProxyChanged", wxEVT_CHECKBOX, "m_useProxyCheckBox", 0},
        {"PrefPanelNetwork", "OnProxyHostChanged", wxEVT_TEXT, "m_proxyHostTextCtrl", 0},
        {"PrefPanelNetwork", "OnProxyPortChanged", wxEVT_SPINCTRL, "m_proxyPortSpin", 0},
        {"PrefPanelNetwork", "OnLoginChanged", wxEVT_TEXT, "m_loginTextCtrl", 0},
        {"PrefPanelNetwork", "OnPasswordChanged", wxEVT_TEXT, "m_passwordTextCtrl", 0},
        {"PrefPanelAdvanced", "OnResetWebCacheClicked", wxEVT_BUTTON, "m_resetImageCacheBtn", 0},
        {"PrefPanelBurn", "clearCacheClick", wxEVT_BUTTON, "m_clearCacheBtn", 0},
    };

    // Layouts that connect nothing: no event of theirs reaches a handler.
    const std::set<std::string> silent = {"SubscriptionsPanel", "NoContentPanel", "LoadingPanel",
                                          "ShopSelectDialog",   "ExportProgDialog", "PrefPanelPlayback"};
    // Collects the layouts that have at least one row, for the completeness check at the end.
    std::set<std::string> covered;
    std::map<std::string, LayoutProbe*> probes;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + "::" + c.handler + " from " + (*c.source ? c.source : "the window"));
        covered.insert(c.layout);
        LayoutProbe*& probe = probes[c.layout];
        if (probe == nullptr) {
            probe = open(c.layout, false);
        }
        wxWindow* source = *c.source ? member<wxWindow>(probe, c.source) : probe->window();
        ASSERT_NE(nullptr, source);
        // Event handlers are matched by event type and id. A menu command is sent to the frame but
        // carries the id of the menu item, for example 1000 for OnSignInClicked. Any other event
        // carries the id of the control or window that it comes from.
        const int id = c.type == wxEVT_MENU ? c.menuId : source->GetId();
        // Handlers take their event as a specific class, so an event object must really be of the
        // class that belongs to its type. A plain wxCommandEvent with the type of a size event
        // would be read as something it is not. The branches below pick the matching class.
        std::unique_ptr<wxEvent> event;
        if (c.type == wxEVT_ACTIVATE) {
            event.reset(new wxActivateEvent(wxEVT_ACTIVATE, true, id));
        } else if (c.type == wxEVT_CLOSE_WINDOW) {
            event.reset(new wxCloseEvent(wxEVT_CLOSE_WINDOW, id));
        } else if (c.type == wxEVT_KEY_DOWN) {
            // The key code is not a constructor argument, so it is set through the public field
            // before the event is handed over. The letter itself does not matter to the check,
            // which only looks at who was called.
            wxKeyEvent* key = new wxKeyEvent(wxEVT_KEY_DOWN);
            key->m_keyCode = 'A';
            event.reset(key);
        } else if (c.type == wxEVT_SIZE) {
            event.reset(new wxSizeEvent(source->GetSize(), id));
        } else if (c.type == wxEVT_SET_FOCUS) {
            event.reset(new wxFocusEvent(wxEVT_SET_FOCUS, id));
        } else if (c.type == wxEVT_LEFT_DCLICK || c.type == wxEVT_LEFT_DOWN || c.type == wxEVT_MOTION) {
            event.reset(new wxMouseEvent(c.type));
        } else if (c.type == wxEVT_ERASE_BACKGROUND) {
            event.reset(new wxEraseEvent(id, nullptr));
        } else if (c.type == wxEVT_INIT_DIALOG) {
            event.reset(new wxInitDialogEvent(id));
        } else if (c.type == wxEVT_HYPERLINK) {
            event.reset(new wxHyperlinkEvent(source, id, wxEmptyString));
        } else if (c.type == wxEVT_DIRPICKER_CHANGED) {
            event.reset(new wxFileDirPickerEvent(c.type, source, id, "/tmp"));
        } else if (c.type == wxEVT_SPINCTRL) {
            event.reset(new wxSpinEvent(c.type, id));
        } else {
            // What remains are the command events: menu, button, choice, check box, list box and
            // text. They share one class and differ only in their type. A new row with an event of
            // another class needs a branch of its own above.
            event.reset(new wxCommandEvent(c.type, id));
        }
        // Taken after the layout is built, so calls recorded during construction or by earlier
        // rows do not count towards this one.
        const size_t before = probe->calls.size();
        if (c.type == wxEVT_PAINT) {
            // Only the toolkit makes paint events: a real repaint.
            ASSERT_TRUE(QeraTest::showAndWait(static_cast<wxTopLevelWindow*>(probe->window())));
            // Refresh marks the panel as needing to be drawn and Update asks for it to happen now.
            // The paint may still arrive later through the event loop, so the test waits until the
            // newest recorded call is the paint handler's.
            source->Refresh();
            source->Update();
            ASSERT_TRUE(QeraTest::pumpUntil([&] {
                return probe->calls.size() > before && probe->calls.back().handler == c.handler;
            }));
            EXPECT_TRUE(probe->calls.back().skipped);
            // The event object made above is dropped for this row without being sent, since the
            // real repaint has taken its place.
            continue;
        }
        // Set for each event in one place, because the mouse and key events above were made
        // without an id. The event object is filled in for the same reason: it names the window
        // the event is supposed to come from.
        event->SetId(id);
        event->SetEventObject(source);
        source->GetEventHandler()->ProcessEvent(*event);
        // ProcessEvent returns only after the handlers have run, so the count can be compared at
        // once. One more call and no other number: a skipped command event travels on to the
        // parent windows, so a handler connected twice, or a second one further up, would show as
        // two.
        ASSERT_EQ(before + 1, probe->calls.size()) << "reached once";
        EXPECT_EQ(c.handler, probe->calls.back().handler);
        EXPECT_TRUE(probe->calls.back().skipped);
        if (c.type == wxEVT_CLOSE_WINDOW) {
            wxWindow* window = probe->window();
            if (dynamic_cast<wxFrame*>(window) != nullptr) {
                // The frame's default handling goes on: it closes.
                EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(window));
                // The deletion queued by the close happens in here, and the window is gone
                // afterwards. From this point the probe pointer may be compared but no longer
                // used.
                QeraTest::pumpEvents();
                // Takes the closed frame out of the list, so that TearDown does not touch it. The
                // map above keeps the old pointer, which is why no further row of this layout may
                // follow its close row.
                _open.erase(std::find(_open.begin(), _open.end(), probe));
            } else {
                // A dialog's close acts as its Cancel button: it hides.
                EXPECT_FALSE(window->IsShown());
            }
        }
    }
    // Each layout must either have a row above or be named as silent. A new layout that is in
    // neither set fails here by name, which forces whoever adds it to decide which of the two it
    // is.
    for (const std::string& layout : QeraTest::layoutNames()) {
        EXPECT_TRUE(covered.count(layout) == 1 || silent.count(layout) == 1) << layout << " has no handler row";
    }
}

// The other side of skipping: when the handler passes the click on, the dialog's own treatment of
// wxID_OK must follow and end the modal loop.
TEST_F(LayoutsTest, AHandlerLeftAloneKeepsTheToolkitsDefault) {
    // OK ends the modal loop of a dialog used as it is with the OK result.
    for (const char* layout : {"DigtialCopyResultDialog", "SupportRequestDialog"}) {
        LayoutProbe* probe = open(layout, false);
        wxDialog* dialog = static_cast<wxDialog*>(probe->window());
        wxButton* ok = member<wxButton>(probe, "m_stdButtonsOK");
        // ShowModal does not return until the dialog ends, so the click has to be queued before it
        // is called. CallAfter holds it until events are processed, which happens inside the modal
        // loop. Clicking first and then showing would find no loop to end.
        dialog->CallAfter([ok] {
            wxCommandEvent click(wxEVT_BUTTON, ok->GetId());
            click.SetEventObject(ok);
            ok->GetEventHandler()->ProcessEvent(click);
        });
        EXPECT_EQ(wxID_OK, dialog->ShowModal()) << layout;
        // The handler must also have seen the click, otherwise the OK result alone could come from
        // the toolkit without the handler being connected at all.
        EXPECT_EQ("OnOKButtonClick", probe->calls.back().handler);
    }
}

// Uses the real pointer and keyboard and not events made by hand, so the path from the display
// server through focus and text entry is covered. After each input the test waits for its effect
// before going on, because the server delivers it at some later time.
TEST_F(LayoutsTest, AClickAndKeysOnTheScreenGoOnPastTheHandlers) {
    // The sign-in dialog's focus handler lets the password field take the
    // focus from a real click, and the typed keys reach the field.
    auto* signIn = dynamic_cast<QeraTest::SignInDialogProbe*>(open("SignInDialog"));
    ASSERT_NE(nullptr, signIn);
    wxTextCtrl* field = member<wxTextCtrl>(signIn, "m_passwordTextCtrl");
    wxUIActionSimulator sim;
    // The simulator works in screen coordinates, so the middle of the field is converted from the
    // field's own. This only gives a useful point once the dialog is on the screen, which is why
    // it was opened shown.
    const wxPoint centre = field->ClientToScreen(wxPoint(field->GetClientSize().x / 2, field->GetClientSize().y / 2));
    sim.MouseMove(centre);
    // The pointer is moved by a request that takes effect later. Clicking before it has arrived
    // would press whatever lay under the old position.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxGetMousePosition() == centre; }));
    sim.MouseClick();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return field->HasFocus(); }));
    // The whole record is searched and not just its last entry, since showing and activating the
    // dialog can record calls of their own around the focus change.
    const auto focused = std::find_if(signIn->calls.begin(), signIn->calls.end(), [](const QeraTest::HandlerCall& c) {
        return c.handler == "OnPasswordTextCtrlSetFocus";
    });
    ASSERT_NE(signIn->calls.end(), focused);
    EXPECT_TRUE(focused->skipped);
    sim.Text("k3y");
    // Typed characters arrive one by one, so the test waits for the full text. Reading the field
    // straight after the call could find it empty or half filled.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return field->GetValue() == "k3y"; }));
    // A click on OK reaches the OK handler, and the dialog's own handling
    // goes on: the field's value moves into its member.
    wxButton* ok = member<wxButton>(signIn, "m_stdButtonsOK");
    sim.MouseMove(ok->ClientToScreen(wxPoint(5, 5)));
    // A point 5 pixels in from the corner is enough to hit the button, and again the click waits
    // until the pointer is there.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return wxGetMousePosition() == ok->ClientToScreen(wxPoint(5, 5)); }));
    sim.MouseClick();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return signIn->calls.back().handler == "OnOKButtonClick"; }));
    EXPECT_TRUE(signIn->calls.back().skipped);
    // The member was never set by the test, so the text can only have come through the validator
    // when the dialog accepted the click. Had the handler kept the event, the member would still
    // be empty.
    EXPECT_EQ("k3y", utf8(signIn->m_password));
}

// Compares the menus twice: first the order of the entries as lists of ids, then each command's
// text, kind and state. The lists catch an entry that was moved or added, the table one that was
// changed in place.
TEST_F(LayoutsTest, TheMainWindowsMenusHoldTheirCommands) {
    LayoutProbe* probe = open("ContentList", false);
    wxMenuBar* bar = member<wxMenuBar>(probe, "m_menuBar");
    ASSERT_NE(nullptr, bar);
    // The bar must be the one attached to the frame, otherwise everything below would describe a
    // menu that the user never gets.
    EXPECT_EQ(bar, static_cast<wxFrame*>(probe->window())->GetMenuBar());
    ASSERT_EQ(3u, bar->GetMenuCount());
    EXPECT_EQ("&Account", utf8(bar->GetMenuLabel(0)));
    EXPECT_EQ("&Play", utf8(bar->GetMenuLabel(1)));
    EXPECT_EQ("H&elp", utf8(bar->GetMenuLabel(2)));

    // Top to bottom, a rule as 0.
    const std::vector<int> structure[] = {
        {1000, 1001, 0, 1002, 1003, 1004, 0, wxID_PREFERENCES, 0, wxID_EXIT},
        {1007, 1008, 1009, 1010, 1011, 0, 0, 1012, 1013, 0, 1014, 1015},
        {1016, 0, wxID_ABOUT},
    };
    for (size_t m = 0; m < 3; ++m) {
        std::vector<int> ids;
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            // A separator's own id means nothing for the order, so it is written as 0, and no
            // command in the lists has that id. Two zeros in a row, as in the second menu, stand
            // for two separators that follow each other directly.
            ids.push_back(item->IsSeparator() ? 0 : item->GetId());
        }
        EXPECT_EQ(structure[m], ids) << "menu " << m;
    }

    struct Case {
        int id;
        const char* label;
        wxItemKind kind;
        bool enabled;
    };
    const Case cases[] = {
        {1000, "&Sign In...", wxITEM_NORMAL, false},
        {1001, "&Redeem Code...", wxITEM_NORMAL, false},
        {1002, "&Update Content\tF5", wxITEM_NORMAL, false},
        {1003, "&Shop...", wxITEM_NORMAL, false},
        {1004, "&News...", wxITEM_NORMAL, false},
        {wxID_PREFERENCES, "S&ettings...", wxITEM_NORMAL, true},
        {wxID_EXIT, "E&xit", wxITEM_NORMAL, true},
        {1007, "&Play/Pause\tCtrl+P", wxITEM_NORMAL, true},
        {1008, "&Stop\tCtrl+S", wxITEM_NORMAL, true},
        {1009, "Pre&vious\tCtrl+B", wxITEM_NORMAL, true},
        {1010, "&Next\tCtrl+F", wxITEM_NORMAL, true},
        {1011, "Menu\tCtrl+M", wxITEM_NORMAL, false},
        {1012, "&Repeat", wxITEM_CHECK, true},
        {1013, "&Shuffle", wxITEM_CHECK, true},
        {1014, "&Full Screen\tAlt+Enter", wxITEM_NORMAL, false},
        {1015, "&Mute", wxITEM_CHECK, true},
        {1016, "Contact &support...", wxITEM_NORMAL, true},
        {wxID_ABOUT, "&About...", wxITEM_NORMAL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Searches the whole bar by id, submenus included, so the row need not say which menu the
        // command is in.
        wxMenuItem* item = bar->FindItem(c.id);
        ASSERT_NE(nullptr, item);
        // The full label is compared, with the mnemonic and the part after the tab. That part is
        // the keyboard shortcut, so "&Stop\tCtrl+S" fails if either the text or the key changes.
        EXPECT_EQ(c.label, utf8(item->GetItemLabel()));
        EXPECT_EQ(c.kind, item->GetKind());
        EXPECT_EQ(c.enabled, item->IsEnabled());
        // The toolkit gives Exit and About a help text of its own.
        if (c.id != wxID_EXIT && c.id != wxID_ABOUT) {
            EXPECT_TRUE(item->GetHelp().empty());
        }
        if (c.kind == wxITEM_CHECK) {
            // Asked only of check items, as the checked state has no meaning for ordinary ones.
            // Repeat, Shuffle and Mute must all start switched off.
            EXPECT_FALSE(item->IsChecked());
        }
    }
}

// Opened on the screen, unlike the other property tests of this window, because the slider's width
// is only real once the window has been laid out.
TEST_F(LayoutsTest, TheMainWindowsBodyControlsStartAsTheWindowExpects) {
    LayoutProbe* probe = open("ContentList");
    auto* position = member<wxCustomSlider>(probe, "m_positionSlider");
    auto* volume = member<wxCustomSlider>(probe, "m_volumeSlider");
    EXPECT_EQ(wxCustomSlider::THUMB_RING, position->GetThumbStyle());
    EXPECT_EQ(wxCustomSlider::THUMB_BAR, volume->GetThumbStyle());
    for (wxCustomSlider* slider : {position, volume}) {
        EXPECT_EQ(0, slider->GetMin());
        EXPECT_EQ(100, slider->GetMax());
        EXPECT_EQ(0, slider->GetValue());
        EXPECT_EQ(*wxBLACK, slider->GetThumbColor());
    }
    // The slider's minimum and maximum width are both 80, so the sizer can make it neither wider
    // nor narrower however wide the window is.
    EXPECT_EQ(80, volume->GetSize().x);

    const struct {
        const char* button;
        const char* tooltip;
    } buttons[] = {
        {"btn_prev", "Previous"},     {"btn_play", "Play/Pause"}, {"btn_stop", "Stop"},
        {"btn_next", "Next"},         {"btn_shuffle", "Shuffle"}, {"btn_repeat", "Repeat"},
        {"btn_menu", "Menu"},         {"btn_sound", "Mute/Unmute"}, {"btn_fullscreen", "Fullscreen"},
    };
    for (const auto& b : buttons) {
        wxFlatButton* button = member<wxFlatButton>(probe, b.button);
        EXPECT_EQ(b.tooltip, utf8(button->GetToolTipText())) << b.button;
        // The glyph came from the resources folder, drawn for 2x screens.
        EXPECT_TRUE(button->GetBitmap().IsOk()) << b.button;
        // A scale factor of 2 makes the bitmap count as half its pixel size in the layout: an
        // image 32 pixels wide takes up 16. Losing the factor would draw the glyphs at twice their
        // intended size.
        EXPECT_EQ(2.0, button->GetBitmap().GetScaleFactor()) << b.button;
        EXPECT_FALSE(button->GetValue()) << b.button;
        EXPECT_NE(wxID_ANY, button->GetId()) << b.button;
        // Ids the toolkit hands out by itself are negative, while the menu commands use positive
        // ones such as 1007. Sharing an id would tie the button to the command's entry, so the two
        // are joined only by calling the same handler.
        EXPECT_LT(button->GetId(), 0) << b.button << " has its own id, not the menu command's";
    }

    wxInfoBar* info = member<wxInfoBar>(probe, "m_infoBar");
    EXPECT_EQ(wxSHOW_EFFECT_NONE, info->GetShowEffect());
    EXPECT_EQ(wxSHOW_EFFECT_NONE, info->GetHideEffect());
    EXPECT_EQ(500, info->GetEffectDuration());
    EXPECT_FALSE(member<wxSearchCtrl>(probe, "m_searchCtrl")->IsCancelButtonVisible());
    EXPECT_EQ(0, member<wxListCtrl>(probe, "m_chapterList")->GetColumnCount());
    EXPECT_EQ(0u, member<ContentItemsListBox>(probe, "m_contentItemsListBox")->GetItemCount());
    EXPECT_FALSE(member<wxAnimationCtrl>(probe, "m_statusAnimation")->IsPlaying());
    // The description's web view is the window's to make, when a
    // description first shows.
    EXPECT_EQ(nullptr, probe->member("m_descriptionWebView"));
    // All three views of the body row are shown by the layout.
    for (const char* view : {"m_contentListSplitter", "m_videoPanel", "m_audioView"}) {
        // The three share one row of the window, and the layout itself does not choose between
        // them. Code that uses the window has to hide the ones it does not want, as the splitter
        // test below does.
        EXPECT_TRUE(member<wxWindow>(probe, view)->IsShown()) << view;
    }
}

TEST_F(LayoutsTest, TheSplittersSetTheirSashOnceAndGiveGrowthToOnePane) {
    LayoutProbe* probe = open("ContentList");
    wxFrame* frame = static_cast<wxFrame*>(probe->window());
    auto* library = member<wxSplitterWindow>(probe, "m_contentListSplitter");
    auto* items = member<wxSplitterWindow>(probe, "m_contentItemSplitter");
    auto* audio = member<wxSplitterWindow>(probe, "m_audioView");
    // The sash gets its first position only after the splitter has been given a real size, which
    // is some events after the window appears. Reading it at once could give a value from before
    // that.
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return library->GetSashPosition() == 200; }));
    EXPECT_EQ(wxSPLIT_VERTICAL, library->GetSplitMode());
    EXPECT_EQ(50, library->GetMinimumPaneSize());
    EXPECT_EQ(50, items->GetMinimumPaneSize());
    EXPECT_EQ(200, audio->GetMinimumPaneSize());
    EXPECT_EQ(0.0, library->GetSashGravity());
    // Gravity is the share of extra width that goes to the left pane. With 0.0 the library's left
    // pane stays as it is and the right one grows, while 1.0 gives all the growth to the left
    // pane, here the item list.
    EXPECT_EQ(1.0, items->GetSashGravity());
    EXPECT_EQ(1.0, audio->GetSashGravity());
    EXPECT_EQ(200, audio->GetSashPosition());
    // 0 puts the item splitter's sash in its middle.
    const int middle = items->GetSize().x / 2;
    // The tolerance allows for rounding and for the width of the sash itself, both of which move
    // the middle by a pixel or so depending on the theme.
    EXPECT_NEAR(middle, items->GetSashPosition(), 3);
    EXPECT_EQ(member<wxWindow>(probe, "m_listPanel"), items->GetWindow1());
    EXPECT_EQ(member<wxWindow>(probe, "m_detailPanel"), items->GetWindow2());

    // A sash moved by hand stays where the user put it.
    library->SetSashPosition(180);
    // Several rounds and not one, so that a handler that puts the sash back at its starting
    // position on a later event would have had its chance to run and be noticed.
    for (int i = 0; i < 3; ++i) {
        QeraTest::pumpEvents();
    }
    EXPECT_EQ(180, library->GetSashPosition());

    // Growth goes to the item area and the item list: the library alone in
    // the body row, as the main window shows it.
    auto grow = [&](int by) {
        // The new width is worked out from the current one, so the helper can be called again
        // after earlier changes. The resize goes through the window system and is not finished
        // when SetSize returns, hence the wait. An assertion that fails in here leaves only the
        // helper, not the test.
        const int width = frame->GetSize().x + by;
        frame->SetSize(wxSize(width, frame->GetSize().y));
        ASSERT_TRUE(QeraTest::pumpUntil([&] { return frame->GetSize().x == width; }));
        QeraTest::pumpEvents();
    };
    member<wxWindow>(probe, "m_videoPanel")->Hide();
    audio->Hide();
    // Hiding a window does not give its room to its neighbours. The frame has to be laid out again
    // before widths are measured, otherwise the starting values would still include the two hidden
    // views.
    frame->Layout();
    QeraTest::pumpEvents();
    const int category = library->GetSashPosition();
    // The right pane's width together with the sash, taken as total less sash position. If the
    // splitter is 500 wide with the sash at 300, this is 200. After the splitter has grown by 240
    // to 740 the sash should be at 540, which gives 200 again.
    const int detail = items->GetSize().x - items->GetSashPosition();
    grow(240);
    // The 240 extra pixels pass through two splitters. The outer one must leave its sash alone and
    // hand them to its right pane, where the inner one must give them to the item list, so the
    // detail pane stays as wide as before.
    EXPECT_EQ(category, library->GetSashPosition());
    EXPECT_NEAR(detail, items->GetSize().x - items->GetSashPosition(), 2);
    // In the audio view it goes to the metadata pane.
    library->Hide();
    audio->Show();
    frame->Layout();
    QeraTest::pumpEvents();
    // Moved away from its first position of 200 so that the growth check starts from a place the
    // user might have chosen.
    audio->SetSashPosition(300);
    QeraTest::pumpEvents();
    const int chapters = audio->GetSize().x - audio->GetSashPosition();
    // The splitter's minimum pane size of 200 holds for the right pane as well, even after the
    // sash was moved towards it.
    EXPECT_GE(chapters, 200);
    grow(200);
    EXPECT_NEAR(chapters, audio->GetSize().x - audio->GetSashPosition(), 2);

    // Shrinking stops at the minimum.
    frame->SetSize(wxSize(300, 200));
    QeraTest::pumpEvents();
    // The request was for 300 by 200. The frame must not go below its size hints of 600 by 400,
    // which are the same numbers as in the table of minimum sizes.
    EXPECT_GE(frame->GetSize().x, 600);
    EXPECT_GE(frame->GetSize().y, 400);
}

// Builds a small German catalogue at run time and checks which texts are looked up and how. It
// must install the translations before a layout is opened, because the texts are fetched while the
// controls are being created.
TEST_F(LayoutsTest, TextsComeFromTheCatalogueAndKeepTheirAccelerators) {
    QeraTest::TempDir dir;
    // The toolkit looks for a catalogue at prefix/language/LC_MESSAGES/name.mo. The folder is laid
    // out that way under the temporary directory, so that adding the directory as a prefix is
    // enough for it to be found.
    const std::string messages = dir.path() + "/de/LC_MESSAGES";
    QeraTest::runShell("mkdir -p " + QeraTest::shellQuote(messages));
    // The entry with the empty msgid is the header of the file and names its encoding. The other
    // entries are chosen to be near misses as well as hits: there is "Stop" but not "&Stop", and
    // "Sign In" but not "&Sign In...".
    QeraTest::writeFile(dir.file("de.po"), "msgid \"\"\n"
                                           "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                           "msgid \"&Update Content\"\nmsgstr \"Inhalt &aktualisieren\"\n\n"
                                           "msgid \"Sign In\"\nmsgstr \"Anmelden\"\n\n"
                                           "msgid \"Use Proxy\"\nmsgstr \"Proxy verwenden\"\n\n"
                                           "msgid \"Stop\"\nmsgstr \"Stopp\"\n");
    const QeraTest::CommandResult compiled =
        QeraTest::runShell("msgfmt -o " + QeraTest::shellQuote(messages + "/VellPlayer.mo") + " " +
                           QeraTest::shellQuote(dir.file("de.po")));
    // Stops here if the compiler is absent or rejects the file, and prints its output. Going on
    // would only report the missing translations as wrong labels.
    ASSERT_EQ(0, compiled.exitCode) << compiled.output;
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(dir.path()));
    wxTranslations* translations = new wxTranslations;
    // The toolkit takes ownership of the object, so it is not deleted here. The pointer stays
    // usable for the calls below as long as no other object is set in its place.
    wxTranslations::Set(translations);
    // Sets the language outright, so the result does not depend on the locale of the machine
    // running the test. It has to come before the catalogue is added, since that is when the
    // language's file is looked for.
    translations->SetLanguage("de");
    ASSERT_TRUE(translations->AddCatalog("VellPlayer"));

    LayoutProbe* main = open("ContentList", false);
    wxMenuBar* bar = member<wxMenuBar>(main, "m_menuBar");
    // The catalogue entry has no tab and no key. The label still ends in F5, so the shortcut is
    // joined on after the lookup. If the whole text were looked up, "&Update Content\tF5" would
    // find no entry and stay English.
    EXPECT_EQ("Inhalt &aktualisieren\tF5", utf8(bar->FindItem(1002)->GetItemLabel()));
    EXPECT_EQ("&Stop\tCtrl+S", utf8(bar->FindItem(1008)->GetItemLabel())) << "\"&Stop\" has no entry";
    // The tooltip asks for the plain word and finds it, while the menu item with the same word and
    // a mnemonic does not. A text has to match its entry exactly, and one without a match is shown
    // as it is written.
    EXPECT_EQ("Stopp", utf8(member<wxFlatButton>(main, "btn_stop")->GetToolTipText()));
    EXPECT_EQ("&Sign In...", utf8(bar->FindItem(1000)->GetItemLabel()));
    EXPECT_EQ("Anmelden", utf8(static_cast<wxDialog*>(open("SignInDialog", false)->window())->GetTitle()));
    EXPECT_EQ("Proxy verwenden",
              utf8(member<wxCheckBox>(open("PrefPanelNetwork", false), "m_useProxyCheckBox")->GetLabel()));
    // Removes the German texts and deletes the object set above. The setting belongs to the whole
    // program, so leaving it in place would make a test that runs afterwards read German labels
    // where it expects English ones.
    wxTranslations::Set(nullptr);
}
