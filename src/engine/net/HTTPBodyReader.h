// Reads the body of an HTTP answer of known length straight from its
// connection into the caller's buffer: first the bytes that the HTTP
// library read ahead with the header, then the socket, in reads as large
// as the caller asks for. The library's body stream goes through a 4 KiB
// buffer of its own, one system call and one extra copy per 4 KiB.
#pragma once

#include <Poco/Buffer.h>
#include <Poco/Types.h>

#include <cstddef>

namespace Poco {
namespace Net {
class HTTPClientSession;
class HTTPResponse;
} // namespace Net
} // namespace Poco

namespace YEX {

class HTTPBodyReader {
public:
    // True for an answer whose body is framed by its Content-Length alone
    // (no chunked transfer coding, no content coding): only those can be
    // read past the library's stream.
    static bool canRead(const Poco::Net::HTTPResponse& response);

    // The session has just received the answer's header; nothing of its
    // body stream has been read.
    HTTPBodyReader(Poco::Net::HTTPClientSession& session, Poco::UInt64 length);

    HTTPBodyReader(const HTTPBodyReader&) = delete;
    HTTPBodyReader& operator=(const HTTPBodyReader&) = delete;

    // Up to length bytes of the body, never beyond its end (the connection
    // stays usable for the next request): what the library read ahead,
    // else what one receive from the connection gives, which on a fast
    // connection is all that has arrived since the last call. 0 only at
    // the end of the body or when the peer closed the connection early.
    // Throws the socket's exceptions (a time-out, a connection shut down
    // by a cancel).
    std::size_t read(char* buffer, std::size_t length);

    Poco::UInt64 remaining() const { return _remaining; }
    // True once the whole body has been read and nothing that the library
    // read ahead is left over: the connection may carry the next request.
    bool isDone() const { return _remaining == 0 && _aheadUsed == _ahead.size(); }

private:
    Poco::Net::HTTPClientSession& _session;
    Poco::UInt64 _remaining;
    Poco::Buffer<char> _ahead{0}; // read ahead by the library
    std::size_t _aheadUsed = 0;
};

} // namespace YEX
