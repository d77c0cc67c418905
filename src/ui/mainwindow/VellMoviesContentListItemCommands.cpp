// The main window's detail pane of the selected item and its commands: the
// action links, the toolbar and menus, and deleting an item.
#include "ui/mainwindow/VellMoviesContentList.h"

#include "ui/common/ExternalBrowser.h"
#include "ui/common/ResourceImages.h"
#include "ui/common/StringHelpers.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/controls/WebViewHelper.h"
#include "ui/dialogs/AccountDialogs.h"
#include "ui/controls/wxFlatButton.h"
#include "ui/mainwindow/DescriptionNavigation.h"
#include "ui/mainwindow/ItemCommandTable.h"
#include "ui/mainwindow/ItemDetailTexts.h"
#include "ui/mainwindow/ItemRemovalQuestion.h"
#include "ui/player/VPMediaCtrl.h"

#include "library/BlogPostList.h"
#include "library/WebCache.h"
#include "library/item/ContentItem.h"
#include "library/shop/ShopList.h"
#include "net/Download.h"

#include <Poco/Exception.h>

#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

// --- detail pane -------------------------------------------------------------

wxWindow* VellMoviesContentList::GetPlayButton() const { return static_cast<wxWindow*>(btn_play); }

// Fills the pane from the list's selected item, or empties it when nothing is selected. The title,
// cover and description controls stay and take new contents, while the property rows are made anew
// on each call. UpdateItemCommands calls this before it rebuilds the action links.
void VellMoviesContentList::UpdateItemDetailPanel() {
    wxString typeLabel;
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    // Passing true destroys the rows' windows as well as their sizer entries. Without it the old
    // texts would remain children of the panel and show beneath the new rows.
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
        // The title as its package or the service wrote it: "&" is no mnemonic.
        m_titleText->SetLabelText(wxStrFromStd(item->getTitle()));
        // The cache's database only: the item list's request for its
        // visible rows brings the bytes, and the next refresh shows them.
        wxBitmap cover;
        // An empty result means the cache has no bytes for this address, and the cover then stays
        // invalid.
        const std::vector<unsigned char> bytes =
            m_manager.webCache()->getCacheEntry(item->getImageURL(YEX::ContentItem::IMAGE_ORIGINAL));
        if (!bytes.empty()) {
            // The width is given in dialog units, so it follows the dialog font: one horizontal
            // unit is a quarter of the average character width, and with characters 8 pixels wide
            // 72 units become 144 pixels.
            cover = wxGetBitmapFromMemory(bytes.data(), static_cast<int>(bytes.size()),
                                          ConvertDialogToPixels(wxSize(72, 0)).x, GetContentScaleFactor());
        }
        // Missing bytes and bytes that do not decode both end here with the null bitmap, so the
        // previous item's cover never stays beside the new title.
        m_coverBitmap->SetBitmap(cover.IsOk() ? cover : wxNullBitmap);
        typeLabel = ItemDetailTexts::TypeLabel(item->getContentType(), item->getStorageStatus(),
                                               item->getMediaKind() == YEX::ContentItem::MK_MUSIC);
        AddItemProperty(_("Status"), ItemDetailTexts::StatusValue(item->getStorageStatus()));
        // A download's size is shown only once it is known: asking the item
        // would wait for it on this thread, for ever when the download has
        // not been started.
        const YEX::Download* download = item->getDownload();
        // Zero stands for an unknown size and leaves the row out. Only an item without a download
        // object is asked for its size directly.
        const std::uint64_t size = download != nullptr ? download->knownDataSize() : item->dataSize();
        if (size != 0) {
            AddItemProperty(_("Size"), ItemDetailTexts::SizeValue(size));
        }
        const wxString description = wxStrFromStd(item->getSummaryHTML());
        // The view is requested only for a description with text, so selecting items without one
        // never creates it. A null view, from an empty description or a failed creation, hides the
        // label and any view left from an earlier item.
        wxWebView* view = description.empty() ? nullptr : DescriptionView();
        if (view != nullptr) {
            m_descriptionLabel->Show();
            view->SetPage(description, wxString());
            view->Show();
        } else {
            m_descriptionLabel->Hide();
            if (m_descriptionWebView != nullptr) {
                m_descriptionWebView->Hide();
            }
        }
    }
    // With no selection typeLabel is still empty, which clears the text of the previous item.
    m_contentText->SetLabel(typeLabel);
    m_detailPanel->Layout();
}

// Creates the web view on first need and returns the same one afterwards. If creation fails the
// member stays null, so the caller must check the result, and the next item with a description
// tries again.
wxWebView* VellMoviesContentList::DescriptionView() {
    if (m_descriptionWebView == nullptr) {
        // Below the label, taking the pane's height that is left.
        m_descriptionWebView = WebViewHelper::NewWebView(m_detailPanel, wxID_ANY, wxT("about:blank"), wxDefaultPosition,
                                                         wxDefaultSize, wxWebViewBackendDefault, 0, wxWebViewNameStr);
        if (m_descriptionWebView == nullptr) {
            return nullptr;
        }
        m_descriptionWebView->EnableContextMenu(false);
        // Bound once, at creation. Binding on every selection would run the handlers several times
        // for one link.
        m_descriptionWebView->Bind(wxEVT_WEBVIEW_NAVIGATING, &VellMoviesContentList::OnItemDescWebNavigating, this);
        m_descriptionWebView->Bind(wxEVT_WEBVIEW_NEWWINDOW, &VellMoviesContentList::OnItemDescWebNewWindow, this);
        m_detailPanel->GetSizer()->Add(m_descriptionWebView, 1, wxEXPAND, 5);
    }
    return m_descriptionWebView;
}

// Appends one row, a greyed name and its value, to the property sizer. The colon is added here, so
// callers pass the bare label. The texts live until the next Clear(true) in UpdateItemDetailPanel.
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

// Decides what happens to a navigation inside the description. The view goes ahead unless the
// event is vetoed, so each case that must not load in the pane needs its Veto.
void VellMoviesContentList::OnItemDescWebNavigating(wxWebViewEvent& event) {
    const wxString url = event.GetURL();
    switch (DescriptionNavigation::Decide(url)) {
    case DescriptionNavigation::FOLLOW:
        event.Skip();
        break;
    case DescriptionNavigation::OPEN_IN_BROWSER:
        ExternalBrowser::Open(url);
        // The pane keeps showing the description while the address opens in the browser.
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
    // Only the browser case opens anything. An address that may be followed within the pane counts
    // as refused here, because following it would need a window.
    if (DescriptionNavigation::Decide(url) == DescriptionNavigation::OPEN_IN_BROWSER) {
        ExternalBrowser::Open(url);
    } else {
        wxLogWarning("Refused a link of the description: %s", url);
    }
    event.Veto();
}

// --- item commands -----------------------------------------------------------

void VellMoviesContentList::UpdateItemCommands() {
    // Rows and links are destroyed and recreated below, so painting is held back to avoid flicker.
    // Every Freeze needs its Thaw: an early return added in between would leave the pane frozen.
    m_detailPanel->Freeze();
    UpdateItemDetailPanel();
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    m_actionSizer->Clear(true);
    // The item may be null here, so StateOf has to accept an empty selection. The resulting table
    // supplies both groups of links and the state of the play button.
    const ItemCommandTable::Commands commands = ItemCommandTable::For(ItemCommandTable::StateOf(item), m_discMode);
    for (const ItemCommandTable::Link& link : commands.primary) {
        // The table holds untranslated labels, and the translation is looked up as each link is
        // made.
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

// Adds one link whose id is that of the menu command it stands for. Its address is empty, so the
// label must not be: the control requires at least one of them.
void VellMoviesContentList::AddItemAction(int id, const wxString& label, bool primary) {
    wxHyperlinkCtrl* link = new wxHyperlinkCtrl(m_detailPanel, id, label, wxString(), wxDefaultPosition,
                                                wxDefaultSize, wxHL_ALIGN_LEFT | wxNO_BORDER);
    link->Bind(wxEVT_HYPERLINK, &VellMoviesContentList::OnItemActionHyperlink, this);
    // A link here is a command that can be used repeatedly, so it keeps its colour after a click.
    link->SetVisitedColour(link->GetNormalColour());
    if (!primary) {
        // Secondary links are five sixths of the normal size, for instance 10 points instead of
        // 12.
        link->SetFont(link->GetFont().Scaled(0.8333333f));
    }
    m_actionSizer->Add(link, 0, wxALL, 2);
}

// Turns a click into a menu event with the link's id, so links and menu entries share their
// handlers. The event is not skipped, which keeps the control from its default of launching a
// browser with the address.
void VellMoviesContentList::OnItemActionHyperlink(wxHyperlinkEvent& event) {
    m_contentItemsListBox->SetFocus();
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(this);
    // Handled synchronously: the command has run by the time this returns.
    ProcessWindowEvent(command);
}

// Brings menus, filter and pane in line with the manager's cloud state and update status. Where
// m_commands is consulted, the condition worked out here is only its input, and its answer sets
// the entry.
void VellMoviesContentList::UpdateContentCommands() {
    const int cloud = m_manager.getCloudStatus();
    const int status = m_manager.getStatus();
    wxMenuItem* account = m_menuBar->FindItem(ID_SIGN_IN);
    if (account != nullptr) {
        // Being offline still counts as signed in for the label. Any other cloud state offers to
        // sign in.
        if (cloud == YEX::ContentManager::CLOUD_OFFLINE || cloud == YEX::ContentManager::CLOUD_AVAILABLE) {
            account->SetItemLabel(
                wxString::Format(_("Signed in as: %s"), wxStrFromStd(m_manager.getDisplayUserCredentials())));
        } else {
            account->SetItemLabel(_("&Sign In..."));
        }
    }
    // A status that is neither updating nor ready matches no branch and leaves these three
    // controls as they were.
    if (status == YEX::ContentManager::STATUS_UPDATING) {
        m_menuBar->Enable(ID_UPDATE_CONTENT, false);
        m_menuBar->Enable(ID_REDEEM_CODE, false);
        m_filterChoice->Disable();
    } else if (status == YEX::ContentManager::STATUS_READY) {
        m_menuBar->Enable(ID_UPDATE_CONTENT, m_commands.enabled(ID_UPDATE_CONTENT, true));
        m_menuBar->Enable(ID_REDEEM_CODE,
                          m_commands.enabled(ID_REDEEM_CODE, cloud != YEX::ContentManager::CLOUD_OFFLINE));
        const bool available = cloud == YEX::ContentManager::CLOUD_AVAILABLE;
        m_filterChoice->Enable(available);
        // Without the cloud the choice is fixed on its second entry and disabled. Once the cloud
        // is available it returns to the first entry.
        m_filterChoice->SetSelection(available ? 0 : 1);
    }
    // Depends on stored credentials alone, so it is set outside the branches and also during an
    // update.
    m_menuBar->Enable(ID_SIGN_IN, m_commands.enabled(ID_SIGN_IN, !m_manager.hasUserCredentials()));
    // An empty library hides the whole pane. The two layouts then redistribute the space it gave
    // up or needs again.
    m_detailPanel->Show(m_manager.itemCount() > 0);
    m_contentItemSplitter->Layout();
    m_contentPanel->Layout();
}

void VellMoviesContentList::updateToolbar() {
    YEX::ShopList shops(m_manager, false);
    shops.load(true);
    m_menuBar->Enable(ID_SHOP, m_commands.enabled(ID_SHOP, !shops.shops().empty()));
    YEX::BlogPostList* posts = m_manager.getBlogPosts();
    m_menuBar->Enable(ID_NEWS, m_commands.enabled(ID_NEWS, posts != nullptr && posts->size() > 0));
    wxBitmap icon;
    // A single shop lends the link its own name, tooltip and icon, while several share a general
    // label. With no shop, label and tooltip keep their last values.
    if (shops.shops().size() == 1) {
        const YEX::ShopInformation& shop = shops.shops().front();
        // The shop's name as the service wrote it: "&" is no mnemonic.
        m_shopLink->SetLabel(wxControl::EscapeMnemonics(wxStrFromStd(shop.displayName)));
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
    // One fallback serves every case without a usable icon: no shop, several shops, a shop without
    // icon bytes, or bytes that do not decode.
    if (!icon.IsOk()) {
        icon = GetBitmapFromResource("cat_shop", ConvertDialogToPixels(wxSize(0, 10)).y);
    }
    m_recommendationsIcon->SetBitmap(icon);
    m_recommendationsPanel->Layout();
}

// Has three outcomes, tried in order: toggling a play action already under way, saving the item
// when Shift is held, or starting playback.
void VellMoviesContentList::itemPlayAction(wxCommandEvent&) {
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    if (item == nullptr) {
        return;
    }
    // The action under way is tested, not the selected item, so the command still pauses or
    // continues playback after the selection has moved.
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
    // Shift is read while the command is handled. An item that is not complete ignores it and
    // plays.
    if (wxGetKeyState(WXK_SHIFT) && item->isComplete()) {
        SaveItemAs(item);
        return;
    }
    // Errors thrown as Poco exceptions are logged here with their text; other exception types pass
    // through.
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
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    if (item != nullptr) {
        ShowItemFeedback(this, item, false);
    }
}

// One command for both directions: an initializing or running download is suspended, and anything
// else, including no download at all, is started or resumed.
void VellMoviesContentList::itemSuspendAction(wxCommandEvent&) {
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    if (item == nullptr) {
        return;
    }
    YEX::Download* download = item->getDownload();
    if (download != nullptr && (download->status() == YEX::Download::STATUS_DOWNLOADING ||
                                download->status() == YEX::Download::STATUS_INITIALIZING)) {
        download->suspend(true);
        // The links depend on the item's state, so they are rebuilt right after suspending.
        UpdateItemCommands();
    } else {
        // Starts a new download or resumes a suspended or failed one.
        startItemAction(YEX::ContentItemData::ACCESS_DOWNLOAD);
    }
}

// Resumes an existing download that is suspended or failed, and otherwise asks the item to start
// one. Needs a non-null item. A Poco exception ends in a message box, so the caller does not learn
// of the failure.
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

// --- hiding, removing, deleting ---------------------------------------------

void VellMoviesContentList::itemDeleteAction(wxCommandEvent&) {
    YEX::ContentItem* item = m_contentItemsListBox->getSelectedItem();
    if (item == nullptr) {
        return;
    }
    // For a hidden item the command works in reverse: it makes the item visible again, without a
    // question and without removing anything.
    if (item->getVisibility() == YEX::ContentItem::HIDDEN) {
        item->setVisibility(YEX::ContentItem::VISIBLE);
        return;
    }
    // Storage status and cloud availability choose the question, the label of its button and
    // whether removal hides the item. This case is kept across the dialog, so what is carried out
    // matches what was asked.
    const ItemRemovalQuestion::Case removal =
        ItemRemovalQuestion::For(item->getStorageStatus(), item->isCloudAvailable());
    // Found again by id after the question: the engine may have dropped
    // the item meanwhile.
    const std::string contentId = item->getContentId();
    wxMessageDialog question(this, wxStrFromStd(item->getTitle()) + "\n\n" + wxGetTranslation(removal.question),
                             _("Warning"), wxYES_NO | wxNO_DEFAULT | wxCENTRE | wxICON_WARNING);
    question.SetYesNoLabels(wxGetTranslation(removal.yesLabel), wxMessageDialog::ButtonLabel(wxID_CANCEL));
    // The second button reads Cancel but still answers as No, so anything except Yes leaves the
    // item untouched. No is also the default button.
    if (question.ShowModal() != wxID_YES) {
        return;
    }
    // The pointer from before the dialog is replaced, not reused. If the id is no longer found
    // there is nothing left to remove.
    item = m_manager.findItemByID(contentId);
    if (item != nullptr) {
        item->remove(removal.hide);
    }
}

