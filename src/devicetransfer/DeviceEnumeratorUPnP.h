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

    // Reads the answers to a search (the datagrams as they came, the first
    // from sender): true with the device's host and port when they carry a
    // LOCATION whose host is the sender's address. Malformed header fields
    // or a malformed LOCATION throw the network library's exceptions.
    static bool readAnswer(const std::string& answers, const Poco::Net::IPAddress& sender, std::string& host,
                           Poco::UInt16& port);

private:
    // One search from the interface's address; true when a device was reported.
    bool searchFrom(const Poco::Net::IPAddress& address);
};

} // namespace VellTransfer
