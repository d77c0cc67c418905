// Test subclasses of the layouts, as the windows of the features derive
// from them: each override of a handler records that it was reached and
// whether the layout's own handler let the event go on (Skip); member()
// gives the tests the protected controls by name.
#pragma once

#include "ui/controls/ContentItemsListBox.h"
#include "ui/controls/wxCustomSlider.h"
#include "ui/controls/wxFlatButton.h"
#include "ui/layouts/VellMoviesFrames.h"

#include <wx/app.h>
#include <wx/frame.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QeraTest {

// Wraps the layout classes so that tests can create them by class name, look up their protected
// controls and see which handlers ran. A test calls makeProbe(), which finds a factory in a map
// and returns the new object as a LayoutProbe; it then sends events to window() or to a member(),
// reads the HandlerCall records in calls, and ends with destroyLayout(). Frames and dialogs are
// built on Probe, panels on PanelProbe, which also keeps the host frame. A record holds the
// handler's name and whether the event was still marked as skipped once the layout's own handler
// had returned.
struct HandlerCall {
    std::string handler;
    bool skipped;
};

// The side of a probe that does not depend on the layout class, so one test can loop over layouts
// of different types. It is no wxObject itself, which keeps the conversion of a probe to wxObject*
// or wxWindow* unambiguous.
class LayoutProbe {
public:
    virtual ~LayoutProbe() = default;
    // The layout's window (a panel's host frame holds the panel).
    virtual wxWindow* window() = 0;
    // The member of that name; null when the probe does not know it.
    virtual wxObject* member(const std::string& name) = 0;

    // Grows in the order in which the handlers return, not in which they start: if one handler
    // triggers another, the inner one is recorded first. Nothing here empties it, so a test that
    // looks at one event alone has to clear it before.
    std::vector<HandlerCall> calls;
};



namespace probes {

// Overrides one handler. The qualified Base:: call runs the layout's own version; an unqualified
// one would call this override again without end. The skip flag is read after that call, since the
// layout's handler is what sets it. The override keyword makes the build fail when a layout
// renames a handler or changes its event type, instead of leaving a probe that records nothing.
#define PROBE(handler, EventType)                                                                                    \
    void handler(EventType& event) override {                                                                        \
        Base::handler(event);                                                                                        \
        calls.push_back(HandlerCall{#handler, event.GetSkipped()});                                                  \
    }
// One step of a member() body: it compares the parameter, which has to be called n, with the
// spelled name and otherwise falls through to the next step. The returned pointer converts to
// wxObject*, which fits sizers as well as windows.
#define MEMBER(name)                                                                                                 \
    if (n == #name) {                                                                                                \
        return name;                                                                                                 \
    }

// Base for the probes of frames and dialogs. Layout comes first in the base list, so it is built
// before calls and destroyed after it. While the layout's constructor or destructor runs, virtual
// calls reach the layout's own handlers and not the overrides, so events from those phases are not
// recorded and never touch a list that does not exist.
template <class Layout>
class Probe : public Layout, public LayoutProbe {
public:
    using Base = Layout;
    using Layout::Layout;
    // The layout is its own window here, so destroying window() destroys the probe as well.
    wxWindow* window() override { return this; }
};

// Probe of the layout with the longest lists of handlers and controls. A control added to the
// layout stays out of the tests' reach until it gets a MEMBER line, and a new handler goes
// unrecorded until it gets a PROBE line.
class ContentListProbe : public Probe<ContentList> {
public:
    // The null pointer is the parent: the frame stands alone, so no other window deletes it.
    ContentListProbe() : Probe(nullptr) {}
    // An activate event that reaches the frame's handler adds {"frameActivate", true} if the
    // layout skipped it and {"frameActivate", false} if it did not.
    PROBE(frameActivate, wxActivateEvent)
    PROBE(OnClose, wxCloseEvent)
    PROBE(frameKeyDown, wxKeyEvent)
    PROBE(frameSizeChanged, wxSizeEvent)
    PROBE(OnSignInClicked, wxCommandEvent)
    PROBE(OnRedeemCodeClicked, wxCommandEvent)
    PROBE(OnViewRefreshClicked, wxCommandEvent)
    PROBE(shopAction, wxCommandEvent)
    PROBE(OnNewsClicked, wxCommandEvent)
    PROBE(settingsAction, wxCommandEvent)
    PROBE(exitAction, wxCommandEvent)
    PROBE(itemPlayAction, wxCommandEvent)
    PROBE(itemStopAction, wxCommandEvent)
    PROBE(skipPrevAction, wxCommandEvent)
    PROBE(skipNextAction, wxCommandEvent)
    PROBE(mediaMenuAction, wxCommandEvent)
    PROBE(mediaRepeatAction, wxCommandEvent)
    PROBE(mediaShuffleAction, wxCommandEvent)
    PROBE(fullscreenAction, wxCommandEvent)
    PROBE(muteAction, wxCommandEvent)
    PROBE(supportReportAction, wxCommandEvent)
    PROBE(aboutAction, wxCommandEvent)
    PROBE(OnCategoryDataViewSizeChanged, wxSizeEvent)
    PROBE(OnFilterChoiceSelected, wxCommandEvent)
    PROBE(contentListAction, wxMouseEvent)
    PROBE(OnShopLinkClicked, wxHyperlinkEvent)
    PROBE(videoPanelMotion, wxMouseEvent)
    PROBE(metaDataPanelErase, wxEraseEvent)
    PROBE(metaDataPanelPaint, wxPaintEvent)
    PROBE(chapterKeyDown, wxKeyEvent)
    PROBE(chapterSelectDblClick, wxMouseEvent)
    wxObject* member(const std::string& n) override {
        // The match is exact: member("btn_play") gives the button, member("btn_Play") null. A
        // control that the layout has left null gives null too, so the result alone cannot tell an
        // unknown name from a control that was not created.
        MEMBER(m_menuBar)
        MEMBER(m_infoBar)
        MEMBER(m_mainSizer)
        MEMBER(m_contentListSplitter)
        MEMBER(m_categoryPanel)
        MEMBER(m_searchCtrl)
        MEMBER(m_categoryDataView)
        MEMBER(m_filterChoice)
        MEMBER(m_contentPanel)
        MEMBER(m_contentItemSplitter)
        MEMBER(m_listPanel)
        MEMBER(m_contentItemsListBox)
        MEMBER(m_recommendationsPanel)
        MEMBER(m_recommendationsLabel)
        MEMBER(m_shopLink)
        MEMBER(m_detailPanel)
        MEMBER(m_titlePanel)
        MEMBER(m_titleText)
        MEMBER(m_contentText)
        MEMBER(m_coverBitmap)
        MEMBER(m_descriptionLabel)
        MEMBER(m_descriptionWebView)
        MEMBER(m_videoPanel)
        MEMBER(m_audioView)
        MEMBER(m_metaDataPanel)
        MEMBER(m_chapterPanel)
        MEMBER(m_chapterList)
        MEMBER(m_separatorPanel)
        MEMBER(m_controlPanel)
        MEMBER(m_positionSlider)
        MEMBER(m_positionText)
        MEMBER(m_statusAnimation)
        MEMBER(m_statusText)
        MEMBER(btn_prev)
        MEMBER(btn_play)
        MEMBER(btn_stop)
        MEMBER(btn_next)
        MEMBER(btn_shuffle)
        MEMBER(btn_repeat)
        MEMBER(btn_menu)
        MEMBER(btn_sound)
        MEMBER(m_volumeSlider)
        MEMBER(btn_fullscreen)
        return nullptr;
    }
};

// Records window activation alone; other events that the frame handles leave calls as it was.
class BrowserFrameProbe : public Probe<BrowserFrame> {
public:
    BrowserFrameProbe() : Probe(nullptr) {}
    PROBE(OnWindowActivate, wxActivateEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_infoBar)
        MEMBER(m_simplebook)
        MEMBER(m_toolBar)
        return nullptr;
    }
};

// For OnWindowClose the record tells nothing about a veto: a wxCloseEvent keeps its veto apart
// from the skip flag, so a test has to ask the event itself.
class ReaderFrameProbe : public Probe<ReaderFrame> {
public:
    ReaderFrameProbe() : Probe(nullptr) {}
    PROBE(OnWindowActivate, wxActivateEvent)
    PROBE(OnWindowClose, wxCloseEvent)
    PROBE(OnKeyDown, wxKeyEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_webView)
        MEMBER(m_toolBar)
        return nullptr;
    }
};

// A panel on its host frame.
template <class Panel>
class PanelProbe : public Panel, public LayoutProbe {
public:
    using Base = Panel;
    // The host is passed on as the panel's parent and must therefore outlive the constructor call.
    // _host is set only after the panel has been built, so window() gives no usable value before
    // that.
    explicit PanelProbe(wxFrame* host) : Panel(host), _host(host) {}
    // Gives the host and not the panel, so that showing or destroying window() takes in the whole
    // frame. The panel itself is reached through member("panel").
    wxWindow* window() override { return _host; }

private:
    // Not owned through this pointer; the frame, as the parent, deletes the panel and with it this
    // probe.
    wxFrame* _host;
};

// Overrides no handler, so calls stays empty and a test can look only at the controls.
class SubscriptionsPanelProbe : public PanelProbe<SubscriptionsPanel> {
public:
    using PanelProbe::PanelProbe;
    wxObject* member(const std::string& n) override {
        // The controls are tried first and the extra name "panel" last; it gives the layout
        // itself, which window() does not.
        MEMBER(m_subscriptionsLabel)
        MEMBER(m_subscriptionsList)
        return n == "panel" ? this : nullptr;
    }
};

// The inherited constructor takes the host frame, which is the form that the panel() factory
// calls.
class NoContentPanelProbe : public PanelProbe<NoContentPanel> {
public:
    using PanelProbe::PanelProbe;
    wxObject* member(const std::string& n) override {
        MEMBER(m_emptyBitmap)
        MEMBER(m_messageText)
        return n == "panel" ? this : nullptr;
    }
};

class LoadingPanelProbe : public PanelProbe<LoadingPanel> {
public:
    using PanelProbe::PanelProbe;
    // Serves lookups only, as no handler is overridden here.
    wxObject* member(const std::string& n) override {
        MEMBER(m_loadingAnimation)
        MEMBER(m_loadingText)
        return n == "panel" ? this : nullptr;
    }
};

// The skip flag matters for OnPasswordTextCtrlSetFocus: wxWidgets expects focus handlers to skip,
// so that the native control still sees the event. The using lines at the end make m_email and
// m_password public; they are not among the names of member(), so a test needs the concrete probe
// type to reach them.
class SignInDialogProbe : public Probe<SignInDialog> {
public:
    SignInDialogProbe() : Probe(nullptr) {}
    PROBE(OnDialogClose, wxCloseEvent)
    PROBE(OnPasswordTextCtrlSetFocus, wxFocusEvent)
    PROBE(OnOKButtonClick, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_panel)
        MEMBER(m_logoBitmap)
        MEMBER(m_headingText)
        MEMBER(m_emailLabel)
        MEMBER(m_emailTextCtrl)
        MEMBER(m_passwordLabel)
        MEMBER(m_passwordTextCtrl)
        MEMBER(m_stdButtonsOK)
        MEMBER(m_stdButtonsCancel)
        return nullptr;
    }
    using SignInDialog::m_email;
    using SignInDialog::m_password;
};

// Other dialogs have an OnOKButtonClick too, but calls belongs to one probe, so equal names from
// two layouts do not mix.
class RedeemCodeDialogProbe : public Probe<RedeemCodeDialog> {
public:
    RedeemCodeDialogProbe() : Probe(nullptr) {}
    PROBE(OnOKButtonClick, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_panel)
        MEMBER(m_bitmap)
        MEMBER(m_headingText)
        MEMBER(m_codeLabel)
        MEMBER(m_codeTextCtrl)
        MEMBER(m_stdButtonsOK)
        MEMBER(m_stdButtonsCancel)
        return nullptr;
    }
};

// m_fieldSizer is a reason for member() to return wxObject*: a sizer is no wxWindow, and the test
// casts the result to the type it expects.
class WebDialogProbe : public Probe<WebDialog> {
public:
    WebDialogProbe() : Probe(nullptr) {}
    PROBE(OnOKButtonClick, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_panel)
        MEMBER(m_fieldSizer)
        MEMBER(m_stdButtonsOK)
        MEMBER(m_stdButtonsCancel)
        return nullptr;
    }
};

// There is no OK button in this list, so member("m_stdButtonsOK") gives null here.
class ShopSelectDialogProbe : public Probe<ShopSelectDialog> {
public:
    ShopSelectDialogProbe() : Probe(nullptr) {}
    wxObject* member(const std::string& n) override {
        MEMBER(m_panel)
        MEMBER(m_headingText)
        MEMBER(m_shopGridSizer)
        MEMBER(m_stdButtonsCancel)
        return nullptr;
    }
};

// A record keeps the handler's name but not the source of the event. Clicks on m_star2 and m_star4
// that both reach RatingLeftDown leave equal records, so a test has to tell them apart by the
// effect on the dialog.
class ItemFeedbackDialogProbe : public Probe<ItemFeedbackDialog> {
public:
    ItemFeedbackDialogProbe() : Probe(nullptr) {}
    PROBE(OnDialogClose, wxCloseEvent)
    PROBE(RatingLeftDown, wxMouseEvent)
    PROBE(OnOKButtonClick, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_panel)
        MEMBER(m_coverBitmap)
        MEMBER(m_titleLabel)
        MEMBER(m_titleText)
        MEMBER(m_ratingLabel)
        MEMBER(m_star1)
        MEMBER(m_star2)
        MEMBER(m_star3)
        MEMBER(m_star4)
        MEMBER(m_star5)
        MEMBER(m_askAgainCheckBox)
        MEMBER(m_stdButtonsOK)
        MEMBER(m_stdButtonsCancel)
        return nullptr;
    }
};

// Has an OK button but no m_stdButtonsCancel, so a loop over the standard buttons of all dialogs
// must expect null.
class AboutDialogProbe : public Probe<AboutDialog> {
public:
    AboutDialogProbe() : Probe(nullptr) {}
    PROBE(OnAppVersionClick, wxMouseEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_panel)
        MEMBER(m_titleText)
        MEMBER(m_versionText)
        MEMBER(m_noticeText)
        MEMBER(m_websiteLink)
        MEMBER(m_stdButtonsOK)
        MEMBER(m_logoBitmap)
        return nullptr;
    }
};

// The reverse of the about dialog: m_stdButtonsCancel is known and m_stdButtonsOK is not. No
// handler is recorded.
class ExportProgDialogProbe : public Probe<ExportProgDialog> {
public:
    ExportProgDialogProbe() : Probe(nullptr) {}
    wxObject* member(const std::string& n) override {
        MEMBER(m_panel)
        MEMBER(m_bitmap)
        MEMBER(m_titleText)
        MEMBER(m_detailText)
        MEMBER(m_statusBitmap)
        MEMBER(m_gauge)
        MEMBER(m_stdButtonsCancel)
        return nullptr;
    }
};

// If OnInitDialog does not skip, wxWidgets' default handling, which moves validator data into the
// controls, does not run; the recorded flag shows which case holds.
class ReaderSettingsDialogProbe : public Probe<ReaderSettingsDialog> {
public:
    ReaderSettingsDialogProbe() : Probe(nullptr) {}
    PROBE(OnClose, wxCloseEvent)
    PROBE(OnInitDialog, wxInitDialogEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_themeLabel)
        MEMBER(m_themeChoice)
        MEMBER(m_typefaceLabel)
        MEMBER(m_typefaceChoice)
        MEMBER(m_alignmentLabel)
        MEMBER(m_alignmentChoice)
        MEMBER(m_fontSizeLabel)
        MEMBER(m_fontSizeSpin)
        MEMBER(m_lineHeightLabel)
        MEMBER(m_lineHeightSpin)
        MEMBER(m_stdButtonsOK)
        MEMBER(m_stdButtonsCancel)
        return nullptr;
    }
};

// Single and double clicks on the bookmark list have handlers of their own, so their records
// differ by name: BookmarkListBoxClick and BookmarkListBoxDClick.
class ReaderNavigateDialogProbe : public Probe<ReaderNavigateDialog> {
public:
    ReaderNavigateDialogProbe() : Probe(nullptr) {}
    PROBE(ChapterListBoxDClick, wxCommandEvent)
    PROBE(BookmarkListBoxClick, wxCommandEvent)
    PROBE(BookmarkListBoxDClick, wxCommandEvent)
    PROBE(RemoveBookmarkBtnClick, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_notebook)
        MEMBER(m_chapterPage)
        MEMBER(m_chapterListBox)
        MEMBER(m_bookmarkPage)
        MEMBER(m_bookmarkListBox)
        MEMBER(m_removeBookmarkBtn)
        MEMBER(m_stdButtonsOK)
        MEMBER(m_stdButtonsCancel)
        return nullptr;
    }
};

// The OK handler has done its work by the time its record appears, so a test that finds the record
// can check the controls at once for what the handler changed directly.
class SupportRequestDialogProbe : public Probe<SupportRequestDialog> {
public:
    SupportRequestDialogProbe() : Probe(nullptr) {}
    PROBE(OnOKButtonClick, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_panel)
        MEMBER(m_bitmap)
        MEMBER(m_messageLabel)
        MEMBER(m_messageTextCtrl)
        MEMBER(m_emailLabel)
        MEMBER(m_emailTextCtrl)
        MEMBER(m_consentCheckBox)
        MEMBER(m_progressText)
        MEMBER(m_gauge)
        MEMBER(m_stdButtonsOK)
        MEMBER(m_stdButtonsCancel)
        return nullptr;
    }
};

// The spelling of the layout's name is repeated as a key in factories(), and makeProbe() finds it
// only in exactly that form.
class DigtialCopyResultDialogProbe : public Probe<DigtialCopyResultDialog> {
public:
    DigtialCopyResultDialogProbe() : Probe(nullptr) {}
    PROBE(OnOKButtonClick, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_panel)
        MEMBER(m_headingText)
        MEMBER(m_stdButtonsOK)
        MEMBER(m_bitmap)
        MEMBER(m_messageText)
        MEMBER(m_desktopShortcutCheckBox)
        MEMBER(m_startMenuShortcutCheckBox)
        return nullptr;
    }
};

// The three buttons each have a handler of their own, so the record's name tells which one was
// reached.
class BlogDialogProbe : public Probe<BlogDialog> {
public:
    BlogDialogProbe() : Probe(nullptr) {}
    PROBE(OnPrevBtnClicked, wxCommandEvent)
    PROBE(OnNextBtnClicked, wxCommandEvent)
    PROBE(OnCloseBtnClicked, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_webView)
        MEMBER(m_prevBtn)
        MEMBER(m_nextBtn)
        MEMBER(m_closeBtn)
        return nullptr;
    }
};

// PROBE works here as it does for frames, because PanelProbe defines Base as well, in this case as
// the panel class.
class PrefPanelGeneralProbe : public PanelProbe<PrefPanelGeneral> {
public:
    using PanelProbe::PanelProbe;
    PROBE(OnContentDirChanged, wxFileDirPickerEvent)
    PROBE(OnRecommendationsChecked, wxCommandEvent)
    PROBE(OnUsageDataClicked, wxCommandEvent)
    PROBE(OnConnectionSettingsClicked, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_contentPathLabel)
        MEMBER(m_recommendationsCheckBox)
        MEMBER(m_usageDataCheckBox)
        MEMBER(m_connectionSettingsBtn)
        MEMBER(m_contentDirPicker)
        return n == "panel" ? this : nullptr;
    }
};

// The using lines open the panel's values next to its controls. The names are close:
// member("m_proxyHostTextCtrl") gives the control, while member("m_proxyHost") gives null, as that
// value is reached only through the concrete type.
class PrefPanelNetworkProbe : public PanelProbe<PrefPanelNetwork> {
public:
    using PanelProbe::PanelProbe;
    PROBE(OnUseProxyChanged, wxCommandEvent)
    PROBE(OnProxyHostChanged, wxCommandEvent)
    PROBE(OnProxyPortChanged, wxSpinEvent)
    PROBE(OnLoginChanged, wxCommandEvent)
    PROBE(OnPasswordChanged, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_useProxyCheckBox)
        MEMBER(m_proxySizer)
        MEMBER(m_proxyHostLabel)
        MEMBER(m_proxyHostTextCtrl)
        MEMBER(m_proxyPortLabel)
        MEMBER(m_proxyPortSpin)
        MEMBER(m_loginLabel)
        MEMBER(m_passwordLabel)
        MEMBER(m_loginTextCtrl)
        MEMBER(m_passwordTextCtrl)
        MEMBER(m_noteLabel)
        return n == "panel" ? this : nullptr;
    }
    using PrefPanelNetwork::m_proxyHost;
    using PrefPanelNetwork::m_proxyLogin;
    using PrefPanelNetwork::m_proxyPassword;
    using PrefPanelNetwork::m_useProxy;
};

// With one handler and one control, a click that reaches the layout should leave a single record.
class PrefPanelAdvancedProbe : public PanelProbe<PrefPanelAdvanced> {
public:
    using PanelProbe::PanelProbe;
    PROBE(OnResetWebCacheClicked, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_resetImageCacheBtn)
        return n == "panel" ? this : nullptr;
    }
};

class PrefPanelPlaybackProbe : public PanelProbe<PrefPanelPlayback> {
public:
    using PanelProbe::PanelProbe;
    wxObject* member(const std::string& n) override {
        MEMBER(m_hardwareAccelerationCheckBox)
        MEMBER(m_spdifCheckBox)
        MEMBER(m_aspectRatioLabel)
        MEMBER(m_aspectRatioChoice)
        return n == "panel" ? this : nullptr;
    }
};

// clearCacheClick is the one handler recorded; changes to the choices, the picker or the spin
// control leave no entry.
class PrefPanelBurnProbe : public PanelProbe<PrefPanelBurn> {
public:
    using PanelProbe::PanelProbe;
    PROBE(clearCacheClick, wxCommandEvent)
    wxObject* member(const std::string& n) override {
        MEMBER(m_deviceChoice)
        MEMBER(m_speedChoice)
        MEMBER(m_cacheDirPicker)
        MEMBER(m_cacheSizeSpin)
        MEMBER(m_clearCacheBtn)
        return n == "panel" ? this : nullptr;
    }
};

#undef PROBE
#undef MEMBER

using Factory = std::function<LayoutProbe*(wxFrame*)>;

// Makes a factory for a frame or dialog. It takes a host only to share the Factory signature with
// panel() and ignores it, so null is fine.
template <class P>
Factory topLevel() {
    return [](wxFrame*) { return static_cast<LayoutProbe*>(new P()); };
}
template <class P>
Factory panel() {
    // The host is used as the parent, so it has to be a real frame. The cast moves the pointer to
    // the LayoutProbe part, which is not at the start of the object; it must not be reinterpreted
    // as a window pointer.
    return [](wxFrame* host) { return static_cast<LayoutProbe*>(new P(host)); };
}

// The one list of layouts, built on the first call and then shared. A new layout needs a probe
// class and an entry here; layoutNames() then picks it up. Names that contain "Panel" have to use
// panel() and the others topLevel(), because isTopLevel() decides by the name alone.
inline const std::map<std::string, Factory>& factories() {
    static const std::map<std::string, Factory> all = {
        {"ContentList", topLevel<ContentListProbe>()},
        {"BrowserFrame", topLevel<BrowserFrameProbe>()},
        {"ReaderFrame", topLevel<ReaderFrameProbe>()},
        {"SubscriptionsPanel", panel<SubscriptionsPanelProbe>()},
        {"NoContentPanel", panel<NoContentPanelProbe>()},
        {"LoadingPanel", panel<LoadingPanelProbe>()},
        {"SignInDialog", topLevel<SignInDialogProbe>()},
        {"RedeemCodeDialog", topLevel<RedeemCodeDialogProbe>()},
        {"WebDialog", topLevel<WebDialogProbe>()},
        {"ShopSelectDialog", topLevel<ShopSelectDialogProbe>()},
        {"ItemFeedbackDialog", topLevel<ItemFeedbackDialogProbe>()},
        {"AboutDialog", topLevel<AboutDialogProbe>()},
        {"ExportProgDialog", topLevel<ExportProgDialogProbe>()},
        {"ReaderSettingsDialog", topLevel<ReaderSettingsDialogProbe>()},
        {"ReaderNavigateDialog", topLevel<ReaderNavigateDialogProbe>()},
        {"SupportRequestDialog", topLevel<SupportRequestDialogProbe>()},
        {"DigtialCopyResultDialog", topLevel<DigtialCopyResultDialogProbe>()},
        {"BlogDialog", topLevel<BlogDialogProbe>()},
        {"PrefPanelGeneral", panel<PrefPanelGeneralProbe>()},
        {"PrefPanelNetwork", panel<PrefPanelNetworkProbe>()},
        {"PrefPanelAdvanced", panel<PrefPanelAdvancedProbe>()},
        {"PrefPanelPlayback", panel<PrefPanelPlaybackProbe>()},
        {"PrefPanelBurn", panel<PrefPanelBurnProbe>()},
    };
    return all;
}

} // namespace probes

using probes::PrefPanelNetworkProbe;
using probes::SignInDialogProbe;

// Creates the layout of that class name with the values its windows pass:
// frames and dialogs without a parent, panels on the host frame. The
// toolkit owns it: destroyLayout() ends it.
inline LayoutProbe* makeProbe(const std::string& layout, wxFrame* host) {
    // An unknown name makes at() throw std::out_of_range, so a misspelled layout fails loudly
    // instead of giving a null probe.
    return probes::factories().at(layout)(host);
}

// Every layout class.
inline const std::vector<std::string>& layoutNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        // The map is ordered by key, so the names come out sorted and not in the order of the
        // entries: AboutDialog, BlogDialog, BrowserFrame and so on.
        for (const auto& entry : probes::factories()) {
            result.push_back(entry.first);
        }
        return result;
    }();
    return names;
}

// True for the frames and dialogs (which have no host).
inline bool isTopLevel(const std::string& layout) {
    // "PrefPanelBurn" contains "Panel" and gives false, "AboutDialog" does not and gives true. The
    // test is case-sensitive and does not check that the layout exists.
    return layout.find("Panel") == std::string::npos;
}

// Destroys the layout (a panel with its host) and runs the delayed deletion.
inline void destroyLayout(LayoutProbe* probe) {
    // Reaches the right window for both kinds: the layout itself or the panel's host. The probe
    // must not be used after this function, so calls and the members have to be read before it.
    probe->window()->Destroy();
    // The delayed deletions run with the idle handling.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

} // namespace QeraTest
