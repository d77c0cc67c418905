/*
 * Checks the size text and the conversion between UTF-8 bytes and wxString against tables of
 * inputs and expected results.
 */
#include "ui/common/StringHelpers.h"

#include <gtest/gtest.h>

TEST(SizeToString, DecimalUnitsAndTheirLimits) {
    struct Case {
        long long bytes;
        const char* text;
    };
    // Each unit holds up to and including 900 of itself. KB round at the half, but 900001 bytes
    // give 0 MB, so MB are cut off; GB keep one rounded decimal.
    const Case cases[] = {
        {0, "0 KB"},
        {499, "0 KB"},
        {500, "1 KB"},
        {900000, "900 KB"},
        {900001, "0 MB"},
        {1499999, "1 MB"},
        {900000000, "900 MB"},
        {900000001, "0.9 GB"},
        {1260000000, "1.3 GB"},
        {5000000000000LL, "5000.0 GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, SizeToString(c.bytes)) << c.bytes;
    }
}

TEST(StringConversion, UTF8GoesBothWaysAndInvalidBytesGiveNothing) {
    struct Case {
        std::string bytes;
        const wchar_t* text;
    };
    // The third literal is split before the "e", which would otherwise be read as another hex
    // digit of the escape.
    const Case cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x8E\xAC", L"Gr\u00FC\u00DFe \u20AC \U0001F3AC"},
        {"bad \xC3 byte", L""},
        {"\xFF\xFE", L""},
        {"overlong \xC0\xAF", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wxString(c.text), wxStrFromStd(c.bytes)) << c.bytes;
        // Invalid bytes become empty text, from which they cannot be regained, so only the other
        // cases go back.
        if (!std::wstring(c.text).empty()) {
            EXPECT_EQ(c.bytes, StdFromWxStr(wxStrFromStd(c.bytes)));
        }
    }
    // The full length: an embedded NUL is a character like any other.
    EXPECT_EQ(5u, wxStrFromStd(std::string("ab\0cd", 5)).length());
}
