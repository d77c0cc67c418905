// The main window's owner-drawn item list. This is its window part: an
// empty, ready list with its row height set; the library's rows, their
// drawing and the empty-library panel are the main window's to add.
#pragma once

#include <wx/vlbox.h>

class ContentItemsListBox : public wxVListBox {
public:
    ContentItemsListBox(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize, long style = 0,
                        const wxString& name = wxASCII_STR(wxVListBoxNameStr));
    ~ContentItemsListBox() override;

    // The height of one row: a title and a detail line.
    int RowHeight() const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    void Init();

    int m_rowHeight = 0;
};
