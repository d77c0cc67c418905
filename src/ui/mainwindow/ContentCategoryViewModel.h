// The tree control's model of the library's categories: its own deep copy
// of the engine's tree (the control's items point into the copy, the null
// item stands for the root, which is not shown), one icon per category
// type, and fixed labels for the fixed nodes.
#pragma once

#include "library/lists/ContentCategory.h"

#include <wx/dataview.h>
#include <wx/icon.h>

#include <map>

class ContentCategoryViewModel : public wxDataViewModel {
public:
    ContentCategoryViewModel();
    ~ContentCategoryViewModel() override;

    // Replaces the copy by a copy of the given root.
    void SetRootCategory(const YEX::ContentCategory& root);
    YEX::ContentCategory& GetRootCategory() { return m_root; }

    // The label shown for a node.
    static wxString Label(const YEX::ContentCategory& node);
    static wxDataViewItem ItemOf(const YEX::ContentCategory* node) {
        return wxDataViewItem(const_cast<YEX::ContentCategory*>(node));
    }
    static YEX::ContentCategory* NodeOf(const wxDataViewItem& item) {
        return static_cast<YEX::ContentCategory*>(item.GetID());
    }

    unsigned int GetColumnCount() const override { return 1; }
    wxString GetColumnType(unsigned int) const override { return "wxDataViewIconText"; }
    void GetValue(wxVariant& variant, const wxDataViewItem& item, unsigned int column) const override;
    bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned int) override { return false; }
    bool IsEnabled(const wxDataViewItem&, unsigned int) const override { return true; }
    wxDataViewItem GetParent(const wxDataViewItem& item) const override;
    bool IsContainer(const wxDataViewItem& item) const override;
    unsigned int GetChildren(const wxDataViewItem& item, wxDataViewItemArray& children) const override;

private:
    YEX::ContentCategory m_root;
    std::map<int, wxIcon> m_icons;
};
