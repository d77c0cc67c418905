/*
 * Engine pages and their bitmaps sit in two maps keyed by page index, filled when asked for:
 * GetCachedBitmap gets its page through GetPage and renders it. Bitmaps dropped one by one pass
 * through Recycle into a short spare list, where TakeBitmap looks first for the next render.
 * SetVisiblePages trims both maps to a range. The document is a plain pointer not owned here, so
 * SetDocument has to replace it before the document is destroyed.
 */
#include "pdfview/control/PDFViewPages.h"

#include <wx/rawbmp.h>


void wxPDFViewPages::SetDocument(const QeraPdf::PdfDocument* document)
{
    // The index alone identifies an entry, so a leftover would be taken for a page of the new
    // document.
    ClearBitmapCache();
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

// The toolkit's pixels on GTK are rows of red, green and blue bytes, as
// the bridge renders them: pages render straight into the bitmap.
static_assert(wxNativePixelFormat::BitsPerPixel == 24 && wxNativePixelFormat::SizePixel == 3 &&
                  wxNativePixelFormat::RED == 0 && wxNativePixelFormat::GREEN == 1 &&
                  wxNativePixelFormat::BLUE == 2,
              "page bitmaps are rendered in the bridge's RGB layout");

// The reference points into m_bitmaps or at m_empty and ends with the entry. A copy lasts longer
// and keeps Recycle from reusing the pixels.
const wxBitmap& wxPDFViewPages::GetCachedBitmap(int index, const wxSize& size, double scale)
{
    auto it = m_bitmaps.find(index);
    if (it != m_bitmaps.end() && it->second.GetSize() == size && it->second.GetScaleFactor() == scale)
        return it->second;
    QeraPdf::PdfPage* page = GetPage(index);
    if (!page || !QeraPdf::PdfPage::isRenderableSize(size.x, size.y))
        return m_empty;
    // Recycling comes before TakeBitmap: when just the scale changed, the same pixels can be drawn
    // into again.
    if (it != m_bitmaps.end()) {
        Recycle(it->second);
        m_bitmaps.erase(it);
    }
    wxBitmap bitmap = TakeBitmap(size);
    if (!bitmap.IsOk())
        return m_empty;
    bool drawn = false;
    {
        wxNativePixelData data(bitmap);
        if (data && data.GetWidth() == size.x && data.GetHeight() == size.y)
            drawn = page->renderInto(reinterpret_cast<uint8_t*>(data.GetPixels().m_ptr), data.GetRowStride(), size.x,
                                     size.y);
    }
    if (!drawn) {
        Recycle(bitmap);
        return m_empty;
    }
    bitmap.SetScaleFactor(scale);
    return m_bitmaps[index] = bitmap;
}

void wxPDFViewPages::Recycle(wxBitmap& bitmap)
{
    // Only a bitmap no caller still holds a copy of may be drawn into.
    if (!bitmap.IsOk() || bitmap.GetRefData()->GetRefCount() != 1)
        return;
    m_spare.push_back(bitmap);
    bitmap = wxBitmap();
    if (m_spare.size() > SPARE_BITMAPS)
        m_spare.erase(m_spare.begin());
}

wxBitmap wxPDFViewPages::TakeBitmap(const wxSize& size)
{
    for (auto it = m_spare.rbegin(); it != m_spare.rend(); ++it) {
        if (it->GetSize() == size && it->GetRefData()->GetRefCount() == 1) {
            wxBitmap bitmap = *it;
            // The base() of a reverse iterator is one past its element: for the newer of two
            // spares it.base() is the end, and std::next(it).base() is index 1, the element
            // itself.
            m_spare.erase(std::next(it).base());
            return bitmap;
        }
    }
    return wxBitmap(size.x, size.y, 24);
}

void wxPDFViewPages::RemoveCachedBitmap(int index)
{
    auto it = m_bitmaps.find(index);
    if (it == m_bitmaps.end())
        return;
    Recycle(it->second);
    m_bitmaps.erase(it);
}

void wxPDFViewPages::ClearBitmapCache()
{
    m_bitmaps.clear();
    m_spare.clear();
}

void wxPDFViewPages::SetVisiblePages(int first, int last)
{
    // A negative first puts every index outside, so both maps are emptied.
    auto outside = [first, last](int i) { return first < 0 || i < first || i > last; };
    for (auto it = m_bitmaps.begin(); it != m_bitmaps.end();) {
        if (outside(it->first)) {
            Recycle(it->second);
            it = m_bitmaps.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_pages.begin(); it != m_pages.end();)
        it = outside(it->first) ? m_pages.erase(it) : std::next(it);
}
