// Reads arbitrary bytes as the answers to the companion app's SSDP search,
// from a sender on the local network: only the network library's errors
// may come out, and a device is taken only at the sender's own address.
#include "devicetransfer/DeviceEnumeratorUPnP.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Net/IPAddress.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The warning about an answer naming another host is not the point.
    static const bool quiet = [] {
        Poco::Logger::get("VellTransfer").setLevel(Poco::Message::PRIO_FATAL);
        return true;
    }();
    (void)quiet;
    static const Poco::Net::IPAddress sender("192.168.1.20");
    const std::string answers(reinterpret_cast<const char*>(data), size);
    try {
        std::string host;
        Poco::UInt16 port = 0;
        if (VellTransfer::DeviceEnumeratorUPnP::readAnswer(answers, sender, host, port)) {
            Poco::Net::IPAddress address;
            if (!Poco::Net::IPAddress::tryParse(host, address) || address != sender)
                std::abort();
        }
    } catch (const Poco::Exception&) {
        // Malformed header fields or LOCATION: the search from that
        // interface reports it and ends.
    }
    return 0;
}
