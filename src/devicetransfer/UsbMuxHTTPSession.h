// An HTTP session on a socket that usbmuxd already connected to a port on
// the device: it owns the socket and never opens a connection of its own.
#pragma once

#include <Poco/Net/HTTPClientSession.h>

namespace VellTransfer {

class UsbMuxHTTPSession : public Poco::Net::HTTPClientSession {
public:
    // Takes the connected socket; requests carry an empty "Host" field.
    explicit UsbMuxHTTPSession(const Poco::Net::StreamSocket& socket);
    ~UsbMuxHTTPSession() override;

protected:
    bool mustReconnect() const override { return false; }
};

} // namespace VellTransfer
