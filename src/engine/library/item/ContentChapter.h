// One chapter of an item: laid out linearly over a movie's duration, or
// taken from the item's package (audio collections, EPUB books).
#pragma once

#include <Poco/Types.h>

#include <istream>
#include <string>

namespace YEX {

class ContentItem;

class ContentChapter {
public:
    ContentChapter(ContentItem* item, const std::string& title, int length, Poco::Int64 sourceOffset = 0,
                   int sourceLength = 0, const std::string& source = std::string());

    // The item's package stream (owned by the caller) positioned at the
    // start of the chapter's data inside its source entry. The position is
    // found from the package's ZIP directory on the first call and
    // remembered.
    std::istream* open();

    ContentItem* getItem() const { return _item; }
    const std::string& getTitle() const { return _title; }
    int getLength() const { return _length; }
    Poco::Int64 getStreamPosition() const { return _streamPosition; }
    int getSourceLength() const { return _sourceLength; }
    Poco::Int64 getSourceOffset() const { return _sourceOffset; }
    const std::string& getSource() const { return _source; }

private:
    ContentItem* _item; // not owned
    std::string _title;
    int _length;                      // seconds (linear, audio); 0 for EPUB chapters
    Poco::Int64 _streamPosition = -1; // in the package stream; -1 until the first open
    int _sourceLength;
    Poco::Int64 _sourceOffset;
    std::string _source;              // package path of the chapter's entry
};

} // namespace YEX
