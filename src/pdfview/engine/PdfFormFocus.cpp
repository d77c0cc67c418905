/*
 * Holds the typing state of one text field at a time and passes each edit to the page. focus()
 * decodes the field's UTF-8 value into code points; type() and backspace() build the next text and
 * hand it to show(), which stores it only if the page took it. commit() ends the state and has the
 * page run the field's scripts on the result.
 */
#include "pdfview/engine/PdfFormFocus.h"

namespace QeraPdf {

namespace {

std::string toUtf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three-byte example: U+20AC becomes E2 82 AC, from 0x20AC >> 12 = 2, the middle six
            // bits 2 and the low six bits 0x2C.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Invalid bytes become U+FFFD, one per byte.
std::u32string fromUtf8(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the number of bytes that follow: 110 one, 1110 two, 11110
        // three. A stray continuation byte gets -1.
        const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + size_t(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(text[i + size_t(k)]);
            ok = (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            out += U'\uFFFD';
            // Stepping one byte lets the next be tried as a lead: E2 41 gives U+FFFD and then "A".
            ++i;
        } else {
            out += c;
            i += size_t(extra) + 1;
        }
    }
    return out;
}

} // namespace

std::string PdfFormFocus::text() const
{
    return toUtf8(m_text);
}

bool PdfFormFocus::focus(PdfPage& page, int widget)
{
    drop();
    const std::vector<PdfWidget> widgets = page.widgets();
    if (widget < 0 || widget >= static_cast<int>(widgets.size()) ||
        widgets[size_t(widget)].type != PdfWidget::WIDGET_TEXT)
        return false;
    m_page = page.index();
    m_widget = widget;
    // Taken before the focus action runs, so commit() goes back to the value from before it.
    m_original = widgets[size_t(widget)].value;
    m_text = fromUtf8(m_original);
    page.focusWidget(widget);
    return true;
}

bool PdfFormFocus::show(PdfPage& page, const std::u32string& text)
{
    if (!hasFocus() || page.index() != m_page || !page.setWidgetTextUncommitted(m_widget, toUtf8(text)))
        return false;
    m_text = text;
    return true;
}

bool PdfFormFocus::type(PdfPage& page, char32_t c)
{
    return show(page, m_text + c);
}

bool PdfFormFocus::backspace(PdfPage& page)
{
    // Removes one code point, so a combining accent goes before its base letter.
    return !m_text.empty() && show(page, m_text.substr(0, m_text.size() - 1));
}

bool PdfFormFocus::commit(PdfPage& page)
{
    if (!hasFocus() || page.index() != m_page)
        return false;
    const int widget = m_widget;
    const std::string typed = toUtf8(m_text);
    const std::string original = m_original;
    // drop() clears the members, hence the copies above. The focus has ended before any script of
    // the commit runs.
    drop();
    page.setWidgetTextUncommitted(widget, original);
    const bool taken = page.setWidgetText(widget, typed);
    page.blurWidget(widget);
    return taken;
}

void PdfFormFocus::drop()
{
    m_page = m_widget = -1;
    m_text.clear();
    m_original.clear();
}

} // namespace QeraPdf
