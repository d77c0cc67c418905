#include "net/Download.h"

#include "net/DownloadDetail.h"
#include "base/FileManager.h"
#include "base/FileReadStream.h"
#include "net/ContentRange.h"
#include "net/DownloadPartFiles.h"
#include "net/DownloadResumeInfo.h"
#include "net/DownloadStatusNotification.h"
#include "net/DownloadVerifier.h"
#include "net/NetworkSettings.h"
#include "net/WebRequestPoco.h"
#include "net/WebSessionPoco.h"
#include "platform/FileSystem.h"
#include "platform/ThreadName.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <zlib.h>

#include <algorithm>
#include <map>

namespace YEX {

// -- files ----------------------------------------------------------------------

void Download::buildDataFileNames() { _parts.buildNames(_totalSize.load()); }

int Download::getDataFileIndex(Poco::UInt64 dataPosition, Poco::UInt64& fileOffset) const {
    return _parts.fileIndex(dataPosition, fileOffset);
}

std::vector<DownloadResumeInfo::Entry> Download::storedChunkTable() const {
    std::vector<DownloadResumeInfo::Entry> table(_chunks.size());
    // A download that keeps CRCs counts as complete in its file only once
    // it has been verified: until then the last chunk is stored as missing,
    // so that a check cut short by the end of the program is done again.
    bool allFilled = !_chunks.empty();
    for (const Chunk& c : _chunks)
        allFilled = allFilled && c.isFilled();
    const bool holdBack = _keepsChecksums && allFilled && !_verified;
    for (std::size_t i = 0; i < _chunks.size(); ++i) {
        const Chunk& c = _chunks[i];
        if (c.isFilled() && !(holdBack && i + 1 == _chunks.size())) {
            table[i].slot = c.slot;
            table[i].crc = _keepsChecksums ? c.crc : 0;
        }
    }
    return table;
}

void Download::writeResumeHeader() {
    _keepsChecksums = true;
    DownloadResumeInfo info;
    info.version = DownloadResumeInfo::VERSION;
    info.chunkSize = _chunkSize;
    info.totalSize = _totalSize.load();
    info.maxPartSize = _parts.maxPartSize();
    info.url = url().toString();
    info.id = id();
    info.table = storedChunkTable();
    const std::string bytes = info.encode();

    if (_twoFile) {
        QeraPlatform::File(_resumeInfoFileName, QeraPlatform::File::WRITE_TRUNCATE).writeAt(0, bytes.data(), bytes.size());
    } else {
        _parts.setHeaderSize(static_cast<Poco::UInt32>(bytes.size()));
        _parts.file(0)->writeAt(0, bytes.data(), bytes.size());
    }
}

void Download::saveResumeInfo() {
    // The data that the table claims reaches the device first: a table
    // written ahead of its data would, after a power loss, claim bytes
    // that never arrived.
    _parts.syncData();
    DownloadResumeInfo info;
    // Only the width of the table's entries depends on the version.
    info.version = _keepsChecksums ? DownloadResumeInfo::VERSION : DownloadResumeInfo::FIRST_VERSION_WITH_CHECKSUMS - 1;
    info.table = storedChunkTable();
    const std::string table = info.encodeTable();
    if (_twoFile) {
        QeraPlatform::File(_resumeInfoFileName, QeraPlatform::File::WRITE_ONLY)
            .writeAt(DownloadResumeInfo::HEADER_SIZE, table.data(), table.size());
    } else {
        _parts.file(0)->writeAt(DownloadResumeInfo::HEADER_SIZE, table.data(), table.size());
    }
    _lastSave.update();
}

void Download::loadResumeInfo() {
    const std::string infoName = _twoFile ? _resumeInfoFileName : _parts.dataFileName();
    const Poco::Int64 infoSize = QeraPlatform::fileSize(infoName);
    FileReadStream in(infoName);
    in.exceptions(std::ios::badbit | std::ios::failbit);
    std::string bytes(DownloadResumeInfo::HEADER_SIZE, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    // The length that the header claims must be in the file before
    // anything is allocated for it.
    const Poco::UInt64 length = DownloadResumeInfo::decodeLength(bytes.data(), bytes.size());
    if (infoSize < 0 || length > static_cast<Poco::UInt64>(infoSize))
        throw std::ios_base::failure("Resume information cut short");
    bytes.resize(static_cast<std::size_t>(length));
    if (length > DownloadResumeInfo::HEADER_SIZE)
        in.read(&bytes[DownloadResumeInfo::HEADER_SIZE],
                static_cast<std::streamsize>(length - DownloadResumeInfo::HEADER_SIZE));
    in.close();
    const DownloadResumeInfo info = DownloadResumeInfo::decode(bytes.data(), bytes.size(), _twoFile);

    _chunkSize = info.chunkSize;
    _parts.setMaxPartSize(info.maxPartSize);
    setDataSize(info.totalSize);
    _keepsChecksums = info.keepsChecksums();
    _verified = false;
    if (!_twoFile)
        _parts.setHeaderSize(static_cast<Poco::UInt32>(info.size()));

    Poco::UInt64 done = 0;
    {
        std::unique_lock<std::shared_mutex> lock(_tableMutex);
        for (std::size_t i = 0; i < _chunks.size(); ++i) {
            const DownloadResumeInfo::Entry& e = info.table[i];
            if (!e.isFilled())
                continue;
            Chunk& c = _chunks[i];
            c.slot = e.slot;
            c.crc = e.crc;
            c.received = c.length;
            c.filled.store(1, std::memory_order_release);
            _highestSlot = std::max(_highestSlot, static_cast<int>(e.slot));
            done += c.length;
        }
    }
    _bytesDone = done;
    // The chunks of an incomplete download are read back at its set-up
    // before they count. A complete one was verified before its last
    // chunk was stored, so its file is taken as it is.
    _loadedChunksUnchecked = info.keepsChecksums() && done != 0 && done != info.totalSize;

    if (!info.url.empty()) {
        std::lock_guard<std::mutex> lock(_textMutex);
        if (_url.getScheme().empty())
            _url = URI(info.url);
    }
    if (!info.id.empty()) {
        // The id ends at its first zero byte, if any.
        std::lock_guard<std::mutex> lock(_textMutex);
        _id = info.id.substr(0, info.id.find('\0'));
    }
    buildDataFileNames();

    // Every filled chunk's bytes must lie inside the data files.
    std::map<int, Poco::Int64> partSizes;
    for (const Chunk& c : _chunks) {
        if (!c.isFilled())
            continue;
        Poco::UInt64 fileOffset;
        const int part = getDataFileIndex(static_cast<Poco::UInt64>(c.slot) * static_cast<Poco::UInt64>(_chunkSize),
                                          fileOffset);
        auto known = partSizes.find(part);
        if (known == partSizes.end())
            known = partSizes.emplace(part, QeraPlatform::fileSize(_parts.partFileName(part))).first;
        const Poco::Int64 size = known->second;
        if (size < 0 || fileOffset + c.length > static_cast<Poco::UInt64>(size))
            throw Poco::Exception("Invalid resume information");
    }

    if (done == info.totalSize) {
        _verified = true;
        setStatus(STATUS_COMPLETED);
        _readyEvent.set();
    }
}

void Download::removeFiles() {
    _parts.remove();
    if (_twoFile && !_resumeInfoFileName.empty())
        QeraPlatform::removeFile(_resumeInfoFileName);
}

} // namespace YEX
