// The virtual MP4 of one remuxed DVD title as an ordinary seekable input
// stream, so that the playback server serves it like a file. Its buffer
// reads through the title remuxer, 32 KiB at a time, answering what it
// can from a header cache when one is set.
//
// Built from a package stream, the stream has a remuxer of its own for
// one title (and owns the package stream when told so); built over a
// prepared remuxer, it borrows it. Neither is thread-safe: the owner
// serialises every seek and read.
#pragma once

#include "base/DataSourceStreamBuf.h"

#include <Poco/Types.h>

#include <istream>

class CVellToMP4;

namespace Poco {
namespace Net {
class NameValueCollection;
}
} // namespace Poco

namespace YEX {

class RemuxStreamCache;

class RemuxStreamBuf : public DataSourceStreamBuf {
public:
    static const int BUFFER_SIZE = 32768;

    // A remuxer of its own over the package stream: title (-1 or 0 the
    // main title) with the audio stream first. The package stream reports
    // failed reads as short reads to the remuxer (which throws nothing);
    // the remuxer's failure then reaches the reader as an exception. A
    // package or title that cannot be opened leaves an empty stream.
    RemuxStreamBuf(std::istream* container, bool ownsContainer, int title, int audio, int subpicture);
    // Over a prepared remuxer that it does not own; no cache until set.
    explicit RemuxStreamBuf(CVellToMP4* remuxer);
    ~RemuxStreamBuf() override;

    // The length of the virtual file; 0 when it is not prepared.
    Poco::UInt64 getDataSourceSize() override;

    // Not owned; null for none.
    void setCache(RemuxStreamCache* cache) { m_cache = cache; }
    RemuxStreamCache* cache() const { return m_cache; }
    CVellToMP4* remuxer() const { return m_remuxer; }
    // Whether the remuxer of its own opened the package and the title;
    // one that did not gives an empty stream.
    bool isPrepared() const { return m_prepared; }

    // Adds "VideoIsWidescreen" = "1" (16:9 only), "VideoTitleCount",
    // "AudioStreamCount" and "Audio<i>Lang" (the two-letter code, "" when
    // the stream has none); sets "title" to the current title.
    void getVideoProperties(Poco::Net::NameValueCollection& properties) const;

protected:
    // Throws Poco::IOException with the remuxer's error when it fails.
    int readFromDataSource(char* buffer, int length) override;

private:
    std::istream* m_container = nullptr;
    bool m_ownsContainer = false;
    CVellToMP4* m_remuxer = nullptr;
    bool m_ownsRemuxer = false;
    RemuxStreamCache* m_cache = nullptr;
    bool m_prepared = true;
};

class RemuxStream : public std::istream {
public:
    RemuxStream(std::istream* container, bool ownsContainer, int title, int audio, int subpicture);
    explicit RemuxStream(CVellToMP4* remuxer);
    ~RemuxStream() override;

    RemuxStreamBuf* rdbuf() { return &m_buf; }
    const RemuxStreamBuf* rdbuf() const { return &m_buf; }

    // Lets ContentItem::open build remux streams for CIDAT_REMUX (the item
    // sits below the disc media and cannot name this class). Idempotent.
    static void install();

private:
    RemuxStreamBuf m_buf;
};

} // namespace YEX
