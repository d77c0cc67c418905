// The search's case folding against python's in the scripts whose letters
// have case and that documents of our users are written in, in the C
// locale, where the C library folds nothing beyond ASCII.
#include "pdfview/engine/PdfCaseFold.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

using QeraPdf::PdfCaseFold;
using namespace QeraTest;

TEST(PdfCaseFold, FoldsAsUnicodeDoesInEveryLocale)
{
    TempDir dir;
    // Each code point whose full case folding is one code point, with it
    // (where it is more, simple folding differs from python's).
    const CommandResult table = runPython(dir.path(), R"PY(
ranges = [(0x20, 0x7E), (0xA0, 0xFF), (0x100, 0x17F), (0x180, 0x24F), (0x370, 0x3FF), (0x400, 0x52F),
          (0x1E00, 0x1EFF), (0x1F00, 0x1FFF)]
for lo, hi in ranges:
    for c in range(lo, hi + 1):
        f = chr(c).casefold()
        if len(f) == 1:
            print(c, ord(f))
)PY");
    ASSERT_EQ(table.exitCode, 0) << table.output;
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    std::istringstream lines(table.output);
    int checked = 0, wrong = 0;
    for (unsigned long from, to; lines >> from >> to; ++checked) {
        if (PdfCaseFold::fold(char32_t(from)) != char32_t(to) && ++wrong <= 10)
            ADD_FAILURE() << std::hex << "U+" << from << " folds to U+" << PdfCaseFold::fold(char32_t(from))
                          << ", not U+" << to;
    }
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_GT(checked, 1300);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(PdfCaseFold::fold(U"FUNCIÓN ΟΔΟΣ ПРИВЕТ ŁÓDŹ"), U"función οδοσ привет łódź");
}
