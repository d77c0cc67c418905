#include "pdfview/engine/PdfCaseFold.h"

extern "C" {
#include <mupdf/fitz.h>
}

namespace QeraPdf {

namespace {

// The folds of CaseFolding.txt (status C) that lower-casing does not give.
struct Fold {
    char32_t from, to;
};
const Fold SPECIAL_FOLDS[] = {
    {0x00B5, 0x03BC}, // MICRO SIGN
    {0x017F, 0x0073}, // LATIN SMALL LETTER LONG S
    {0x0345, 0x03B9}, // COMBINING GREEK YPOGEGRAMMENI
    {0x03C2, 0x03C3}, // GREEK SMALL LETTER FINAL SIGMA
    {0x03D0, 0x03B2}, // GREEK BETA SYMBOL
    {0x03D1, 0x03B8}, // GREEK THETA SYMBOL
    {0x03D5, 0x03C6}, // GREEK PHI SYMBOL
    {0x03D6, 0x03C0}, // GREEK PI SYMBOL
    {0x03F0, 0x03BA}, // GREEK KAPPA SYMBOL
    {0x03F1, 0x03C1}, // GREEK RHO SYMBOL
    {0x03F5, 0x03B5}, // GREEK LUNATE EPSILON SYMBOL
    {0x1C80, 0x0432}, // CYRILLIC SMALL LETTER ROUNDED VE
    {0x1C81, 0x0434}, // CYRILLIC SMALL LETTER LONG-LEGGED DE
    {0x1C82, 0x043E}, // CYRILLIC SMALL LETTER NARROW O
    {0x1C83, 0x0441}, // CYRILLIC SMALL LETTER WIDE ES
    {0x1C84, 0x0442}, // CYRILLIC SMALL LETTER TALL TE
    {0x1C85, 0x0442}, // CYRILLIC SMALL LETTER THREE-LEGGED TE
    {0x1C86, 0x044A}, // CYRILLIC SMALL LETTER TALL HARD SIGN
    {0x1C87, 0x0463}, // CYRILLIC SMALL LETTER TALL YAT
    {0x1C88, 0xA64B}, // CYRILLIC SMALL LETTER UNBLENDED UK
    {0x1E9B, 0x1E61}, // LATIN SMALL LETTER LONG S WITH DOT ABOVE
    {0x1FBE, 0x03B9}, // GREEK PROSGEGRAMMENI
};

} // namespace

char32_t PdfCaseFold::fold(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    for (const Fold& f : SPECIAL_FOLDS)
        if (f.from == c)
            return f.to;
    if (c > 0x10FFFF)
        return c;
    return static_cast<char32_t>(fz_tolower(static_cast<int>(c)));
}

std::u32string PdfCaseFold::fold(std::u32string text)
{
    for (char32_t& c : text)
        c = fold(c);
    return text;
}

} // namespace QeraPdf
