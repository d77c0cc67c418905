// An iOS device attached over USB: the companion app's protocol on port
// 8080 of the device, every request on a connection of its own that
// usbmuxd makes (Connect) and then carries.
#pragma once

#include "devicetransfer/DeviceVMTP.h"

namespace VellTransfer {

class DeviceItunes : public DeviceVMTP {
public:
    static constexpr Poco::UInt16 COMPANION_PORT = 8080;

    // usbmuxd's id of the device; no request is made.
    explicit DeviceItunes(int deviceId);
    ~DeviceItunes() override;

    // A session on a new usbmuxd connection to the companion port, with the
    // device's time-outs; none when usbmuxd cannot be reached or refuses
    // the connection.
    std::unique_ptr<Poco::Net::HTTPClientSession> createClientSession() override;

    int deviceId() const { return _deviceId; }
    std::string address() const override { return "USB (usbmuxd device " + std::to_string(_deviceId) + ")"; }

private:
    int _deviceId;
};

} // namespace VellTransfer
