#include "ui/common/LabelWrapping.h"

#include <wx/control.h>
#include <wx/arrstr.h>

#include <algorithm>

namespace {

// The longest part of the word from `from` that fits, one character at
// least; the widths of a word's starts grow with their length. No glyph
// is narrower than a pixel, so no more than maxWidth characters are
// measured at once: a word of many thousand characters costs a few
// measures of short parts per line.
size_t FittingLength(const wxString& word, size_t from, int maxWidth,
                     const std::function<int(const wxString&)>& width) {
    size_t low = 1;
    size_t high = std::min(word.length() - from, static_cast<size_t>(std::max(maxWidth, 1)));
    while (low < high) {
        const size_t middle = low + (high - low + 1) / 2;
        if (width(word.substr(from, middle)) <= maxWidth) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

} // namespace

wxString BreakIntoLines(const wxString& text, int maxWidth, const std::function<int(const wxString&)>& width) {
    wxArrayString lines;
    for (const wxString& paragraph : wxSplit(text, '\n', '\0')) {
        wxString line;
        bool open = false; // a line has begun (it may be empty spaces)
        for (const wxString& word : wxSplit(paragraph, ' ', '\0')) {
            if (open) {
                // More characters than pixels never fit (see FittingLength).
                const bool mayFit = line.length() + 1 + word.length() <= static_cast<size_t>(std::max(maxWidth, 1));
                const wxString longer = mayFit ? line + ' ' + word : wxString();
                if (mayFit && width(longer) <= maxWidth) {
                    line = longer;
                    continue;
                }
                lines.Add(line);
                line.clear();
                open = false;
            }
            size_t from = 0;
            while (from < word.length()) {
                const size_t fitting = FittingLength(word, from, maxWidth, width);
                const wxString part = word.substr(from, fitting);
                if (from + fitting == word.length() && width(part) <= maxWidth) {
                    break;
                }
                lines.Add(part);
                from += fitting;
            }
            // A word broken to its last character leaves no line begun.
            if (from > 0 && from == word.length()) {
                continue;
            }
            line = word.substr(from);
            open = true;
        }
        if (open || paragraph.empty()) {
            lines.Add(line);
        }
    }
    return wxJoin(lines, '\n', '\0');
}

void SetBrokenLabel(wxControl* control, const wxString& text, int maxWidth) {
    const wxString broken =
        BreakIntoLines(text, maxWidth, [control](const wxString& part) { return control->GetTextExtent(part).x; });
    control->SetLabel(wxControl::EscapeMnemonics(broken));
}
