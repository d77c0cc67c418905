/*
 * Stores a chapter's title, length and place in its source exactly as passed; nothing is checked
 * here, so the caller must supply an offset and lengths that fit the source.
 */
#include "content/ContentChapter.h"

#include "content/ContentItem.h"

#include <Poco/Exception.h>

namespace YEX {

ContentChapter::ContentChapter(ContentItem* item, const std::string& title, int length, Poco::Int64 sourceOffset,
                               int sourceLength, const std::string& source)
    : _item(item),
      _title(title),
      _length(length),
      _sourceLength(sourceLength),
      _sourceOffset(sourceOffset),
      _source(source) {}

std::istream* ContentChapter::open() {
    throw Poco::NotImplementedException("Opening a chapter needs the package reader, which is not there yet");
}

} // namespace YEX
