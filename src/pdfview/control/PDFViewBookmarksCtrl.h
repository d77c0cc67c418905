// The outline of the document a view shows, as a read-only tree: selecting
// an entry moves the view to the entry's page. The tree follows the view's
// documents, filled at each ready event and emptied at each closed event.
#pragma once

#include <wx/dataview.h>

#include <unordered_map>

class wxPDFView;
class wxPDFViewBookmark;

// A data-view model over a bookmark tree (not owned). An item's identifier
// is its node; the invisible root item stands for the root node.
class wxPDFViewBookmarksModel : public wxDataViewModel {
public:
    explicit wxPDFViewBookmarksModel(wxPDFViewBookmark* root);

    unsigned int GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned int col) const override { return "wxDataViewIconText"; }
    void GetValue(wxVariant& variant, const wxDataViewItem& item, unsigned int col) const override;
    bool SetValue(const wxVariant& variant, const wxDataViewItem& item, unsigned int col) override { return false; }
    bool IsEnabled(const wxDataViewItem& item, unsigned int col) const override { return true; }
    // The item of the node's parent: the toolkit's tree asks for it to find
    // a row, so every node below the top level has to answer its own parent.
    wxDataViewItem GetParent(const wxDataViewItem& item) const override;
    bool IsContainer(const wxDataViewItem& item) const override;
    unsigned int GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override;

    static wxPDFViewBookmark* NodeOf(const wxDataViewItem& item)
    {
        return static_cast<wxPDFViewBookmark*>(item.GetID());
    }

private:
    void LinkChildren(wxPDFViewBookmark* node);

    wxPDFViewBookmark* m_root;
    std::unordered_map<const wxPDFViewBookmark*, wxPDFViewBookmark*> m_parents; // below the top level
};

class wxPDFViewBookmarksCtrl : public wxDataViewCtrl {
public:
    wxPDFViewBookmarksCtrl() = default;
    wxPDFViewBookmarksCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                           const wxSize& size = wxDefaultSize, long style = 0,
                           const wxValidator& validator = wxDefaultValidator)
    {
        Create(parent, id, pos, size, style, validator);
    }
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator);

    // The toolkit drops the view's bindings to the control when either goes first.
    void SetPDFView(wxPDFView* view);
    wxPDFView* GetPDFView() const { return m_view; }

private:
    void OnSelectionChanged(wxDataViewEvent& event);
    void OnDocumentReady(wxCommandEvent& event);
    void OnDocumentClosed(wxCommandEvent& event);

    wxPDFView* m_view = nullptr;
};
