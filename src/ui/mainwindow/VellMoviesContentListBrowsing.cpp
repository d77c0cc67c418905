// The main window's browsing: categories, search, filter, the item list and
// the status line.
#include "ui/mainwindow/VellMoviesContentList.h"

#include "ui/controls/ContentItemsListBox.h"
#include "ui/mainwindow/ContentCategoryViewModel.h"

#include "library/item/ContentItem.h"

#include <wx/log.h>
#include <wx/richtooltip.h>

namespace {

// The engine filter of each entry of the filter choice, by position.
const YEX::ContentManager::Filter kFilters[] = {
    YEX::ContentManager::FILTER_DEFAULT, // "Active Content"
    YEX::ContentManager::FILTER_LOCAL,   // "On this computer"
    YEX::ContentManager::FILTER_ALL,     // "All Content"
};

} // namespace

// --- categories ----------------------------------------------------------------

void VellMoviesContentList::UpdateCategories() {
    // GetModel is null until the first call has associated a model, so the model is made once and
    // every later call just gives it a new tree.
    ContentCategoryViewModel* model = static_cast<ContentCategoryViewModel*>(m_categoryDataView->GetModel());
    if (model == nullptr) {
        model = new ContentCategoryViewModel();
        m_categoryDataView->AssociateModel(model);
        // The model starts with one reference and AssociateModel adds the control's own. Giving up
        // the first leaves the control as sole owner; without this the model would outlive it.
        model->DecRef();
    }
    // A copy made under the engine's lock: the engine may rebuild its tree
    // on a task thread meanwhile.
    model->SetRootCategory(m_manager.getCategories());
    // The column is added on the first call and kept by later ones, so its width is the control's
    // client width at that moment.
    if (m_categoryDataView->GetColumnCount() == 0) {
        wxDataViewColumn* column =
            new wxDataViewColumn("Title", new wxDataViewIconTextRenderer("wxDataViewIconText", wxDATAVIEW_CELL_INERT),
                                 0, m_categoryDataView->GetClientSize().x, wxALIGN_LEFT, 0);
        m_categoryDataView->AppendColumn(column);
    }
    // The items below have to point at nodes of the model's own copy, so the search runs on the
    // model's tree and not on a fresh one from the engine.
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
    // The list box holds the current category, and the tree follows it by path because the old
    // nodes went with the old tree. A path that no longer exists leaves the list as it is and
    // selects nothing here.
    const YEX::ContentCategory* shown = root.findByPath(m_contentItemsListBox->GetCategory());
    if (shown != nullptr) {
        m_categoryDataView->Select(ContentCategoryViewModel::ItemOf(shown));
    }
}

// Selections are compared by path, which survives a rebuild of the tree where node addresses do
// not. An event without a node, as when the selection is emptied, leaves the list on its present
// category.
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
    // Each change restarts the one-shot timer, so a search waits for a pause in typing. Changes at
    // 0, 300 and 600 ms give one search, at 1350 ms.
    if (m_searchTimer.IsRunning()) {
        m_searchTimer.Stop();
    }
    m_searchTimer.StartOnce(750);
}

// Takes the text from the control when the timer fires, so the filter is what the field holds now.
// Emptying the field by typing also ends here, with an empty filter.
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

// Takes effect at once instead of after the typing delay. The timer stops first, so no search
// begun earlier fires after the reset.
void VellMoviesContentList::OnSearchCtrlCancel(wxCommandEvent&) {
    m_searchTimer.Stop();
    // ChangeValue sends no text event, where SetValue would run OnSearchCtrlText and start the
    // timer again. For the same reason the cancel button has to be hidden by hand.
    m_searchCtrl->ChangeValue(wxString());
    m_searchCtrl->ShowCancelButton(false);
    m_contentItemsListBox->SetFilter(wxString());
}

void VellMoviesContentList::OnSearchCtrlFind(wxCommandEvent&) {
    // The search runs from the timer only.
}

void VellMoviesContentList::OnSearchCtrlKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        // The cancel handler ignores its event, so a blank one will do. The key is not skipped and
        // goes no further; all other keys reach the control as usual.
        wxCommandEvent cancel;
        OnSearchCtrlCancel(cancel);
        return;
    }
    event.Skip();
}

void VellMoviesContentList::OnFilterChoiceSelected(wxCommandEvent& event) {
    wxBusyCursor busy;
    const int selection = m_filterChoice->GetSelection();
    // GetSelection gives -1 when nothing is chosen. With three table entries, 0 to 2 pass and
    // anything else leaves the engine's filter alone. The choice's entries must keep the table's
    // order.
    if (selection >= 0 && selection < static_cast<int>(sizeof(kFilters) / sizeof(kFilters[0]))) {
        m_manager.setFilter(kFilters[selection]);
    }
    event.Skip();
}

void VellMoviesContentList::contentListKeyDown(wxKeyEvent& event) {
    // Return is used up here; every other key is skipped so that the list's own keyboard handling
    // still works.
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

// Shows a message in one of three places: the preparation text, the status line or the overlay on
// the list. An empty text clears, whatever the type.
void VellMoviesContentList::setStatusMessage(StatusMessageType type, const wxString& text) {
    // The same text twice in a row is dropped even if its type differs. Empty text always passes,
    // so a clear can be repeated.
    if (!text.empty() && text == m_statusMessage) {
        return;
    }
    m_statusMessage = text;
    int kind = text.empty() ? STATUS_CLEAR : type;
    // The overlay is for an empty library. With 12 items loaded, a busy message goes to the status
    // line instead and the list stays usable.
    if (kind == STATUS_BUSY && m_manager.itemCount() > 0) {
        kind = STATUS_SYNC;
    }
    switch (kind) {
    case STATUS_SYNC:
    case STATUS_ACTIVITY: {
        // The preparation display, while shown, takes every such message.
        if (m_prepareStatusText != nullptr) {
            m_prepareStatusText->SetLabel(text);
            break;
        }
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
        // The kind is already STATUS_CLEAR here, so the caller's type tells whose message ends. A
        // clear of another type leaves the preparation text standing.
        if (type == STATUS_ACTIVITY && m_prepareStatusText != nullptr) {
            m_prepareStatusText->SetLabel(wxString());
        }
        // Which display was in use is not recorded, so both the overlay and the status line are
        // reset, and the text falls back to the content description.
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

