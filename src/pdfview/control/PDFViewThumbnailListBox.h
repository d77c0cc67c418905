// The page overview of the document a view shows: one row per page, a
// small rendering of the page above its number. Clicking a row moves the
// view to that page; the list selects and scrolls to the view's most
// visible page. Thumbnails come from the list's own page cache, which
// keeps the pages of the rows shown (and one row beyond) and is emptied
// when the view closes its document, so that no page of one document is
// ever shown for another.
#pragma once

#include <wx/vlbox.h>

class wxPDFView;
class wxPDFViewThumbnailListBoxImpl;

class wxPDFViewThumbnailListBox : public wxVListBox {
public:
    wxPDFViewThumbnailListBox() = default;
    wxPDFViewThumbnailListBox(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                              const wxSize& size = wxDefaultSize, long style = 0,
                              const wxString& name = wxASCII_STR(wxVListBoxNameStr))
    {
        Create(parent, id, pos, size, style, name);
    }
    ~wxPDFViewThumbnailListBox() override;

    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0,
                const wxString& name = wxASCII_STR(wxVListBoxNameStr));

    // Rows follow the view's documents from its next document event on.
    void SetPDFView(wxPDFView* view);
    wxPDFView* GetPDFView() const;

    // Draws the page's thumbnail centred in rect, as high as rect, keeping
    // the page's proportions, in a one-pixel light grey frame around it.
    void DrawPage(wxDC& dc, const wxRect& rect, int page) const;
    // The pages the list keeps rendered: its visible rows and one beyond;
    // -1 for both without a document.
    int GetFirstCachedPage() const;
    int GetLastCachedPage() const;
    size_t CachedThumbnailCount() const;

    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    wxPDFViewThumbnailListBoxImpl* m_impl = nullptr;
};
