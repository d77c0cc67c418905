// The engine pages and rendered bitmaps of the pages a view shows. Pages
// are opened on demand; pages and bitmaps outside the visible range are
// released when it moves, so that memory follows what is shown, not what
// has been seen.
#pragma once

#include "pdfview/engine/PdfDocument.h"

#include <wx/bitmap.h>

#include <map>
#include <memory>

class wxPDFViewPages {
public:
    void SetDocument(const QeraPdf::PdfDocument* document);
    // The engine page, opened on demand; null outside the document.
    QeraPdf::PdfPage* GetPage(int index);
    // The page rendered at size (pixels); rendered again when the size changed.
    const wxBitmap& GetCachedBitmap(int index, const wxSize& size);
    void RemoveCachedBitmap(int index);
    void ClearBitmapCache() { m_bitmaps.clear(); }
    // Releases the pages and bitmaps outside first..last.
    void SetVisiblePages(int first, int last);
    size_t LoadedPageCount() const { return m_pages.size(); }
    size_t CachedBitmapCount() const { return m_bitmaps.size(); }

private:
    const QeraPdf::PdfDocument* m_document = nullptr;
    std::map<int, std::unique_ptr<QeraPdf::PdfPage>> m_pages;
    std::map<int, wxBitmap> m_bitmaps;
    wxBitmap m_empty;
};
