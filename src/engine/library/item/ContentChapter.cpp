#include "library/item/ContentChapter.h"

#include "library/item/ContentItem.h"
#include "base/ZipArchive.h"

#include <Poco/Exception.h>

#include <memory>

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
    if (_item == nullptr) {
        throw Poco::NullPointerException("Chapter without an item");
    }
    std::unique_ptr<std::istream> stream(_item->open(CIDAT_FILE));
    if (!stream) {
        throw Poco::IOException("The item's data cannot be opened");
    }
    if (_streamPosition < 0) {
        // A source may name a place inside its entry after "#" (EPUB).
        const std::string entry = _source.substr(0, _source.find('#'));
        if (entry.empty()) {
            throw Poco::NotFoundException("The chapter has no package entry");
        }
        ZipArchive archive(*stream);
        const ZipArchiveFile* file = archive.findFile(entry);
        if (file == nullptr) {
            throw Poco::FileNotFoundException(entry);
        }
        // The chapter's data is found by its offset in the entry's bytes,
        // which only a stored entry has in the package stream.
        file->prepareStream(*stream, false);
        stream->seekg(_sourceOffset, std::ios::cur);
        _streamPosition = static_cast<Poco::Int64>(stream->tellg());
    } else {
        stream->seekg(_streamPosition);
    }
    return stream.release();
}

} // namespace YEX
