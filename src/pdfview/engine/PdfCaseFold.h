// Case folding for the view's text search, the same in every process
// locale: the C library's towlower folds only what the locale's character
// type knows (in the C locale nothing beyond ASCII), so "FUNCIÓN" missed
// "función". Unicode's simple case folding: the engine's own lower-case
// table, which knows every script's cased letters, with the few folds that
// are no lower-casing (final sigma, the Greek symbol variants, the micro
// sign, long s). Letters whose simple folding is upper case (Cherokee) fold
// to their lower case instead: the same letters match each other.
#pragma once

#include <string>

namespace QeraPdf {

class PdfCaseFold {
public:
    static char32_t fold(char32_t c);
    static std::u32string fold(std::u32string text);
};

} // namespace QeraPdf
