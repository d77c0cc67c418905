// The form field that takes typed text: its page and widget, the text typed
// so far and the value the field had when it took the focus. While the
// field is being typed into it shows the text without running its scripts;
// the commit runs its keystroke, validate and calculate scripts on the
// typed text over the value it had before, so that a value they refuse
// leaves that one.
#pragma once

#include "pdfview/engine/PdfDocument.h"

#include <string>

namespace QeraPdf {

class PdfFormFocus {
public:
    bool hasFocus() const { return m_widget >= 0; }
    int page() const { return m_page; }
    int widget() const { return m_widget; }
    // The typed text in UTF-8.
    std::string text() const;

    // Gives the focus to a text field of the page (its focus action runs);
    // false, with no focus, for any other widget. A focus held before must
    // have been committed or dropped.
    bool focus(PdfPage& page, int widget);
    // Adds a character to the typed text, or removes the last one; false
    // when the field did not take it.
    bool type(PdfPage& page, char32_t c);
    bool backspace(PdfPage& page);
    // Commits the typed text (the field's scripts run), runs the blur action
    // and ends the focus; answers whether the field took the text. page is
    // the focused field's page.
    bool commit(PdfPage& page);
    // Ends the focus without touching the field (its page is gone).
    void drop();

private:
    bool show(PdfPage& page, const std::u32string& text);
    int m_page = -1;
    int m_widget = -1;
    std::u32string m_text;
    std::string m_original;
};

} // namespace QeraPdf
