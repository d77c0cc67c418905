#include "pdfview/control/PDFViewPages.h"

#include <wx/image.h>

#include <cstring>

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
    wxImage image(pixels.width, pixels.height, false);
    unsigned char* data = image.GetData();
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(data + size_t(y) * size_t(pixels.width) * 3, pixels.pixels.data() + size_t(y) * size_t(pixels.stride),
                    size_t(pixels.width) * 3);
    return m_bitmaps[index] = wxBitmap(image);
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
