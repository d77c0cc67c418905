/*
 * Wraps an already connected socket as an HTTP session and turns keep-alive on.
 */
#include "devicetransfer/UsbMuxHTTPSession.h"

namespace VellTransfer {

UsbMuxHTTPSession::UsbMuxHTTPSession(const Poco::Net::StreamSocket& socket) : Poco::Net::HTTPClientSession(socket) {
    setKeepAlive(true);
}

UsbMuxHTTPSession::~UsbMuxHTTPSession() = default;

} // namespace VellTransfer
