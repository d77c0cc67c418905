// An audio stream's language, looked up by its ISO 639 code (two or three
// letters, any case): the codes, the English name and the packed language
// field of an MP4 media header. Unknown codes are English.
#pragma once

class CLanguageCodes {
public:
    explicit CLanguageCodes(const char* code);

    // ((c1 - 0x60) << 10) | ((c2 - 0x60) << 5) | (c3 - 0x60) of the
    // three-letter code.
    int GetQTLanguageCode() const;
    // Copy the row's fields with their NUL (4, 4 and 20 bytes of room).
    void GetLanguageCode2Char(char* out) const;
    void GetLanguageCode3Char(char* out) const;
    void GetEnglishLanguageName(char* out) const;

    static int RowCount();

private:
    int m_row;
};
