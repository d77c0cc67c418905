// The upload stream of a DeviceVMTP: the bytes leave in chunks of at most
// 1 MiB, each as one HTTP POST to "/" whose body is a 236-byte header
// (little-endian: "VMTP", the constant 3, the first-chunk flag, the chunk's
// file offset, its length, the declared total size, then the path and a NUL
// in 200 bytes) followed by the chunk's bytes. A chunk counts only when the
// peer answers it with a 2xx status; otherwise the stream goes bad and
// lastError() tells why. Each chunk has a connection of its own, and the
// answer to one chunk is read once the next has been sent, so that the
// peer stores a chunk while the next one travels; the first chunk's answer
// is awaited before any other goes out, and a flush (sync) waits for the
// last answer. The device must outlive the stream.
#pragma once

#include <Poco/BufferedStreamBuf.h>
#include <Poco/Types.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>

namespace Poco {
namespace Net {
class HTTPClientSession;
}
} // namespace Poco

namespace VellTransfer {

class DeviceVMTP;

class VMTPOutputStreamBuf : public Poco::BasicBufferedStreamBuf<char, std::char_traits<char>> {
public:
    static constexpr std::size_t CHUNK_SIZE = 1048576;
    static constexpr std::size_t HEADER_SIZE = 236;
    static constexpr std::size_t MAX_PATH_BYTES = 199;

    // The path must hold at most MAX_PATH_BYTES bytes (DeviceVMTP::createFile checks it).
    VMTPOutputStreamBuf(DeviceVMTP& device, const std::string& path, Poco::UInt64 totalSize);
    // Sends what is still buffered as a last chunk; never throws.
    ~VMTPOutputStreamBuf() override;

    // Why the last chunk failed; empty while none has.
    const std::string& lastError() const { return _lastError; }
    // The header that the next chunk carries (flag, offset and length are
    // those of the last chunk sent).
    const std::array<unsigned char, HEADER_SIZE>& header() const { return _header; }

protected:
    // Sends what is buffered and waits for the answer to every chunk sent.
    int sync() override;
    int writeToDevice(const char* data, std::streamsize length) override;
    pos_type seekoff(off_type offset, std::ios::seekdir direction, std::ios::openmode mode) override;
    pos_type seekpos(pos_type position, std::ios::openmode mode) override;

private:
    void sendChunk(const char* data, std::size_t length);
    // Reads the answer to the chunk sent last, if it is still unread;
    // throws when it is not a 2xx status.
    void awaitAnswer();

    DeviceVMTP& _device;
    std::string _path;
    Poco::UInt64 _totalSize;
    Poco::UInt64 _position = 0;
    Poco::UInt64 _highestPosition = 0;
    bool _firstChunk = true;
    std::array<unsigned char, HEADER_SIZE> _header{};
    std::string _lastError;
    // The connection of the chunk whose answer has not been read yet.
    std::unique_ptr<Poco::Net::HTTPClientSession> _unanswered;
};

class VMTPOutputStream : public std::ostream {
public:
    VMTPOutputStream(DeviceVMTP& device, const std::string& path, Poco::UInt64 totalSize);
    ~VMTPOutputStream() override;

    VMTPOutputStreamBuf* rdbuf() { return &_buf; }
    const std::string& lastError() const { return _buf.lastError(); }

private:
    VMTPOutputStreamBuf _buf;
};

} // namespace VellTransfer
