/*
 * Talks to the companion app over USB: each HTTP session gets a usbmuxd connection of its own,
 * which carries the HTTP traffic once Connect has succeeded. The loopback host passed to
 * DeviceVMTP plays no part in making that connection.
 */
#include "devicetransfer/DeviceItunes.h"

#include "devicetransfer/ApplePropertyList.h"
#include "devicetransfer/DeviceEnumeratorItunes.h"
#include "devicetransfer/UsbMuxHTTPSession.h"

#include <Poco/Net/StreamSocket.h>

namespace VellTransfer {

DeviceItunes::DeviceItunes(int deviceId) : DeviceVMTP("127.0.0.1", COMPANION_PORT), _deviceId(deviceId) {}

DeviceItunes::~DeviceItunes() = default;

std::unique_ptr<Poco::Net::HTTPClientSession> DeviceItunes::createClientSession() {
    std::unique_ptr<Poco::Net::StreamSocket> socket = DeviceEnumeratorItunes::createSocket();
    if (!socket)
        return nullptr;
    // Set before the Connect exchange: readPList() gets no stop flag here, so this timeout is what
    // ends a wait for a silent usbmuxd, as an exception.
    socket->setReceiveTimeout(timeout());
    socket->setSendTimeout(timeout());
    DeviceEnumeratorItunes::sendPList(*socket, *DeviceEnumeratorItunes::connectRequest(_deviceId, port()));
    std::unique_ptr<ApplePropertyList> reply = DeviceEnumeratorItunes::readPList(*socket);
    if (!DeviceEnumeratorItunes::isSuccess(reply.get())) {
        socket->close();
        return nullptr;
    }
    return std::make_unique<UsbMuxHTTPSession>(*socket);
}

} // namespace VellTransfer
