#include "devicetransfer/VMTPOutputStream.h"

#include "devicetransfer/DeviceVMTP.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/StreamSocket.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>

namespace VellTransfer {

namespace {

constexpr std::size_t FLAG_OFFSET = 8;
constexpr std::size_t OFFSET_OFFSET = 12;
constexpr std::size_t LENGTH_OFFSET = 20;
constexpr std::size_t TOTAL_OFFSET = 28;
constexpr std::size_t PATH_OFFSET = 36;

void putLittleEndian(unsigned char* at, Poco::UInt64 value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

VMTPOutputStreamBuf::VMTPOutputStreamBuf(DeviceVMTP& device, const std::string& path, Poco::UInt64 totalSize)
    : Poco::BasicBufferedStreamBuf<char, std::char_traits<char>>(static_cast<std::streamsize>(CHUNK_SIZE), std::ios::out),
      _device(device), _path(path), _totalSize(totalSize) {
    std::memcpy(_header.data(), "VMTP", 4);
    putLittleEndian(_header.data() + 4, 3, 4);
    putLittleEndian(_header.data() + TOTAL_OFFSET, totalSize, 8);
    std::memcpy(_header.data() + PATH_OFFSET, path.data(), std::min(path.size(), MAX_PATH_BYTES));
}

VMTPOutputStreamBuf::~VMTPOutputStreamBuf() {
    try {
        sync();
    } catch (...) {
    }
}

int VMTPOutputStreamBuf::writeToDevice(const char* data, std::streamsize length) {
    if (length <= 0)
        return 0;
    try {
        sendChunk(data, static_cast<std::size_t>(length));
    } catch (const Poco::Exception& e) {
        _lastError = e.displayText();
        return -1;
    } catch (const std::exception& e) {
        _lastError = e.what();
        return -1;
    }
    return static_cast<int>(length);
}

int VMTPOutputStreamBuf::sync() {
    if (Poco::BasicBufferedStreamBuf<char, std::char_traits<char>>::sync() == -1)
        return -1;
    try {
        // An empty file has no byte that would carry it to the device: one
        // chunk without data makes it there, so that its import meta file
        // never names a file that is missing.
        if (_firstChunk && _totalSize == 0)
            sendChunk(nullptr, 0);
        awaitAnswer();
    } catch (const Poco::Exception& e) {
        _lastError = e.displayText();
        return -1;
    } catch (const std::exception& e) {
        _lastError = e.what();
        return -1;
    }
    return 0;
}

void VMTPOutputStreamBuf::sendChunk(const char* data, std::size_t length) {
    const bool first = _firstChunk;
    putLittleEndian(_header.data() + FLAG_OFFSET, first ? 1 : 0, 4);
    _firstChunk = false;
    putLittleEndian(_header.data() + OFFSET_OFFSET, _position, 8);
    putLittleEndian(_header.data() + LENGTH_OFFSET, length, 8);

    try {
        std::unique_ptr<Poco::Net::HTTPClientSession> session = _device.createClientSession();
        if (!session)
            throw Poco::IOException("Could not open session");
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/", Poco::Net::HTTPMessage::HTTP_1_1);
        request.setContentLength64(static_cast<Poco::Int64>(length + HEADER_SIZE));
        std::ostream& body = session->sendRequest(request);
        // Three writes in a row (request head, chunk header, chunk bytes) and
        // then a read: without this the chunk header would wait for the peer's
        // delayed acknowledgement of the head.
        try {
            session->socket().setNoDelay(true);
        } catch (const Poco::Exception&) {
            // A socket without TCP (usbmuxd's Unix socket) has no such delay.
        }
        body.write(reinterpret_cast<const char*>(_header.data()), static_cast<std::streamsize>(HEADER_SIZE));
        // The chunk's bytes go to the socket at once rather than through the
        // body stream's small buffer.
        body.flush();
        if (!body.good())
            throw Poco::IOException("Could not send chunk");
        Poco::Net::StreamSocket& socket = session->socket();
        std::size_t sent = 0;
        while (sent < length) {
            const int n =
                socket.sendBytes(data + sent, static_cast<int>(std::min<std::size_t>(length - sent, 1 << 20)));
            if (n <= 0)
                throw Poco::IOException("Could not send chunk");
            sent += static_cast<std::size_t>(n);
        }
        // While the peer stored the previous chunk, this one was on its way;
        // its answer has had that time to arrive. Should it be a refusal,
        // this chunk stays in the buffer with its offset unchanged.
        try {
            awaitAnswer();
        } catch (...) {
            // This chunk is on the peer already: wait until the peer is done
            // with it, or a removal of the file that follows the failure
            // could come first and the late write make the file again.
            _unanswered = std::move(session);
            try {
                awaitAnswer();
            } catch (...) {
                // The first refusal is the one to report.
            }
            throw;
        }
        _position += length;
        _highestPosition = std::max(_highestPosition, _position);
        _unanswered = std::move(session);
        // The first chunk is the one that makes the file on the peer: no
        // later chunk may overtake it.
        if (first)
            awaitAnswer();
    } catch (...) {
        _unanswered.reset();
        throw;
    }
}

void VMTPOutputStreamBuf::awaitAnswer() {
    if (!_unanswered)
        return;
    std::unique_ptr<Poco::Net::HTTPClientSession> session = std::move(_unanswered);
    // The peer's answer decides whether the chunk counts.
    Poco::Net::HTTPResponse response;
    std::istream& answer = session->receiveResponse(response);
    answer.ignore(std::numeric_limits<std::streamsize>::max());
    const int status = static_cast<int>(response.getStatus());
    if (status < 200 || status > 299)
        throw Poco::IOException("The device refused a chunk: " + std::to_string(status) + " " + response.getReason());
}

VMTPOutputStreamBuf::pos_type VMTPOutputStreamBuf::seekoff(off_type offset, std::ios::seekdir direction,
                                                          std::ios::openmode) {
    if (offset == 0 && direction == std::ios::cur)
        return static_cast<pos_type>(static_cast<off_type>(_position));
    if (sync() == -1)
        return pos_type(off_type(-1));
    switch (direction) {
    case std::ios::beg:
        _position = static_cast<Poco::UInt64>(offset);
        break;
    case std::ios::cur:
        _position += static_cast<Poco::UInt64>(offset);
        break;
    case std::ios::end:
        _position = _highestPosition + static_cast<Poco::UInt64>(offset);
        break;
    default:
        break;
    }
    _highestPosition = std::max(_highestPosition, _position);
    return static_cast<pos_type>(static_cast<off_type>(_position));
}

VMTPOutputStreamBuf::pos_type VMTPOutputStreamBuf::seekpos(pos_type position, std::ios::openmode mode) {
    return seekoff(off_type(position), std::ios::beg, mode);
}

VMTPOutputStream::VMTPOutputStream(DeviceVMTP& device, const std::string& path, Poco::UInt64 totalSize)
    : std::ostream(nullptr), _buf(device, path, totalSize) {
    std::ostream::rdbuf(&_buf);
}

VMTPOutputStream::~VMTPOutputStream() = default;

} // namespace VellTransfer
