/*
 * Maps a language code to a row of a constant table once, in the constructor, and keeps only the
 * row index; the getters read that row again on each call.
 */
#include "discmedia/CLanguageCodes.h"

#include "discmedia/LanguageCodeTable.h"

#include <cstring>
#include <strings.h>

namespace {

int FindRow(const char* code, int length) {
    for (int i = 0; i < CLanguageCodes::RowCount(); ++i) {
        const char* column = length == 3 ? LANGUAGE_CODE_ROWS[i].code3 : LANGUAGE_CODE_ROWS[i].code2;
        // The NUL check rejects a column longer than the code, so only whole codes match.
        if (strncasecmp(column, code, static_cast<size_t>(length)) == 0 && column[length] == '\0') {
            return i;
        }
    }
    return -1;
}

} // namespace

int CLanguageCodes::RowCount() { return static_cast<int>(sizeof(LANGUAGE_CODE_ROWS) / sizeof(LANGUAGE_CODE_ROWS[0])); }

CLanguageCodes::CLanguageCodes(const char* code) {
    // strnlen stops at 4, so an overlong code counts as unknown without being read further.
    const int length = code != nullptr ? static_cast<int>(strnlen(code, 4)) : 0;
    int row = length == 2 || length == 3 ? FindRow(code, length) : -1;
    if (row < 0) {
        row = FindRow("en", 2);
    }
    m_row = row;
}

int CLanguageCodes::GetQTLanguageCode() const {
    const char* c = LANGUAGE_CODE_ROWS[m_row].code3;
    // "eng" gives 5, 14 and 7: 5120 | 448 | 7 = 5575 (0x15C7).
    return ((c[0] - 0x60) << 10) | ((c[1] - 0x60) << 5) | (c[2] - 0x60);
}

void CLanguageCodes::GetLanguageCode2Char(char* out) const { std::memcpy(out, LANGUAGE_CODE_ROWS[m_row].code2, 4); }

void CLanguageCodes::GetLanguageCode3Char(char* out) const { std::memcpy(out, LANGUAGE_CODE_ROWS[m_row].code3, 4); }

void CLanguageCodes::GetEnglishLanguageName(char* out) const {
    std::memcpy(out, LANGUAGE_CODE_ROWS[m_row].name, 20);
}
