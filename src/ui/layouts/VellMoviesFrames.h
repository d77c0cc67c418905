// The layouts of every window, dialog and panel: each class builds its
// controls, sizers, menus and texts, keeps typed pointers to them as
// protected members, and routes each event it connects to a protected
// virtual handler that only skips the event, so that the toolkit's default
// handling goes on unless the window class that derives from the layout
// overrides the handler. The constructor's defaults are the values the
// windows pass; the window is not shown.
#pragma once

#include "ui/layouts/LayoutConnections.h"

#include <wx/animate.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/gbsizer.h>
#include <wx/hyperlink.h>
#include <wx/infobar.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/splitter.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/webview.h>

// Forward declarations are enough for these three types because the layouts only hold pointers to
// them. A source file that calls their members, or converts such a pointer to wxWindow*, must
// include the full class definition first.
class ContentItemsListBox;
class wxCustomSlider;
class wxFlatButton;

// The main window: menus, the library (categories, items, details), the
// video area, the audio view and the transport bar.
class ContentList : public wxFrame {
public:
    // Command ids of the menus; Settings, Exit and About use the toolkit's.
    enum {
        // The ids are written out rather than left to count up, so adding or removing an entry
        // does not shift the others. Keep each one unique in the frame, because menu events are
        // told apart by id alone. The range 1000 to 1016 lies below the toolkit's own wxID_
        // values, which run from wxID_LOWEST (4999) to wxID_HIGHEST (5999).
        ID_SIGN_IN = 1000,
        ID_REDEEM_CODE = 1001,
        ID_UPDATE_CONTENT = 1002,
        ID_SHOP = 1003,
        ID_NEWS = 1004,
        // The numbering jumps from 1004 to 1007 here; 1005 and 1006 are not assigned in this enum.
        ID_PLAY_PAUSE = 1007,
        ID_STOP = 1008,
        ID_PREVIOUS = 1009,
        ID_NEXT = 1010,
        ID_MEDIA_MENU = 1011,
        ID_REPEAT = 1012,
        ID_SHUFFLE = 1013,
        ID_FULL_SCREEN = 1014,
        ID_MUTE = 1015,
        ID_CONTACT_SUPPORT = 1016
    };

    // The default title is a call to _(), evaluated each time a caller leaves the argument out, so
    // it is translated with the locale active at that moment. The locale must therefore be set up
    // before the window is constructed. wxWANTS_CHARS asks for keys such as Tab and Enter, which
    // the toolkit otherwise keeps for moving between controls.
    ContentList(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("Vell Player"),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(800, 550),
                long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL | wxWANTS_CHARS);
    // When this destructor runs, the part of the object that belongs to a deriving class is
    // already gone, while the child controls still exist: the toolkit deletes them later, in the
    // base classes' destructors.
    ~ContentList() override;

    // The splitters' one-shot sash set-up, on their first idle event.
    void m_contentListSplitterOnIdle(wxIdleEvent& event);
    // These idle handlers are not virtual, unlike the ones below. A deriving class that declares a
    // function of the same name hides the handler instead of overriding it, and a connection made
    // in this class still calls this version.
    void m_contentItemSplitterOnIdle(wxIdleEvent& event);
    void m_audioViewOnIdle(wxIdleEvent& event);

protected:
    // The pointers have no initialisers, so none may be read before the constructor has assigned
    // it. They do not express ownership: the toolkit deletes a child window with its parent, a
    // sizer with the window it is set on, and a menu with the menu bar it is appended to. Code
    // that deletes one of them directly would cause a second delete later.
    wxMenuBar* m_menuBar;
    wxMenu* m_accountMenu;
    wxMenu* m_playMenu;
    wxMenu* m_helpMenu;
    wxBoxSizer* m_mainSizer;
    // A wxInfoBar stays hidden until ShowMessage is called, and it then takes room in its sizer,
    // so the controls around it move when a message comes or goes.
    wxInfoBar* m_infoBar;
    wxBoxSizer* m_bodySizer;
    wxSplitterWindow* m_contentListSplitter;
    wxPanel* m_categoryPanel;
    wxSearchCtrl* m_searchCtrl;
    // Unlike the wxDataViewListCtrl in SubscriptionsPanel, a plain wxDataViewCtrl has no store of
    // its own and shows nothing until a model is associated with it. Models are reference counted:
    // the control takes its own reference, so the creator must release the one it started with.
    wxDataViewCtrl* m_categoryDataView;
    wxChoice* m_filterChoice;
    wxPanel* m_contentPanel;
    wxSplitterWindow* m_contentItemSplitter;
    wxPanel* m_listPanel;
    ContentItemsListBox* m_contentItemsListBox;
    wxPanel* m_recommendationsPanel;
    wxBoxSizer* m_recommendationsSizer;
    wxStaticBitmap* m_recommendationsIcon;
    wxStaticText* m_recommendationsLabel;
    wxHyperlinkCtrl* m_shopLink;
    wxPanel* m_recommendationsItemsPanel;
    wxPanel* m_detailPanel;
    wxPanel* m_titlePanel;
    wxStaticText* m_titleText;
    wxStaticText* m_contentText;
    wxPanel* m_coverPanel;
    wxStaticBitmap* m_coverBitmap;
    // Sizers are kept as members so that a deriving class can change their contents later. A sizer
    // is not a window: a control added to it still needs a real parent window, and the change
    // shows only after a Layout call.
    wxBoxSizer* m_actionSizer;
    wxFlexGridSizer* m_propertySizer;
    wxStaticText* m_descriptionLabel;
    // A web view loads asynchronously. When a load call returns, the page is not ready yet, so
    // work that depends on its content has to wait for the loaded event.
    wxWebView* m_descriptionWebView;
    wxFlexGridSizer* m_videoSizer;
    wxPanel* m_videoPanel;
    wxBoxSizer* m_videoPanelSizer;
    wxSplitterWindow* m_audioView;
    wxPanel* m_metaDataPanel;
    wxPanel* m_chapterPanel;
    wxListCtrl* m_chapterList;
    wxPanel* m_separatorPanel;
    wxPanel* m_controlPanel;
    wxBoxSizer* m_controlSizer;
    wxBoxSizer* m_positionSizer;
    wxCustomSlider* m_positionSlider;
    wxStaticText* m_positionText;
    wxAnimationCtrl* m_statusAnimation;
    wxStaticText* m_statusText;
    // The transport buttons carry the prefix btn_ instead of m_, but they are members with the
    // same lifetime rules as the other controls.
    wxFlatButton* btn_prev;
    wxFlatButton* btn_play;
    wxFlatButton* btn_stop;
    wxFlatButton* btn_next;
    wxFlatButton* btn_shuffle;
    wxFlatButton* btn_repeat;
    wxFlatButton* btn_menu;
    wxFlatButton* btn_sound;
    wxCustomSlider* m_volumeSlider;
    wxFlatButton* btn_fullscreen;

    // An override that does not call Skip ends the search for further handlers. For activation
    // that matters on Windows, where the toolkit's own handler gives the focus back to the child
    // that had it last. During this class's constructor and destructor, a virtual call lands on
    // these versions and not on an override.
    virtual void frameActivate(wxActivateEvent& event) { event.Skip(); }
    // Skipping lets the toolkit destroy the frame. An override that does not skip must either call
    // Destroy itself or Veto the event, and it may veto only when CanVeto returns true.
    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    // Key-down events do not travel up from a child to its parent, so this handler sees only keys
    // of the windows it is connected to. An override should skip keys it does not use, since the
    // character event follows only from a skipped key-down.
    virtual void frameKeyDown(wxKeyEvent& event) { event.Skip(); }
    // The toolkit's own size handling lays out the frame's sizer. An override has to skip the
    // event, or call Layout itself, or the controls keep their old places after a resize.
    virtual void frameSizeChanged(wxSizeEvent& event) { event.Skip(); }
    virtual void OnSignInClicked(wxCommandEvent& event) { event.Skip(); }
    virtual void OnRedeemCodeClicked(wxCommandEvent& event) { event.Skip(); }
    virtual void OnViewRefreshClicked(wxCommandEvent& event) { event.Skip(); }
    virtual void shopAction(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNewsClicked(wxCommandEvent& event) { event.Skip(); }
    virtual void settingsAction(wxCommandEvent& event) { event.Skip(); }
    virtual void exitAction(wxCommandEvent& event) { event.Skip(); }
    // A wxCommandEvent is what both menu items and buttons send, so one handler of this kind can
    // serve a menu command and a button. Code that needs to know the source should look at the
    // event's id or object.
    virtual void itemPlayAction(wxCommandEvent& event) { event.Skip(); }
    virtual void itemStopAction(wxCommandEvent& event) { event.Skip(); }
    virtual void skipPrevAction(wxCommandEvent& event) { event.Skip(); }
    virtual void skipNextAction(wxCommandEvent& event) { event.Skip(); }
    virtual void mediaMenuAction(wxCommandEvent& event) { event.Skip(); }
    virtual void mediaRepeatAction(wxCommandEvent& event) { event.Skip(); }
    virtual void mediaShuffleAction(wxCommandEvent& event) { event.Skip(); }
    virtual void fullscreenAction(wxCommandEvent& event) { event.Skip(); }
    virtual void muteAction(wxCommandEvent& event) { event.Skip(); }
    virtual void supportReportAction(wxCommandEvent& event) { event.Skip(); }
    virtual void aboutAction(wxCommandEvent& event) { event.Skip(); }
    virtual void OnCategoryDataViewSizeChanged(wxSizeEvent& event) { event.Skip(); }
    virtual void OnFilterChoiceSelected(wxCommandEvent& event) { event.Skip(); }
    // Mouse events are not passed on to parent windows, so this works only when connected to the
    // very control that is clicked. The position in the event is relative to that control.
    virtual void contentListAction(wxMouseEvent& event) { event.Skip(); }
    // If the event stays skipped, wxHyperlinkCtrl opens its URL in the default browser. An
    // override that shows the target in another way must not call Skip, or both happen.
    virtual void OnShopLinkClicked(wxHyperlinkEvent& event) { event.Skip(); }
    virtual void videoPanelMotion(wxMouseEvent& event) { event.Skip(); }
    // An override that does not skip takes over the background: nothing is erased, which avoids
    // flicker, but the paint handler must then cover the whole panel.
    virtual void metaDataPanelErase(wxEraseEvent& event) { event.Skip(); }
    // An override that does not skip must create a wxPaintDC even if it draws nothing. On Windows
    // the area otherwise stays invalid and paint events keep arriving.
    virtual void metaDataPanelPaint(wxPaintEvent& event) { event.Skip(); }
    // Keys that an override does not handle need Skip, or the list loses its built-in movement
    // with the arrow keys.
    virtual void chapterKeyDown(wxKeyEvent& event) { event.Skip(); }
    virtual void chapterSelectDblClick(wxMouseEvent& event) { event.Skip(); }

private:
    // Private and not virtual, so a deriving window cannot rerun or replace the menu set-up; it
    // changes entries through the protected menu pointers instead.
    void BuildMenus();
    // Held by value, so it is destroyed after the body of ~ContentList and before the wxFrame
    // part, at a point where the child windows still exist.
    LayoutConnections m_connections;
};

// The web-content viewer: an info bar over a page book, and a tool bar that
// starts hidden.
class BrowserFrame : public wxFrame {
public:
    BrowserFrame(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(800, 600),
                 long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    ~BrowserFrame() override;

protected:
    wxInfoBar* m_infoBar;
    // A wxSimplebook draws no tabs, so the user cannot change the page; the visible one changes
    // only when code selects it.
    wxSimplebook* m_simplebook;
    wxToolBar* m_toolBar;

    // Activation is the one event this layout routes. Unlike ReaderFrame it offers no close or key
    // handler, so a deriving class that needs those must connect them itself.
    virtual void OnWindowActivate(wxActivateEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// The EPUB reader: one web view and a text tool bar.
class ReaderFrame : public wxFrame {
public:
    ReaderFrame(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(800, 600),
                long style = wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    ~ReaderFrame() override;

protected:
    wxWebView* m_webView;
    wxToolBar* m_toolBar;

    virtual void OnWindowActivate(wxActivateEvent& event) { event.Skip(); }
    virtual void OnWindowClose(wxCloseEvent& event) { event.Skip(); }
    virtual void OnKeyDown(wxKeyEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// The account's subscriptions as a five-column list.
class SubscriptionsPanel : public wxPanel {
public:
    SubscriptionsPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
    ~SubscriptionsPanel() override;

    // Used as it is: the subscriptions page fills the list.
    wxStaticText* m_subscriptionsLabel;
    // This control keeps its own rows. Each appended row needs one value per column, so five here,
    // in column order.
    wxDataViewListCtrl* m_subscriptionsList;
};

// Shown in the item list while the library is empty.
class NoContentPanel : public wxPanel {
public:
    NoContentPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL | wxBORDER_NONE);
    ~NoContentPanel() override;

    // Used as it is: the item list sets the bitmap and the message.
    wxStaticBitmap* m_emptyBitmap;
    // Setting a new text can change the size the control needs, so the panel should be laid out
    // again afterwards.
    wxStaticText* m_messageText;
};

// The busy overlay: an animation and "Loading...".
class LoadingPanel : public wxPanel {
public:
    LoadingPanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
    ~LoadingPanel() override;

    // Used as it is: the main window loads and runs the animation.
    wxAnimationCtrl* m_loadingAnimation;
    wxStaticText* m_loadingText;
};

// Asks for an e-mail address and a password. The values go through two string members: showing the
// dialog copies them into the fields, and the toolkit's OK handling validates the fields and
// copies them back before it closes the dialog.
class SignInDialog : public wxDialog {
public:
    // wxSize(-1, -1) equals wxDefaultSize, so no fixed size is requested and the sizers can
    // determine it.
    SignInDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("Sign In"),
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, -1),
                 long style = wxDEFAULT_DIALOG_STYLE);
    ~SignInDialog() override;

protected:
    wxPanel* m_panel;
    wxStaticBitmap* m_logoBitmap;
    wxStaticText* m_headingText;
    wxStaticText* m_emailLabel;
    wxTextCtrl* m_emailTextCtrl;
    wxStaticText* m_passwordLabel;
    wxTextCtrl* m_passwordTextCtrl;
    wxStdDialogButtonSizer* m_stdButtons;
    wxButton* m_stdButtonsOK;
    wxButton* m_stdButtonsCancel;
    // What the e-mail and password fields' validators transfer to and from.
    wxString m_email;
    // Set both strings before the dialog is shown. Until a transfer from the window has run they
    // hold the earlier values, not what the user is typing.
    wxString m_password;

    virtual void OnDialogClose(wxCloseEvent& event) { event.Skip(); }
    // An override must call Skip, because the native text control needs the focus event to show
    // its caret.
    virtual void OnPasswordTextCtrlSetFocus(wxFocusEvent& event) { event.Skip(); }
    // Skipping leads to wxDialog's own OK handling: validate, transfer, then close with wxID_OK.
    // An override that finds the input unacceptable returns without Skip to keep the dialog open.
    virtual void OnOKButtonClick(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// Takes one code from the user. There is no string member as in SignInDialog, so a deriving class
// reads the code from the text control.
class RedeemCodeDialog : public wxDialog {
public:
    RedeemCodeDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("Redeem Code"),
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, -1),
                     long style = wxDEFAULT_DIALOG_STYLE);
    ~RedeemCodeDialog() override;

protected:
    wxPanel* m_panel;
    wxStaticBitmap* m_bitmap;
    wxStaticText* m_headingText;
    wxStaticText* m_codeLabel;
    wxTextCtrl* m_codeTextCtrl;
    wxStdDialogButtonSizer* m_stdButtons;
    wxButton* m_stdButtonsOK;
    wxButton* m_stdButtonsCancel;

    virtual void OnOKButtonClick(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// The frame of the dialogs whose fields the service describes.
class WebDialog : public wxDialog {
public:
    WebDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, -1),
              long style = wxDEFAULT_DIALOG_STYLE);
    ~WebDialog() override;

protected:
    wxPanel* m_panel;
    // Fields added after construction require a new layout and a refit of the dialog, or they can
    // be cut off at the old size.
    wxBoxSizer* m_fieldSizer;
    wxStdDialogButtonSizer* m_stdButtons;
    wxButton* m_stdButtonsOK;
    wxButton* m_stdButtonsCancel;

    virtual void OnOKButtonClick(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// Offers choices in a grid and has only a Cancel button. It routes no events: wxDialog handles
// Cancel itself, and a deriving class has to connect whatever it puts into the grid.
class ShopSelectDialog : public wxDialog {
public:
    ShopSelectDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("Shop"),
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, -1),
                     long style = wxDEFAULT_DIALOG_STYLE);
    ~ShopSelectDialog() override;

protected:
    wxPanel* m_panel;
    wxStaticText* m_headingText;
    // Items are placed by explicit row and column, counted from zero, so wxGBPosition(1, 0) is the
    // first cell of the second row. Two items must not claim the same cell.
    wxGridBagSizer* m_shopGridSizer;
    wxStdDialogButtonSizer* m_stdButtons;
    wxButton* m_stdButtonsCancel;
};

// Rate a title with one to five stars and share it.
class ItemFeedbackDialog : public wxDialog {
public:
    ItemFeedbackDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("Rate and Share"),
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, -1),
                       long style = wxDEFAULT_DIALOG_STYLE);
    ~ItemFeedbackDialog() override;

protected:
    wxPanel* m_panel;
    wxStaticBitmap* m_coverBitmap;
    wxStaticText* m_titleLabel;
    wxStaticText* m_titleText;
    wxStaticText* m_ratingLabel;
    // Each star is a separate bitmap, so a rating comes from comparing the event's object with
    // these pointers: a click on m_star3 stands for 3.
    wxStaticBitmap* m_star1;
    wxStaticBitmap* m_star2;
    wxStaticBitmap* m_star3;
    wxStaticBitmap* m_star4;
    wxStaticBitmap* m_star5;
    wxCheckBox* m_askAgainCheckBox;
    wxStdDialogButtonSizer* m_stdButtons;
    wxButton* m_stdButtonsOK;
    wxButton* m_stdButtonsCancel;

    virtual void OnDialogClose(wxCloseEvent& event) { event.Skip(); }
    // The event's object tells which star was clicked.
    virtual void RatingLeftDown(wxMouseEvent& event) { event.Skip(); }
    virtual void OnOKButtonClick(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// Shows the title, version, notice and website link, with OK as its only standard button.
class AboutDialog : public wxDialog {
public:
    AboutDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("About"),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, -1),
                long style = wxDEFAULT_DIALOG_STYLE);
    ~AboutDialog() override;

protected:
    wxPanel* m_panel;
    wxStaticText* m_titleText;
    wxStaticText* m_versionText;
    wxStaticText* m_noticeText;
    wxHyperlinkCtrl* m_websiteLink;
    wxStdDialogButtonSizer* m_stdButtons;
    // With no Cancel button present, wxDialog maps Esc to the affirmative button, so Esc acts like
    // OK.
    wxButton* m_stdButtonsOK;
    wxStaticBitmap* m_logoBitmap;

    virtual void OnAppVersionClick(wxMouseEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// The progress of export, import and move actions.
class ExportProgDialog : public wxDialog {
public:
    // wxDIALOG_NO_PARENT matters when the parent is null: without it the toolkit would pick the
    // application's top window as parent, and the dialog could not be minimised independently of
    // it.
    ExportProgDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, -1),
                     long style = wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX | wxDIALOG_NO_PARENT);
    ~ExportProgDialog() override;

    // Used as it is: the progress driver sets the texts, the bitmaps and the gauge.
    wxPanel* m_panel;
    wxStaticBitmap* m_bitmap;
    wxStaticText* m_titleText;
    wxStaticText* m_detailText;
    wxStaticBitmap* m_statusBitmap;
    // Values must stay within the gauge's range; when the total is unknown, Pulse shows activity
    // without a value.
    wxGauge* m_gauge;
    wxStdDialogButtonSizer* m_stdButtons;
    // No handler is routed for Cancel. By default wxDialog ends a modal dialog but only hides a
    // modeless one, so code that shows it modeless must stop its work and destroy the dialog
    // itself.
    wxButton* m_stdButtonsCancel;
};

// The reader's display settings.
class ReaderSettingsDialog : public wxDialog {
public:
    ReaderSettingsDialog(wxWindow* parent, wxWindowID id = wxID_ANY,
                         const wxString& title = _("Book Display Settings"), const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxSize(-1, -1), long style = wxDEFAULT_DIALOG_STYLE);
    ~ReaderSettingsDialog() override;

protected:
    wxStaticText* m_themeLabel;
    // A wxChoice reports wxNOT_FOUND (-1) when nothing is selected, so check the index before
    // using it to look something up.
    wxChoice* m_themeChoice;
    wxStaticText* m_typefaceLabel;
    wxChoice* m_typefaceChoice;
    wxStaticText* m_alignmentLabel;
    wxChoice* m_alignmentChoice;
    wxStaticText* m_fontSizeLabel;
    wxSpinCtrl* m_fontSizeSpin;
    wxStaticText* m_lineHeightLabel;
    wxSpinCtrl* m_lineHeightSpin;
    wxStdDialogButtonSizer* m_stdButtons;
    wxButton* m_stdButtonsOK;
    wxButton* m_stdButtonsCancel;

    virtual void OnClose(wxCloseEvent& event) { event.Skip(); }
    // The toolkit's own handler transfers data into the controls. An override should fill the
    // controls and then skip, so that this transfer still takes place.
    virtual void OnInitDialog(wxInitDialogEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// The reader's "Go To": chapters and bookmarks.
class ReaderNavigateDialog : public wxDialog {
public:
    ReaderNavigateDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("Go To"),
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                         long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~ReaderNavigateDialog() override;

protected:
    wxNotebook* m_notebook;
    wxPanel* m_chapterPage;
    wxListBox* m_chapterListBox;
    wxPanel* m_bookmarkPage;
    wxListBox* m_bookmarkListBox;
    wxButton* m_removeBookmarkBtn;
    wxStdDialogButtonSizer* m_stdButtons;
    wxButton* m_stdButtonsOK;
    wxButton* m_stdButtonsCancel;

    // Skipping does not close the dialog. An override that treats a double click as a choice has
    // to end the dialog with wxID_OK itself.
    virtual void ChapterListBoxDClick(wxCommandEvent& event) { event.Skip(); }
    // This follows selection by the user. Selecting or deleting an entry from code sends no such
    // event, so any state that depends on the selection must be updated by hand after a removal.
    virtual void BookmarkListBoxClick(wxCommandEvent& event) { event.Skip(); }
    virtual void BookmarkListBoxDClick(wxCommandEvent& event) { event.Skip(); }
    virtual void RemoveBookmarkBtnClick(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// "Contact Support": the request, the e-mail address, consent, and the
// progress while the report is collected and sent.
class SupportRequestDialog : public wxDialog {
public:
    SupportRequestDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("Contact Support"),
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                         long style = wxDEFAULT_DIALOG_STYLE);
    ~SupportRequestDialog() override;

protected:
    wxPanel* m_panel;
    wxStaticBitmap* m_bitmap;
    wxStaticText* m_messageLabel;
    wxTextCtrl* m_messageTextCtrl;
    wxStaticText* m_emailLabel;
    wxTextCtrl* m_emailTextCtrl;
    wxCheckBox* m_consentCheckBox;
    wxStaticText* m_progressText;
    // The gauge and the progress text may be touched only from the main thread; work on another
    // thread has to post its progress as events.
    wxGauge* m_gauge;
    wxStdDialogButtonSizer* m_stdButtons;
    wxButton* m_stdButtonsOK;
    wxButton* m_stdButtonsCancel;

    // The default handling closes the dialog at once, so an override that wants to show progress
    // must hold back Skip and close the dialog when the work is done.
    virtual void OnOKButtonClick(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// The result of a digital-copy import, used as it is: two texts and two
// shortcut check boxes.
class DigtialCopyResultDialog : public wxDialog {
public:
    DigtialCopyResultDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("Digital Copy"),
                            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                            long style = wxDEFAULT_DIALOG_STYLE);
    ~DigtialCopyResultDialog() override;

    // The user of the dialog sets the picture and the second text and reads
    // the check boxes.
    wxPanel* m_panel;
    wxStaticText* m_headingText;
    wxStdDialogButtonSizer* m_stdButtons;
    wxButton* m_stdButtonsOK;
    wxStaticBitmap* m_bitmap;
    wxStaticText* m_messageText;
    // The check boxes can still be read after ShowModal returns, as long as the dialog object
    // exists.
    wxCheckBox* m_desktopShortcutCheckBox;
    wxCheckBox* m_startMenuShortcutCheckBox;

protected:
    virtual void OnOKButtonClick(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// "News": one post in a web view, with Previous, Next and Close.
class BlogDialog : public wxDialog {
public:
    BlogDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = _("News"),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
               long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    ~BlogDialog() override;

protected:
    wxWebView* m_webView;
    wxButton* m_prevBtn;
    wxButton* m_nextBtn;
    wxButton* m_closeBtn;

    virtual void OnPrevBtnClicked(wxCommandEvent& event) { event.Skip(); }
    virtual void OnNextBtnClicked(wxCommandEvent& event) { event.Skip(); }
    // Skip closes the dialog only if the button has an id that wxDialog handles itself; otherwise
    // the override must close it.
    virtual void OnCloseBtnClicked(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// Preferences: content folder, recommendations, usage data, the way to the
// proxy settings.
class PrefPanelGeneral : public wxPanel {
public:
    PrefPanelGeneral(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
    ~PrefPanelGeneral() override;

protected:
    wxStaticText* m_contentPathLabel;
    wxCheckBox* m_recommendationsCheckBox;
    wxCheckBox* m_usageDataCheckBox;
    wxButton* m_connectionSettingsBtn;
    wxDirPickerCtrl* m_contentDirPicker;

    // The event comes after the picker has changed and cannot be vetoed. An override that rejects
    // the folder has to put the old path back.
    virtual void OnContentDirChanged(wxFileDirPickerEvent& event) { event.Skip(); }
    virtual void OnRecommendationsChecked(wxCommandEvent& event) { event.Skip(); }
    virtual void OnUsageDataClicked(wxCommandEvent& event) { event.Skip(); }
    virtual void OnConnectionSettingsClicked(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// Preferences: proxy use, host, port, login and password. The toolkit's
// data transfer moves the value members into the controls and back.
class PrefPanelNetwork : public wxPanel {
public:
    PrefPanelNetwork(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
    ~PrefPanelNetwork() override;

protected:
    wxCheckBox* m_useProxyCheckBox;
    wxBoxSizer* m_proxySizer;
    wxStaticText* m_proxyHostLabel;
    wxTextCtrl* m_proxyHostTextCtrl;
    wxStaticText* m_proxyPortLabel;
    wxSpinCtrl* m_proxyPortSpin;
    wxStaticText* m_loginLabel;
    wxStaticText* m_passwordLabel;
    wxTextCtrl* m_loginTextCtrl;
    wxTextCtrl* m_passwordTextCtrl;
    wxStaticText* m_noteLabel;
    // The port has no value member beside these four, so it must be set and read through
    // m_proxyPortSpin directly.
    bool m_useProxy;
    wxString m_proxyHost;
    wxString m_proxyLogin;
    wxString m_proxyPassword;

    // The control has already changed, but m_useProxy keeps its old value until the next transfer
    // from the window. An override should read the event or the control.
    virtual void OnUseProxyChanged(wxCommandEvent& event) { event.Skip(); }
    // SetValue on a wxTextCtrl sends a text event and ChangeValue does not, which matters when
    // code rather than the user fills the field.
    virtual void OnProxyHostChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnProxyPortChanged(wxSpinEvent& event) { event.Skip(); }
    virtual void OnLoginChanged(wxCommandEvent& event) { event.Skip(); }
    virtual void OnPasswordChanged(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// Preferences: reset of the image cache.
class PrefPanelAdvanced : public wxPanel {
public:
    PrefPanelAdvanced(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
    ~PrefPanelAdvanced() override;

protected:
    wxButton* m_resetImageCacheBtn;

    virtual void OnResetWebCacheClicked(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};

// A playback page that no preferences window shows.
class PrefPanelPlayback : public wxPanel {
public:
    PrefPanelPlayback(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
    ~PrefPanelPlayback() override;

protected:
    wxCheckBox* m_hardwareAccelerationCheckBox;
    wxCheckBox* m_spdifCheckBox;
    wxStaticText* m_aspectRatioLabel;
    wxChoice* m_aspectRatioChoice;
    // The two check boxes have value members here, but the aspect ratio does not; its selection is
    // read from m_aspectRatioChoice.
    bool m_disableHardwareAcceleration;
    bool m_outputSpdif;
};

// A disc-burning page that no preferences window shows.
class PrefPanelBurn : public wxPanel {
public:
    PrefPanelBurn(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxSize(500, 300), long style = wxTAB_TRAVERSAL);
    ~PrefPanelBurn() override;

protected:
    wxStaticText* m_deviceLabel;
    wxStaticText* m_speedLabel;
    wxChoice* m_deviceChoice;
    wxChoice* m_speedChoice;
    wxStaticText* m_cacheFolderLabel;
    wxDirPickerCtrl* m_cacheDirPicker;
    wxStaticText* m_cacheSizeLabel;
    wxSpinCtrl* m_cacheSizeSpin;
    wxButton* m_clearCacheBtn;
    int m_device;

    virtual void clearCacheClick(wxCommandEvent& event) { event.Skip(); }

private:
    LayoutConnections m_connections;
};
