#include "ui/controls/ContentItemsListBox.h"

#include <wx/settings.h>

ContentItemsListBox::ContentItemsListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                         long style, const wxString& name) {
    Init();
    Create(parent, id, pos, size, style, name);
    SetItemCount(0);
}

ContentItemsListBox::~ContentItemsListBox() = default;

void ContentItemsListBox::Init() {
    // Two lines of the GUI font and a margin above and below.
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    const int line = font.GetPixelSize().y > 0 ? font.GetPixelSize().y : font.GetPointSize() * 4 / 3;
    m_rowHeight = 2 * line + 12;
}

int ContentItemsListBox::RowHeight() const { return m_rowHeight; }

void ContentItemsListBox::OnDrawItem(wxDC&, const wxRect&, size_t) const {
    // No rows until the main window fills the list.
}

wxCoord ContentItemsListBox::OnMeasureItem(size_t) const { return m_rowHeight; }
