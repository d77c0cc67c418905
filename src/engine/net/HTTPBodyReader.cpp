/*
 * Takes a body in two phases, first what was drained from the session and then raw socket
 * receives, with one countdown of the bytes still owed capping both.
 */
#include "net/HTTPBodyReader.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/String.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace YEX {

bool HTTPBodyReader::canRead(const Poco::Net::HTTPResponse& response) {
    if (!response.hasContentLength() || response.getChunkedTransferEncoding())
        return false;
    const std::string encoding = Poco::trim(response.get("Content-Encoding", ""));
    return encoding.empty() || Poco::icompare(encoding, "identity") == 0;
}

HTTPBodyReader::HTTPBodyReader(Poco::Net::HTTPClientSession& session, Poco::UInt64 length)
    : _session(session), _remaining(length) {
    // Must come before the first receive: bytes left in the session's buffer would be missing from
    // the front of the body.
    _session.drainBuffer(_ahead);
}

std::size_t HTTPBodyReader::read(char* buffer, std::size_t length) {
    length = static_cast<std::size_t>(std::min<Poco::UInt64>(length, _remaining));
    if (length == 0)
        return 0;
    std::size_t n;
    if (_aheadUsed < _ahead.size()) {
        // With 300 bytes left here and a length of 1000, this call returns 300 and the next one
        // goes to the socket.
        n = std::min(length, _ahead.size() - _aheadUsed);
        std::memcpy(buffer, _ahead.begin() + _aheadUsed, n);
        _aheadUsed += n;
    } else {
        // receiveBytes takes an int, so a larger request is cut to 1 GiB.
        const int got = _session.socket().receiveBytes(buffer, static_cast<int>(std::min<std::size_t>(length, 1u << 30)));
        n = got > 0 ? static_cast<std::size_t>(got) : 0; // 0: closed by the peer
    }
    _remaining -= n;
    return n;
}

} // namespace YEX
