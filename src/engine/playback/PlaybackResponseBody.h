// Where the body of one playback answer goes once its header is ready: the
// header is flushed out of the response stream, and the body then goes
// straight to the connection's socket, a whole chunk per send rather than
// the response stream's 4 KiB, and the bytes of a file stored on disk by
// the kernel's own copy. Without a socket (a request that is not the HTTP
// server's own) everything goes through the response stream.
#pragma once

#include "platform/FileSystem.h"

#include <Poco/Types.h>

#include <functional>
#include <ostream>

namespace Poco {
namespace Net {
class HTTPServerRequest;
class StreamSocket;
} // namespace Net
} // namespace Poco

namespace YEX {

class PlaybackResponseBody {
public:
    // The stream is the one HTTPServerResponse::send returned (it holds
    // the header, not yet sent).
    PlaybackResponseBody(Poco::Net::HTTPServerRequest& request, std::ostream& out);

    PlaybackResponseBody(const PlaybackResponseBody&) = delete;
    PlaybackResponseBody& operator=(const PlaybackResponseBody&) = delete;

    // False once a write has failed: the client went away.
    bool good() const;

    // Every byte, or false when the client went away.
    bool write(const char* data, std::streamsize length);

    // True when the body goes to the socket itself, which sendFile needs.
    bool hasSocket() const { return _socket != nullptr; }

    // count bytes of the file from offset, in pieces of at most pieceSize;
    // before each piece goes on asks whether it should (the server still
    // runs). False without a socket, when the client went away, when it
    // should not go on, or when the file ends before the count.
    bool sendFile(const QeraPlatform::File& file, Poco::UInt64 offset, Poco::Int64 count, std::size_t pieceSize,
                  const std::function<bool()>& goOn);

    // Sends what is still held (a header without a body); false when the
    // client went away.
    bool finish();

private:
    bool sendHeader();

    std::ostream& _out;
    Poco::Net::StreamSocket* _socket = nullptr;
    bool _headerSent = false;
    bool _failed = false;
};

} // namespace YEX
