// The view's incremental search: each step searches on only as far as the
// next page with a match, forwards or backwards, and highlights one match.
#include "pdfview/control/PDFViewImpl.h"
#include "pdfview/engine/PdfCaseFold.h"

using namespace QeraPdf;

namespace {

std::u32string toU32(const wxString& text)
{
    std::u32string s;
    for (wxUniChar c : text)
        s.push_back(static_cast<char32_t>(c.GetValue()));
    return s;
}

} // namespace

// This drops the highlight in m_selection too, so Find copies it before calling. m_findFlags stays
// as it is until Find sets it with the new text.
void wxPDFViewImpl::ClearFind()
{
    m_selection.clear();
    m_findResults.clear();
    m_findText.clear();
    m_findIndex = -1;
    m_findPage = m_findStartPage = m_findStartIndex = -1;
}

bool wxPDFViewImpl::FindOnPage(int page, const std::u32string& needle, bool matchCase, int startIndex, bool first)
{
    PdfPage* p = m_pages.GetPage(page);
    std::unique_ptr<PdfTextPage> text = p ? p->textPage() : nullptr;
    if (!text || needle.empty())
        return false;
    std::u32string hay = text->text();
    std::u32string pattern = needle;
    if (!matchCase) {
        // Positions found in the folded text later serve as indices into the page's own text,
        // which relies on folding keeping the number of characters.
        hay = PdfCaseFold::fold(std::move(hay));
        pattern = PdfCaseFold::fold(std::move(pattern));
    }
    bool any = false;
    // Going on at at + 1 lets matches overlap: "aa" in "aaaa" is found at 0, 1 and 2.
    for (size_t at = hay.find(pattern); at != std::u32string::npos; at = hay.find(pattern, at + 1)) {
        // Continuing from a match: the pages past it are searched anew, its
        // own page only up to it.
        if (!first && startIndex >= 0 && static_cast<int>(at) >= startIndex)
            break;
        wxPDFViewTextRange range{page, static_cast<int>(at), static_cast<int>(pattern.size())};
        auto pos = m_findResults.begin();
        // Walks past the results at or before this one, so that the list stays in document order
        // when a backward search reaches an earlier page: a match on page 2 goes in front of those
        // on page 5.
        while (pos != m_findResults.end() &&
               (pos->page < range.page || (pos->page == range.page && pos->charIndex <= range.charIndex)))
            ++pos;
        m_findResults.insert(pos, range);
        any = true;
    }
    return any;
}

// Returns the number of matches found so far, which can grow as later steps reach more pages, or
// -1 without pages, text or a match.
int wxPDFViewImpl::Find(const wxString& text, int flags)
{
    const int pages = GetPageCount();
    if (pages == 0)
        return -1;
    const bool backwards = (flags & wxPDFVIEW_FIND_BACKWARDS) != 0;
    const bool matchCase = (flags & wxPDFVIEW_FIND_MATCH_CASE) != 0;
    bool firstSearch = false;
    // Only a new text or a changed case flag starts a new search; the direction may change between
    // steps and keeps the results.
    if (text != m_findText || (flags & wxPDFVIEW_FIND_MATCH_CASE) != (m_findFlags & wxPDFVIEW_FIND_MATCH_CASE)) {
        const std::vector<wxPDFViewTextRange> kept = m_selection;
        ClearFind();
        m_findText = text;
        m_findFlags = flags;
        if (text.empty())
            return -1;
        if (!kept.empty()) {
            m_findPage = m_findStartPage = kept.front().page;
            m_findStartIndex = kept.front().charIndex;
        } else {
            // Without a highlight a backward search begins at the last page.
            m_findPage = backwards ? pages : -1;
            m_findStartPage = pages - 1;
            m_findStartIndex = -1;
        }
        firstSearch = true;
    }
    if (m_findText.empty())
        return -1;
    m_findIndex += backwards ? -1 : 1;
    int added = 0;
    // The step left the known results at the front or the back, so more pages are searched. A
    // fresh forward search goes from -1 to 0, the size of the empty list, and a fresh backward one
    // to -2, so both come here.
    if (m_findIndex < 0 || m_findIndex == static_cast<int>(m_findResults.size())) {
        const bool forwards = m_findIndex >= 0;
        const std::u32string needle = toU32(m_findText);
        for (int page = m_findPage + (forwards ? 1 : -1); page >= 0 && page < pages; page += forwards ? 1 : -1) {
            m_findPage = page;
            const size_t before = m_findResults.size();
            // On the start page, matches from the highlighted one on were
            // found by the step that highlighted it.
            const int limit = page == m_findStartPage ? m_findStartIndex : -1;
            FindOnPage(page, needle, matchCase, limit, firstSearch || page != m_findStartPage);
            added = static_cast<int>(m_findResults.size() - before);
            if (added > 0)
                break;
            // If the loop runs out of pages, m_findPage is left beyond the end, and the next step
            // that way searches nothing and wraps around.
            m_findPage = forwards ? pages : -1;
        }
    }
    if (m_findResults.empty()) {
        m_findIndex = -1;
        return -1;
    }
    const int count = static_cast<int>(m_findResults.size());
    // A backward step puts its matches at the front of the list, so with 3 added the nearest is
    // index 2. With none added it wraps to the last result, as a forward step wraps to 0.
    if (m_findIndex < 0 && added > 0)
        m_findIndex = added - 1;
    else if (m_findIndex < 0)
        m_findIndex = count - 1;
    else if (m_findIndex >= count)
        m_findIndex = 0;
    m_selection.assign(1, m_findResults[size_t(m_findIndex)]);
    const int page = m_selection.front().page;
    if (page >= m_firstVisible && page <= m_lastVisible)
        m_ctrl->Refresh(true);
    else
        GoToPage(page);
    return count;
}
