// Checks the finished data of a download against the package's ZIP
// directory: every stored entry by the CRC-32 of its range of the data
// (which the data's owner may combine from the CRCs of whole chunks), every
// deflated entry by inflating it and comparing size and CRC-32. Other
// compression methods are not checked. The verifier knows the data only
// through the interface below.
#pragma once

#include <Poco/Types.h>

#include <iosfwd>

namespace YEX {

class ZipArchiveFile;

class DownloadVerifier {
public:
    // The finished data, every byte of it present.
    class Data {
    public:
        virtual ~Data() = default;
        virtual Poco::UInt64 size() = 0;
        // Up to length bytes at the offset; the count read, 0 or -1 at the end.
        virtual int read(Poco::UInt64 offset, char* buffer, int length) = 0;
        // zlib crc32 of the range.
        virtual Poco::UInt32 rangeChecksum(Poco::UInt64 offset, Poco::UInt64 length) = 0;
        // True once the check is to end early (the download stops or is
        // no longer verifying).
        virtual bool cancelled() = 0;
    };

    explicit DownloadVerifier(Data& data) : _data(data) {}

    DownloadVerifier(const DownloadVerifier&) = delete;
    DownloadVerifier& operator=(const DownloadVerifier&) = delete;

    // True when every entry matches, false when the check was cancelled.
    // Throws Poco::Exception "CRC Error in <entry name>" for an entry that
    // does not match, and the ZIP reader's exceptions for data that is no
    // ZIP archive.
    bool verify();

private:
    bool matchesDeflated(std::istream& archive, const ZipArchiveFile& entry);

    Data& _data;
};

} // namespace YEX
