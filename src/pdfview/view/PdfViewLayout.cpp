#include "pdfview/view/PdfViewLayout.h"

#include <algorithm>
#include <cmath>

namespace QeraPdf {

LayoutRect LayoutRect::intersect(const LayoutRect& o) const
{
    LayoutRect r;
    r.x = std::max(x, o.x);
    r.y = std::max(y, o.y);
    r.width = std::min(right(), o.right()) - r.x;
    r.height = std::min(bottom(), o.bottom()) - r.y;
    return r;
}

bool LayoutRect::intersects(const LayoutRect& o) const
{
    const LayoutRect r = intersect(o);
    return r.width > 0 && r.height > 0;
}

int PdfViewLayout::pagePosition(int page) const
{
    if (!twoPages())
        return 0;
    const bool cover = (m_flags & PDFVIEW_DISPLAY_COVER_PAGE) != 0;
    if (page == 0 && cover)
        return 0;
    return ((cover ? 1 : 0) + page) % 2 + 1;
}

namespace {

// The size scaled down with its shape so that neither side exceeds limit.
std::pair<int, int> fitInto(double width, double height, int limit)
{
    const double longest = std::max(width, height);
    if (longest > limit) {
        width = width * limit / longest;
        height = height * limit / longest;
    }
    return {std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(height))};
}

} // namespace

std::pair<int, int> PdfViewLayout::pageUnits(double width, double height)
{
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1)
        return {-1, -1};
    return fitInto(width, height, MAX_PAGE_EXTENT);
}

void PdfViewLayout::recalculate(int virtualWidth)
{
    // Every row takes at most its page's height and the spacing and grid
    // rounding below it: the pages of a document of very many are made
    // smaller so that all rows fit MAX_DOCUMENT_EXTENT.
    const int rowRoom = MAX_DOCUMENT_EXTENT / std::max(1, pageCount()) - PAGE_SPACING - SCROLL_UNIT;
    const int pageLimit = std::max(1, std::min(int(MAX_PAGE_EXTENT), rowRoom));
    for (auto& size : m_sizes) {
        if (size.first < 0 || size.second < 0)
            size = {-1, -1};
        else if (size.first > pageLimit || size.second > pageLimit)
            size = fitInto(size.first, size.second, pageLimit);
    }
    m_rects.clear();
    m_docWidth = 0;
    m_maxPageHeight = 0;
    int fallbackW = -1, fallbackH = -1;
    int x = 0, y = 0, previousHeight = 0;
    for (int i = 0; i < pageCount(); ++i) {
        const int p = pagePosition(i);
        int w = m_sizes[size_t(i)].first, h = m_sizes[size_t(i)].second;
        if (w >= 0 && h >= 0) {
            if (fallbackW == -1 || fallbackH == -1) {
                fallbackW = w;
                fallbackH = h;
            }
        } else {
            w = fallbackW;
            h = fallbackH;
        }
        if (p != 2)
            y += PAGE_SPACING / 2;
        m_rects.push_back(LayoutRect{x, y, w, h});
        const int rowWidth = (p != 0 && i > 0) ? 2 * w : w;
        m_docWidth = std::max(m_docWidth, rowWidth);
        m_maxPageHeight = std::max(m_maxPageHeight, h);
        if (p == 1) {
            x += w;
        } else {
            y += std::max(previousHeight, h) + PAGE_SPACING / 2;
            // Rows start on the scroll grid when pages are of one height.
            const int r = (PAGE_SPACING + h) % SCROLL_UNIT;
            if (r != 0)
                y += SCROLL_UNIT - r;
            x = 0;
        }
        previousHeight = h;
    }
    // A row left open by a last page on its left ends like any row, so that
    // the document's height reaches that page's bottom.
    if (pageCount() > 0 && pagePosition(pageCount() - 1) == 1) {
        const int h = m_rects.back().height;
        y += h + PAGE_SPACING / 2;
        const int r = (PAGE_SPACING + h) % SCROLL_UNIT;
        if (r != 0)
            y += SCROLL_UNIT - r;
    }
    m_docHeight = pageCount() > 0 ? y - PAGE_SPACING / 2 : 0;
    align(virtualWidth);
}

void PdfViewLayout::align(int virtualWidth)
{
    const int half = virtualWidth / 2;
    for (int i = 0; i < pageCount(); ++i) {
        LayoutRect& r = m_rects[size_t(i)];
        switch (pagePosition(i)) {
        case 1: r.x = half - r.width; break;
        case 2: r.x = half; break;
        default: r.x = (virtualWidth - r.width) / 2; break;
        }
    }
}

double PdfViewLayout::fitZoom(PdfViewZoomType type, int cw, int ch) const
{
    if (pageCount() == 0)
        return 0;
    switch (type) {
    case PDFVIEW_ZOOM_TYPE_PAGE_FIT:
        if (m_docWidth + FIT_MARGIN > cw)
            return double(cw) / double(m_docWidth + FIT_MARGIN);
        return double(ch) / double(PAGE_SPACING + m_maxPageHeight);
    case PDFVIEW_ZOOM_TYPE_PAGE_WIDTH: return double(cw) / double(m_docWidth + FIT_MARGIN);
    default: return 0;
    }
}

PdfViewLayout::Visible PdfViewLayout::visiblePages(const LayoutRect& view) const
{
    Visible v;
    for (int i = 0; i < pageCount(); ++i) {
        const LayoutRect& r = m_rects[size_t(i)];
        if (r.intersects(view)) {
            if (v.first < 0)
                v.first = i;
            v.last = i;
        }
        if (r.y > view.bottom())
            break;
    }
    int c = v.first;
    if (c >= 0 && twoPages() && pagePosition(c) == 1)
        c = c + 1;
    if (c >= 0 && c < v.last && c < pageCount() - 1) {
        const LayoutRect a = view.intersect(m_rects[size_t(c)]);
        const LayoutRect b = view.intersect(m_rects[size_t(c + 1)]);
        if (b.height > a.height)
            c = c + 1;
    }
    if (c >= 0 && twoPages() && c > 0 && pagePosition(c) == 2)
        c = c - 1;
    v.most = c;
    return v;
}

int PdfViewLayout::pageAt(int x, int y, int first, int last, int* pageX, int* pageY) const
{
    if (pageCount() == 0 || first < 0)
        return -1;
    for (int i = first; i <= last && i < pageCount(); ++i) {
        const LayoutRect& r = m_rects[size_t(i)];
        if (r.contains(x, y)) {
            if (pageX)
                *pageX = x - r.x;
            if (pageY)
                *pageY = y - r.y;
            return i;
        }
        if (r.y > y)
            break;
    }
    return -1;
}

int PdfViewLayout::clampPage(int page) const
{
    if (pageCount() == 0)
        return -1;
    return std::max(0, std::min(page, pageCount() - 1));
}

int PdfViewLayout::navigationTarget(int navigation, int m) const
{
    if (pageCount() == 0)
        return -1;
    switch (navigation) {
    case PDFVIEW_PAGE_NAV_NEXT: return clampPage(pagePosition(m) == 1 ? m + 2 : m + 1);
    case PDFVIEW_PAGE_NAV_PREV: return clampPage(m - 1);
    case PDFVIEW_PAGE_NAV_FIRST: return 0;
    case PDFVIEW_PAGE_NAV_LAST: return pageCount() - 1;
    default: return -1;
    }
}

} // namespace QeraPdf
