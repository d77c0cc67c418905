/*
 * Presents a remuxer's output as a std::istream. The buffer refills itself through
 * readFromDataSource, which tries the cache first and then the remuxer. Whether the remuxer is
 * owned or borrowed is fixed by the constructor, and an owned one that failed to prepare yields a
 * size of 0 and no bytes. The install function hands ContentItem the functions that open such
 * streams and describe them.
 */
#include "playback/RemuxStream.h"

#include "playback/RemuxStreamCache.h"

#include "library/item/ContentItem.h"

#include "discmedia/CVellToMP4.h"

#include <Poco/Exception.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/NumberFormatter.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <string>

namespace YEX {

const int RemuxStreamBuf::BUFFER_SIZE;

RemuxStreamBuf::RemuxStreamBuf(std::istream* container, bool ownsContainer, int title, int audio, int subpicture)
    : DataSourceStreamBuf(BUFFER_SIZE), m_container(container), m_ownsContainer(ownsContainer),
      m_remuxer(new CVellToMP4), m_ownsRemuxer(true) {
    // The member defaults to true for the borrowed case, so it is cleared before the early return
    // and the steps that can fail.
    m_prepared = false;
    if (m_container == nullptr) {
        return;
    }
    // The disc-media code is built without exceptions: one thrown through
    // it would skip its clean-ups. A failed read must reach it as a short
    // read, which makes the remuxer's read fail and readFromDataSource
    // throw.
    m_container->exceptions(std::ios::goodbit);
    if (m_remuxer->OpenVellFile(m_container)) {
        m_prepared = m_remuxer->ConvertTitle(title, 0) && m_remuxer->SetParameter(audio, subpicture, 0);
    }
}

RemuxStreamBuf::RemuxStreamBuf(CVellToMP4* remuxer) : DataSourceStreamBuf(BUFFER_SIZE), m_remuxer(remuxer) {}

RemuxStreamBuf::~RemuxStreamBuf() {
    // An owned remuxer was opened over the container, so it goes while that stream still exists.
    if (m_ownsRemuxer) {
        delete m_remuxer;
    }
    if (m_ownsContainer) {
        delete m_container;
    }
}

Poco::UInt64 RemuxStreamBuf::getDataSourceSize() {
    // A remuxer that holds no movie would report the length of an empty
    // movie's regions, none of which it can read.
    return m_prepared ? m_remuxer->GetFileLen() : 0;
}

int RemuxStreamBuf::readFromDataSource(char* buffer, int length) {
    // The virtual file is smaller than 4 GiB: positions past it hold nothing.
    if (!m_prepared || length <= 0 || _sourcePosition >= std::numeric_limits<Poco::UInt32>::max()) {
        return 0;
    }
    const Poco::UInt32 position = static_cast<Poco::UInt32>(_sourcePosition);
    // The cache answers a request whole or not at all. With 40000 bytes cached, 32768 bytes at 0
    // come from memory, but the same length at 32768 would end at 65536 and goes entirely to the
    // remuxer.
    if (m_cache != nullptr && m_cache->read(buffer, position, static_cast<Poco::UInt32>(length))) {
        return length;
    }
    const int n = m_remuxer->Read(reinterpret_cast<unsigned char*>(buffer), position, length);
    if (n < 0) {
        throw Poco::IOException("The remuxed movie cannot be read", m_remuxer->GetError());
    }
    return n;
}

void RemuxStreamBuf::getVideoProperties(Poco::Net::NameValueCollection& properties) const {
    if (m_remuxer->Is169()) {
        properties.add("VideoIsWidescreen", "1");
    }
    properties.add("VideoTitleCount", Poco::NumberFormatter::format(m_remuxer->GetTitleCount()));
    // Unlike add, set replaces a title entry already in the collection.
    properties.set("title", Poco::NumberFormatter::format(m_remuxer->GetCurrentTitle()));
    const int streams = m_remuxer->GetNumberOfAudioStreams();
    properties.add("AudioStreamCount", Poco::NumberFormatter::format(streams));
    for (int i = 0; i < streams; ++i) {
        int language = -1;
        int extension = -1;
        m_remuxer->GetAudioInformation(i, &language, &extension);
        std::string code;
        // The first letter is in the low byte: 0x6E65 gives 0x65 'e', then 0x6E 'n', so "en". Zero
        // or the initial -1 leaves the code empty.
        if (language > 0) {
            code.push_back(static_cast<char>(language & 0xFF));
            code.push_back(static_cast<char>((language >> 8) & 0xFF));
        }
        char name[32];
        std::snprintf(name, sizeof name, "Audio%dLang", i);
        properties.add(name, code);
    }
}

RemuxStream::RemuxStream(std::istream* container, bool ownsContainer, int title, int audio, int subpicture)
    : std::istream(nullptr), m_buf(container, ownsContainer, title, audio, subpicture) {
    // The base is constructed before m_buf exists, so it starts with a null buffer; init then
    // attaches the real one and clears the error state.
    init(&m_buf);
}

RemuxStream::RemuxStream(CVellToMP4* remuxer) : std::istream(nullptr), m_buf(remuxer) { init(&m_buf); }

RemuxStream::~RemuxStream() = default;

namespace {

std::istream* openRemuxed(std::istream* package, int title, int audio, int subpicture) {
    return new RemuxStream(package, true, title, audio, subpicture);
}

void addProperties(std::istream& stream, Poco::Net::NameValueCollection& properties) {
    // The cast is unchecked, so the stream must be one that openRemuxed made.
    static_cast<RemuxStream&>(stream).rdbuf()->getVideoProperties(properties);
}

} // namespace

void RemuxStream::install() { ContentItem::setRemuxer(&openRemuxed, &addProperties); }

} // namespace YEX
