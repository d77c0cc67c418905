// The data files of a download: the data file itself (which in the
// single-file form holds the resume information in front of the data) and,
// when the data is larger than the maximum part size, the part files named
// after it with the suffixes .2, .3, ... Maps data positions to a file and
// an offset in it, opens the files for reading and writing (created when
// missing), writes and reads at data positions, flushes written data to the
// device, and removes the files.
//
// Data position q lies in the data file at q + H (H: the size of the
// resume information in front of the data) when there is no maximum part
// size M or q < M, otherwise in part k = q / M at q - k * M.
#pragma once

#include <Poco/Types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QeraPlatform {
class File;
}

namespace YEX {

class DownloadPartFiles {
public:
    DownloadPartFiles() = default;
    DownloadPartFiles(const DownloadPartFiles&) = delete;
    DownloadPartFiles& operator=(const DownloadPartFiles&) = delete;

    // A new first data file: the names are cleared (build them again).
    void setDataFileName(const std::string& name);
    std::string dataFileName() const;
    void setMaxPartSize(Poco::UInt64 size) { _maxPartSize = size; }
    Poco::UInt64 maxPartSize() const { return _maxPartSize.load(); }
    void setHeaderSize(Poco::UInt32 size) { _headerSize = size; }
    Poco::UInt32 headerSize() const { return _headerSize.load(); }

    // The name of part index (0: the data file; k: the data file's name, a
    // dot and k + 1).
    std::string partFileName(int index) const;
    // The names the total size needs: ceil(total / M) files, at least one.
    void buildNames(Poco::UInt64 totalSize);
    std::vector<std::string> names() const;

    // Part index and file offset of a data position.
    int fileIndex(Poco::UInt64 dataPosition, Poco::UInt64& fileOffset) const;

    // The descriptor of a part, opened (created when missing) on first
    // use. Slots that a restart left unused can push the data area past
    // the files that the total size needs; such parts join the names.
    // Shared: a write under way keeps its file open while the files close.
    std::shared_ptr<QeraPlatform::File> file(int index);
    // Opens every named part.
    void openAll();
    void close();
    bool isOpen() const { return _open.load(); }

    // Writes at a data position, across part boundaries.
    void write(Poco::UInt64 dataPosition, const char* data, std::size_t length);
    // Reads at a data position; the count read (less at the end of a file).
    std::size_t read(Poco::UInt64 dataPosition, char* buffer, std::size_t length);
    // Every open part's written data reaches the device.
    void syncData();

    // Closes the files and deletes every part, also parts beyond the names
    // that a restart added.
    void remove();

private:
    std::string partFileNameLocked(int index) const;

    mutable std::mutex _mutex; // guards the names and descriptors
    std::string _dataFileName;
    std::vector<std::string> _names;
    std::vector<std::shared_ptr<QeraPlatform::File>> _files;
    std::atomic<bool> _open{false};
    std::atomic<Poco::UInt64> _maxPartSize{0};
    std::atomic<Poco::UInt32> _headerSize{0};
};

} // namespace YEX
