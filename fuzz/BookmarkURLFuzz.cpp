// Reads arbitrary bytes as the address that carries a reader's bookmark in
// its query (the form fields "bookmark_title", "bookmark_data" and
// "bookmark_position"): only the network library's refusal of a malformed
// form may come out; the chapter is never touched.
#include "library/item/Bookmark.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    YEX::Bookmark bookmark(17, 3);
    try {
        bookmark.parseURL(url);
    } catch (const Poco::Exception&) {
        // A malformed query: the reader ignores the bookmark.
    }
    if (bookmark.getChapter() != 3 || bookmark.getTitle() == "null")
        std::abort();
    bookmark.getDataString();
    const YEX::Bookmark copy = bookmark;
    if (copy.getDataString() != bookmark.getDataString())
        std::abort();
    return 0;
}
