// Phones and tablets on the local network: on every IPv4 interface that is
// up (the loopback address aside) an SSDP search for the companion app is
// sent to 239.255.255.250:1900 from port 60000; the first answer's
// "LOCATION" names the device's HTTP address. Only an answer whose LOCATION
// host is the address the answer came from is taken, so that no peer can
// point the upload at a third machine.
#pragma once

#include "devicetransfer/DeviceEnumerator.h"

#include <string>

namespace Poco {
namespace Net {
class IPAddress;
}
} // namespace Poco

namespace VellTransfer {

class DeviceEnumeratorUPnP : public DeviceEnumerator {
public:
    static constexpr Poco::UInt16 SEARCH_PORT = 60000;
    static constexpr long RECEIVE_TIMEOUT_MS = 500;

    DeviceEnumeratorUPnP() = default;
    ~DeviceEnumeratorUPnP() override;

    void run() override;

    // The 111-byte M-SEARCH datagram.
    static const std::string& searchRequest();

private:
    // One search from the interface's address; true when a device was reported.
    bool searchFrom(const Poco::Net::IPAddress& address);
};

} // namespace VellTransfer
