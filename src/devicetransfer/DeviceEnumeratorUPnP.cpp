/*
 * Searches the local network over SSDP, one interface after the other, on the enumerator's thread.
 * run() goes through the interfaces and pauses between rounds, searchFrom() sends the request and
 * gathers the answers, and readAnswer() decides whether they name a usable device. The search ends
 * after the first round in which some interface gave a device. A Poco exception from any step ends
 * it as well and is logged.
 */
#include "devicetransfer/DeviceEnumeratorUPnP.h"

#include "devicetransfer/DeviceVMTP.h"

#include <Poco/Logger.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/MulticastSocket.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/URI.h>

#include <sstream>

namespace VellTransfer {

namespace {

const char* const GROUP = "239.255.255.250";
const Poco::UInt16 GROUP_PORT = 1900;

} // namespace

DeviceEnumeratorUPnP::~DeviceEnumeratorUPnP() { stop(); }

const std::string& DeviceEnumeratorUPnP::searchRequest() {
    static const std::string request = "M-SEARCH * HTTP/1.1\r\n"
                                       "HOST: 239.255.255.250:1900\r\n"
                                       "Man: \"ssdp:discover\"\r\n"
                                       "ST: upnp:vell:transferdevice:1\r\n"
                                       "MX:3\r\n"
                                       "\r\n";
    return request;
}

void DeviceEnumeratorUPnP::run() {
    try {
        while (!stopRequested()) {
            bool found = false;
            // Listed anew in every round, so that an interface that comes up later is searched
            // too.
            const Poco::Net::NetworkInterface::List interfaces = Poco::Net::NetworkInterface::list(true, true);
            for (const Poco::Net::NetworkInterface& interface : interfaces) {
                if (stopRequested())
                    return;
                const Poco::Net::NetworkInterface::AddressList& addresses = interface.addressList();
                if (addresses.empty())
                    continue;
                const Poco::Net::IPAddress& address = addresses.front().get<Poco::Net::NetworkInterface::IP_ADDRESS>();
                if (address.family() != Poco::Net::IPAddress::IPv4 || address.toString() == "127.0.0.1")
                    continue;
                if (searchFrom(address))
                    found = true;
            }
            // Checked only after the whole round: a find on one interface does not keep the
            // remaining ones from being searched.
            if (found || stopRequested())
                return;
            waitForWake(PASS_INTERVAL_MS);
        }
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("VellTransfer").warning("SSDP search ended: " + e.displayText());
    }
}

bool DeviceEnumeratorUPnP::searchFrom(const Poco::Net::IPAddress& address) {
    // Bound to the interface's own address, without address reuse. The fixed port has to be free
    // again for the next round, and the close after the receive loop releases it.
    Poco::Net::MulticastSocket socket(Poco::Net::SocketAddress(address, SEARCH_PORT), false);
    socket.setLoopback(true);
    socket.setTimeToLive(4);
    const Poco::Net::IPAddress group(GROUP);
    socket.joinGroup(group);
    socket.setBroadcast(true);
    // Timespan counts in microseconds: 500 * 1000 is half a second.
    socket.setReceiveTimeout(Poco::Timespan(RECEIVE_TIMEOUT_MS * 1000));

    const std::string& request = searchRequest();
    socket.sendTo(request.data(), static_cast<int>(request.size()), Poco::Net::SocketAddress(group, GROUP_PORT));

    std::string answers;
    Poco::Net::SocketAddress firstSender;
    char datagram[4096];
    // Ends after half a second of silence, not half a second in all, since every datagram restarts
    // the wait: with answers at 0.4 and 0.8 seconds it ends at about 1.3.
    while (true) {
        Poco::Net::SocketAddress sender;
        int n = 0;
        try {
            n = socket.receiveFrom(datagram, sizeof datagram, sender);
        } catch (const Poco::TimeoutException&) {
            break;
        }
        if (n <= 0)
            break;
        // Only the first sender is kept, because readAnswer() takes its fields from the start of
        // the gathered text.
        if (answers.empty())
            firstSender = sender;
        answers.append(datagram, static_cast<std::size_t>(n));
    }
    socket.close();
    if (answers.empty())
        return false;

    std::string host;
    Poco::UInt16 port = 0;
    if (!readAnswer(answers, firstSender.host(), host, port))
        return false;
    Poco::SharedPtr<Device> device = new DeviceVMTP(host, port);
    if (DeviceEnumeratorTarget* to = target())
        to->reportNewDevice(device);
    // True also when the target could not read the device's information; a usable answer is enough
    // to end the search.
    return true;
}

bool DeviceEnumeratorUPnP::readAnswer(const std::string& answers, const Poco::Net::IPAddress& sender,
                                      std::string& host, Poco::UInt16& port) {
    std::istringstream in(answers);
    Poco::Net::MessageHeader fields;
    // Reading stops at the blank line that closes the first header, so later answers in the text
    // are not looked at. The status line has no colon and is passed over.
    fields.read(in);
    if (!fields.has("LOCATION"))
        return false;
    const Poco::URI location(fields.get("LOCATION"));
    Poco::Net::IPAddress address;
    // A host given as a name does not parse as an address and is refused as well. The output
    // parameters are written only after this check.
    if (!Poco::Net::IPAddress::tryParse(location.getHost(), address) || address != sender) {
        Poco::Logger::get("VellTransfer")
            .warning("SSDP answer from " + sender.toString() + " names another host: " + location.getHost());
        return false;
    }
    host = location.getHost();
    // Without an explicit port this is the default of the URL's scheme, 80 for http.
    port = location.getPort();
    return true;
}

} // namespace VellTransfer
