#include "pdfview/control/PDFViewPages.h"

#include <wx/rawbmp.h>


void wxPDFViewPages::SetDocument(const QeraPdf::PdfDocument* document)
{
    m_bitmaps.clear();
    m_pages.clear();
    m_document = document;
}

QeraPdf::PdfPage* wxPDFViewPages::GetPage(int index)
{
    if (!m_document || index < 0 || index >= m_document->pageCount())
        return nullptr;
    auto it = m_pages.find(index);
    if (it == m_pages.end()) {
        auto page = m_document->loadPage(index);
        if (!page)
            return nullptr;
        it = m_pages.emplace(index, std::move(page)).first;
    }
    return it->second.get();
}

const wxBitmap& wxPDFViewPages::GetCachedBitmap(int index, const wxSize& size)
{
    auto it = m_bitmaps.find(index);
    if (it != m_bitmaps.end() && it->second.GetSize() == size)
        return it->second;
    QeraPdf::PdfPage* page = GetPage(index);
    if (!page)
        return m_empty;
    const QeraPdf::PdfBitmap pixels = page->render(size.x, size.y);
    if (pixels.empty())
        return m_empty;
    // Straight into the toolkit's bitmap: going through a wxImage costs a
    // second conversion of every pixel.
    wxBitmap bitmap(pixels.width, pixels.height, 24);
    wxNativePixelData data(bitmap);
    if (!data)
        return m_empty;
    wxNativePixelData::Iterator row(data);
    for (int y = 0; y < pixels.height; ++y) {
        wxNativePixelData::Iterator p = row;
        const uint8_t* src = pixels.pixels.data() + size_t(y) * size_t(pixels.stride);
        for (int x = 0; x < pixels.width; ++x, ++p, src += 3) {
            p.Red() = src[0];
            p.Green() = src[1];
            p.Blue() = src[2];
        }
        row.OffsetY(data, 1);
    }
    return m_bitmaps[index] = bitmap;
}

void wxPDFViewPages::RemoveCachedBitmap(int index)
{
    m_bitmaps.erase(index);
}

void wxPDFViewPages::SetVisiblePages(int first, int last)
{
    auto outside = [first, last](int i) { return first < 0 || i < first || i > last; };
    for (auto it = m_bitmaps.begin(); it != m_bitmaps.end();)
        it = outside(it->first) ? m_bitmaps.erase(it) : std::next(it);
    for (auto it = m_pages.begin(); it != m_pages.end();)
        it = outside(it->first) ? m_pages.erase(it) : std::next(it);
}
