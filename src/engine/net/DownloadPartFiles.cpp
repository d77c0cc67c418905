/*
 * Spreads one run of download data over a first file and numbered part files. write() and read()
 * take data positions, let fileIndex() turn them into a part and an offset, and get the descriptor
 * from file(), which opens it on first use. One mutex guards names and descriptors, while the
 * sizes are atomics read without it. Set the data file name and the maximum part size before
 * buildNames(), which derives the list from them.
 */
#include "net/DownloadPartFiles.h"

#include "base/FileManager.h"
#include "platform/FileSystem.h"

#include <Poco/Format.h>

#include <algorithm>

namespace YEX {

void DownloadPartFiles::setDataFileName(const std::string& name) {
    std::lock_guard<std::mutex> lock(_mutex);
    _dataFileName = name;
    // Files that are already open stay as they are until close() drops them.
    _names.clear();
}

std::string DownloadPartFiles::dataFileName() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _dataFileName;
}

// The caller holds _mutex. It is not recursive, so code under the lock must use this form and not
// partFileName(). Index 1 of "a.zip" gives "a.zip.2".
std::string DownloadPartFiles::partFileNameLocked(int index) const {
    if (index == 0)
        return _dataFileName;
    return Poco::format("%s.%d", _dataFileName, index + 1);
}

std::string DownloadPartFiles::partFileName(int index) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return partFileNameLocked(index);
}

void DownloadPartFiles::buildNames(Poco::UInt64 totalSize) {
    std::lock_guard<std::mutex> lock(_mutex);
    _names.clear();
    Poco::UInt64 count = 1;
    const Poco::UInt64 m = _maxPartSize.load();
    // With M = 100 a total of 250 gives 2 + 1 = 3 names, 200 gives 2, and 0 still gives 1.
    if (m != 0)
        count = std::max<Poco::UInt64>(1, totalSize / m + (totalSize % m ? 1 : 0));
    for (Poco::UInt64 i = 0; i < count; ++i)
        _names.push_back(partFileNameLocked(static_cast<int>(i)));
}

std::vector<std::string> DownloadPartFiles::names() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _names;
}

int DownloadPartFiles::fileIndex(Poco::UInt64 dataPosition, Poco::UInt64& fileOffset) const {
    const Poco::UInt64 m = _maxPartSize.load();
    if (m == 0 || dataPosition / m == 0) {
        fileOffset = dataPosition + _headerSize.load();
        return 0;
    }
    // With M = 100, position 250 gives part 2 at offset 50. Parts after the first hold no resume
    // information, so the header size is not added.
    const Poco::UInt64 k = dataPosition / m;
    fileOffset = dataPosition - k * m;
    return static_cast<int>(k);
}

std::shared_ptr<QeraPlatform::File> DownloadPartFiles::file(int index) {
    // Held through the opening, so that two threads asking for the same part share one descriptor.
    std::lock_guard<std::mutex> lock(_mutex);
    while (static_cast<int>(_names.size()) <= index)
        _names.push_back(partFileNameLocked(static_cast<int>(_names.size())));
    if (static_cast<int>(_files.size()) <= index)
        _files.resize(static_cast<std::size_t>(index) + 1);
    std::shared_ptr<QeraPlatform::File>& f = _files[static_cast<std::size_t>(index)];
    if (!f) {
        const std::string& name = _names[static_cast<std::size_t>(index)];
        f = std::make_shared<QeraPlatform::File>(name, QeraPlatform::File::READ_WRITE);
        FileManager::setFileStorageType(name, FileManager::FILE_STORAGE_APPLICATION_DATA);
    }
    return f;
}

void DownloadPartFiles::openAll() {
    std::size_t count;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        count = _names.size();
    }
    for (std::size_t i = 0; i < count; ++i)
        file(static_cast<int>(i));
    _open = true;
}

void DownloadPartFiles::close() {
    std::lock_guard<std::mutex> lock(_mutex);
    _files.clear();
    _open = false;
}

void DownloadPartFiles::write(Poco::UInt64 dataPosition, const char* data, std::size_t length) {
    const Poco::UInt64 m = _maxPartSize.load();
    while (length > 0) {
        Poco::UInt64 fileOffset;
        const int part = fileIndex(dataPosition, fileOffset);
        std::size_t n = length;
        if (m != 0) {
            const Poco::UInt64 partEnd = (static_cast<Poco::UInt64>(part) + 1) * m;
            // With M = 100, 50 bytes at position 180 become 20 bytes at offset 80 of part 1 and 30
            // bytes at offset 0 of part 2.
            n = static_cast<std::size_t>(std::min<Poco::UInt64>(length, partEnd - dataPosition));
        }
        file(part)->writeAt(fileOffset, data, n);
        data += n;
        length -= n;
        dataPosition += n;
    }
}

std::size_t DownloadPartFiles::read(Poco::UInt64 dataPosition, char* buffer, std::size_t length) {
    const Poco::UInt64 m = _maxPartSize.load();
    std::size_t done = 0;
    while (done < length) {
        Poco::UInt64 fileOffset;
        const int part = fileIndex(dataPosition, fileOffset);
        std::size_t n = length - done;
        if (m != 0) {
            const Poco::UInt64 partEnd = (static_cast<Poco::UInt64>(part) + 1) * m;
            n = static_cast<std::size_t>(std::min<Poco::UInt64>(n, partEnd - dataPosition));
        }
        const std::size_t got = file(part)->readAt(fileOffset, buffer + done, n);
        if (got == 0)
            break; // the end of the file
        done += got;
        dataPosition += got;
    }
    return done;
}

void DownloadPartFiles::syncData() {
    std::vector<std::shared_ptr<QeraPlatform::File>> files;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The flush works on copies, so the mutex is free while the device writes, and a close()
        // meanwhile cannot destroy a file in use. Slots of parts not opened yet are null.
        files = _files;
    }
    for (const auto& f : files) {
        if (f)
            f->syncData();
    }
}

void DownloadPartFiles::remove() {
    close();
    std::vector<std::string> names;
    std::string first;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        names = _names;
        first = _dataFileName;
    }
    // Before buildNames() the list is empty; the data file is deleted even then.
    if (names.empty())
        names.push_back(first);
    for (const std::string& name : names)
        QeraPlatform::removeFile(name);
    // Parts that a restart added beyond the names.
    for (int k = static_cast<int>(names.size());; ++k) {
        // Stops at the first name that cannot be removed, so it relies on numbers without gaps:
        // after 2 names it tries .3, then .4.
        if (!QeraPlatform::removeFile(partFileName(k)))
            break;
    }
}

} // namespace YEX
