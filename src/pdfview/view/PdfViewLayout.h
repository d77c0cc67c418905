// Where the pages of a document lie in the view, in unscaled units (one
// unit is one PDF point at zoom 1.0): the rectangle of every page, the
// document's size, the zoom that fits a window, which pages a window shows
// and which one it shows most. Pure arithmetic, no window: the control
// scales by its zoom and scrolls.
#pragma once

#include <vector>

namespace QeraPdf {

enum PdfViewDisplayFlags {
    PDFVIEW_DISPLAY_TWO_PAGES = 1,  // two pages per row
    PDFVIEW_DISPLAY_COVER_PAGE = 2, // with two pages per row, page 0 stands alone
};

enum PdfViewZoomType : int {
    PDFVIEW_ZOOM_TYPE_FREE = 0,
    PDFVIEW_ZOOM_TYPE_PAGE_FIT = 1,
    PDFVIEW_ZOOM_TYPE_PAGE_WIDTH = 2,
};

enum PdfViewPageNavigation : int {
    PDFVIEW_PAGE_NAV_NEXT = 0,
    PDFVIEW_PAGE_NAV_PREV = 1,
    PDFVIEW_PAGE_NAV_FIRST = 2,
    PDFVIEW_PAGE_NAV_LAST = 3,
};

struct LayoutRect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    // The overlap with another rectangle; width or height 0 or less when none.
    LayoutRect intersect(const LayoutRect& o) const;
    bool intersects(const LayoutRect& o) const;
};

class PdfViewLayout {
public:
    static const int PAGE_SPACING = 16;
    static const int SCROLL_UNIT = 20;
    // Room left beside the widest row when the zoom fits the window's width.
    static const int FIT_MARGIN = 6;

    // The longest page side the layout holds, in units: two hundred
    // inches, the largest page of the format's default user unit. A larger
    // page (a media box in the millions, a large /UserUnit) keeps its shape
    // and is shown scaled down to it.
    static constexpr int MAX_PAGE_EXTENT = 14400;
    // The height of all pages together, in units, that the view's window
    // coordinates (int pixels) still hold at its largest zoom (10); the
    // pages of a document of very many are scaled down to fit it.
    static constexpr int MAX_DOCUMENT_EXTENT = 200000000;

    // A page size in points as whole units the layout can hold: truncated,
    // and scaled down with its shape when a side exceeds MAX_PAGE_EXTENT;
    // -1 x -1 (unknown) for a size that is not positive and finite.
    static std::pair<int, int> pageUnits(double width, double height);

    // Page sizes in whole units (pageUnits); a size of -1 x -1 marks a page
    // whose size is not known yet (it takes the first known size).
    void setPageSizes(const std::vector<std::pair<int, int>>& sizes) { m_sizes = sizes; }
    void setDisplayFlags(int flags) { m_flags = flags; }
    int displayFlags() const { return m_flags; }
    int pageCount() const { return static_cast<int>(m_sizes.size()); }

    // 0: alone in its row (centred), 1: left page of a pair, 2: right page.
    int pagePosition(int page) const;
    bool twoPages() const { return pageCount() >= 2 && (m_flags & PDFVIEW_DISPLAY_TWO_PAGES); }

    // Rebuilds the page rectangles and the document size, then aligns them
    // for virtualWidth (unscaled).
    void recalculate(int virtualWidth);
    // Places the rectangles horizontally for the view's width (unscaled).
    void align(int virtualWidth);

    const std::vector<LayoutRect>& pageRects() const { return m_rects; }
    int docWidth() const { return m_docWidth; }
    int docHeight() const { return m_docHeight; }
    int maxPageHeight() const { return m_maxPageHeight; }

    // The zoom of a fitting zoom type for a client area of cw x ch pixels;
    // 0 for the free type or without pages.
    double fitZoom(PdfViewZoomType type, int cw, int ch) const;

    struct Visible {
        int first = -1;
        int last = -1;
        int most = -1; // the page covering most of the view; in two-page rows the left page
    };
    // The pages a view rectangle (unscaled) shows.
    Visible visiblePages(const LayoutRect& view) const;

    // The page under an unscaled point among pages first..last, with the
    // point inside it; -1 when the point is on no page.
    int pageAt(int x, int y, int first, int last, int* pageX, int* pageY) const;

    // The page a navigation goes to from the most visible page, clamped;
    // -1 for no move.
    int navigationTarget(int navigation, int mostVisible) const;
    int clampPage(int page) const;

private:
    std::vector<std::pair<int, int>> m_sizes;
    std::vector<LayoutRect> m_rects;
    int m_flags = 0;
    int m_docWidth = 0;
    int m_docHeight = 0;
    int m_maxPageHeight = 0;
};

} // namespace QeraPdf
