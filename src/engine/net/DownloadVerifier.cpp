#include "net/DownloadVerifier.h"

#include "base/Crc32.h"
#include "base/DataSourceStreamBuf.h"
#include "base/ZipArchive.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <algorithm>
#include <istream>
#include <vector>

namespace YEX {

namespace {

// The data as a seekable stream, for the ZIP reader.
class DataStreamBuf : public DataSourceStreamBuf {
public:
    explicit DataStreamBuf(DownloadVerifier::Data& data) : DataSourceStreamBuf(16384), _data(data) {}

    Poco::UInt64 getDataSourceSize() override { return _data.size(); }

protected:
    int readFromDataSource(char* buffer, int length) override { return _data.read(_sourcePosition, buffer, length); }

private:
    DownloadVerifier::Data& _data;
};

class DataStream : public std::istream {
public:
    explicit DataStream(DownloadVerifier::Data& data) : std::istream(&_buf), _buf(data) {
        // Errors of the data reach the caller as its exception rather
        // than as a bare bad state.
        exceptions(std::ios::badbit);
    }

private:
    DataStreamBuf _buf;
};

} // namespace

bool DownloadVerifier::matchesDeflated(std::istream& archive, const ZipArchiveFile& entry) {
    try {
        archive.clear();
        ZipArchiveFileInputStream in(archive, entry);
        std::vector<char> buffer(131072);
        Poco::UInt32 crc = 0;
        Poco::UInt64 left = entry.uncompressedSize;
        while (left > 0) {
            if (_data.cancelled())
                return true; // nothing to report: the caller ends the check
            const std::size_t n = static_cast<std::size_t>(std::min<Poco::UInt64>(left, buffer.size()));
            in.read(buffer.data(), static_cast<std::streamsize>(n));
            if (static_cast<std::size_t>(in.gcount()) != n)
                return false;
            crc = crc32Update(crc, buffer.data(), n);
            left -= n;
        }
        return static_cast<Poco::UInt32>(crc) == entry.crc32;
    } catch (const std::exception&) {
        // Data that does not inflate is an entry that does not match
        // (unless the check was cancelled meanwhile, which the caller sees).
        return _data.cancelled();
    }
}

bool DownloadVerifier::verify() {
    DataStream stream(_data);
    ZipArchive archive(stream);
    for (const ZipArchiveFile& entry : archive.entries) {
        if (_data.cancelled())
            return false;
        bool good = true;
        if (entry.compressionMethod == ZipArchiveFile::COMPRESSION_STORED) {
            stream.clear();
            entry.prepareStream(stream, false);
            const Poco::UInt64 offset = static_cast<Poco::UInt64>(stream.tellg());
            good = _data.rangeChecksum(offset, entry.compressedSize) == entry.crc32;
        } else if (entry.compressionMethod == ZipArchiveFile::COMPRESSION_DEFLATE) {
            good = matchesDeflated(stream, entry);
        }
        if (_data.cancelled())
            return false;
        if (!good)
            throw Poco::Exception(Poco::format("CRC Error in %s", entry.name));
    }
    return true;
}

} // namespace YEX
