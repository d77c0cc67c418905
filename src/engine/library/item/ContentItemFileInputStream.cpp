#include "library/item/ContentItemFileInputStream.h"

#include "base/NonLinearPartialInputStream.h"
#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"
#include "net/Download.h"

#include <Poco/Exception.h>

namespace YEX {

namespace {

const int PARTIAL_BUFFER_SIZE = 8192;

} // namespace

ContentItemFileInputStream::ContentItemFileInputStream(std::istream& package, ContentItem* item,
                                                       const ZipArchiveFile& entry, Poco::Mutex* mutex)
    : std::istream(nullptr) {
    build(package, item, entry, mutex);
}

ContentItemFileInputStream::ContentItemFileInputStream(std::istream& package, ContentItem* item,
                                                       const std::string& name, Poco::Mutex* mutex)
    : std::istream(nullptr) {
    build(package, item, name, mutex);
}

ContentItemFileInputStream::ContentItemFileInputStream(std::istream& package, const ContentItemData& access,
                                                       const ZipArchiveFile& entry, Poco::Mutex* mutex)
    : std::istream(nullptr) {
    build(package, access.getItem(), entry, mutex);
}

ContentItemFileInputStream::ContentItemFileInputStream(std::istream& package, const ContentItemData& access,
                                                       const std::string& name, Poco::Mutex* mutex)
    : std::istream(nullptr) {
    build(package, access.getItem(), name, mutex);
}

ContentItemFileInputStream::~ContentItemFileInputStream() {
    // The buffers go before the stream that refers to them.
    rdbuf(nullptr);
}

void ContentItemFileInputStream::build(std::istream& package, const ContentItem* item, const std::string& name,
                                       Poco::Mutex* mutex) {
    ZipArchiveFile entry;
    {
        // The directory is read under the mutex as well: it moves the
        // package stream that the other readers share.
        std::unique_ptr<Poco::Mutex::ScopedLock> lock;
        if (mutex != nullptr)
            lock.reset(new Poco::Mutex::ScopedLock(*mutex));
        ZipArchive archive(package);
        const ZipArchiveFile* found = archive.findFile(name);
        // The caller names the entry where it reports the failure; the
        // message is shown as it stands.
        if (found == nullptr)
            throw Poco::Exception("File not found");
        entry = *found;
    }
    build(package, item, entry, mutex);
}

void ContentItemFileInputStream::build(std::istream& package, const ContentItem* item, const ZipArchiveFile& entry,
                                       Poco::Mutex* mutex) {
    std::streamoff dataStart = 0;
    {
        std::unique_ptr<Poco::Mutex::ScopedLock> lock;
        if (mutex != nullptr)
            lock.reset(new Poco::Mutex::ScopedLock(*mutex));
        entry.prepareStream(package, true);
        dataStart = static_cast<std::streamoff>(package.tellg());
        if (entry.compressionMethod == ZipArchiveFile::COMPRESSION_STORED) {
            _partialBuf.reset(new NonLinearPartialInputStreamBuf(package, dataStart, entry.uncompressedSize,
                                                                 PARTIAL_BUFFER_SIZE, mutex));
        } else {
            _entryStream.reset(new ZipArchiveFileInputStream(package, entry));
        }
    }
    rdbuf(_partialBuf ? static_cast<std::streambuf*>(_partialBuf.get()) : _entryStream->rdbuf());

    // The bytes a reader of the entry needs run from its local header to
    // the end of its data as stored: the compressed size, not what it
    // inflates to.
    Download* download = item != nullptr ? item->getDownload() : nullptr;
    if (item == nullptr || download == nullptr || item->isComplete()) {
        _rangeFilled = item != nullptr && item->isComplete();
    } else {
        const Poco::UInt64 end = static_cast<Poco::UInt64>(dataStart) + entry.compressedSize;
        _rangeFilled = download->isRangeFilled(entry.localHeaderOffset, end - entry.localHeaderOffset);
    }
}

} // namespace YEX
