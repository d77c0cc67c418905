// Arbitrary bytes as a PDF document: loading, measuring and reading every
// page (size, links, text, a small rendering) and the outline must end
// with a document or an error code, never a crash or a leak.
#include "pdfview/engine/PdfDocument.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QeraPdf;
    auto stream = std::make_shared<std::istringstream>(std::string(reinterpret_cast<const char*>(data), size));
    // A prompt that gives up after one wrong guess.
    int asked = 0;
    auto prompt = [&asked](const std::string&, std::string& entered) {
        entered = "guess";
        return ++asked < 2;
    };
    auto result = PdfDocument::load(stream, std::string(), prompt);
    if (!result.document)
        return result.error >= PDF_ERR_UNKNOWN && result.error <= PDF_ERR_PAGE ? 0 : (__builtin_trap(), 0);
    PdfDocument& doc = *result.document;
    doc.permissions();
    doc.outline();
    doc.unsupportedFeatures();
    const int pages = doc.pageCount();
    for (int i = 0; i < pages && i < 4; ++i) {
        doc.pageSize(i);
        auto page = doc.loadPage(i);
        if (!page)
            continue;
        page->links();
        page->textPage();
        page->render(32, 32);
    }
    return 0;
}
