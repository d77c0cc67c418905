// iOS devices attached over USB, through the usbmuxd service: each pass
// connects to usbmuxd, sends Listen and looks at the first packet after the
// reply; an "Attached" device whose companion app answers is reported.
//
// usbmuxd packets are a 16-byte little-endian header (total length, version
// 1, message type 8 for a property list, tag 2) and an XML property list. A
// header whose length is below 16 or above MAX_PACKET_BYTES is refused.
// The socket's path is a setting (socketPath(), DEFAULT_SOCKET_PATH unless
// set; the application takes it from its "UsbmuxdSocket" setting). stop() shuts the socket being read down, so that a blocked read
// ends at once; reads also wake every second to look at the stop flag.
#pragma once

#include "devicetransfer/DeviceEnumerator.h"

#include <memory>
#include <mutex>
#include <string>

namespace Poco {
namespace Net {
class StreamSocket;
}
} // namespace Poco

namespace VellTransfer {

class ApplePropertyList;

class DeviceEnumeratorItunes : public DeviceEnumerator {
public:
    static constexpr const char* DEFAULT_SOCKET_PATH = "/var/run/usbmuxd";
    static constexpr unsigned MAX_PACKET_BYTES = 1 << 20;
    static constexpr unsigned PACKET_TYPE_PLIST = 8;
    static constexpr unsigned PACKET_VERSION = 1;
    static constexpr unsigned PACKET_TAG = 2;

    DeviceEnumeratorItunes() = default;
    ~DeviceEnumeratorItunes() override;

    void run() override;
    void stop() override;

    // A socket connected to usbmuxd, owned by the caller; none when usbmuxd
    // cannot be reached.
    static std::unique_ptr<Poco::Net::StreamSocket> createSocket();
    // Sends the list as one packet (version 1, type 8, the tag).
    static void sendPList(Poco::Net::StreamSocket& socket, const ApplePropertyList& list, unsigned tag = PACKET_TAG);
    // The next packet's property list; none when the connection ends within
    // the header, the packet is not a property list (its rest stays unread)
    // or its length is out of bounds. Network errors propagate. With a stop
    // flag, a read that waits returns none within a second of the flag
    // being set.
    static std::unique_ptr<ApplePropertyList> readPList(Poco::Net::StreamSocket& socket,
                                                        const std::atomic<bool>* stop = nullptr);
    // The request dictionaries of the client.
    static std::unique_ptr<ApplePropertyList> listenRequest();
    static std::unique_ptr<ApplePropertyList> connectRequest(int deviceId, Poco::UInt16 port);
    // True for a "Result" reply whose "Number" is 0.
    static bool isSuccess(const ApplePropertyList* reply);

    static void setSocketPath(const std::string& path);
    static std::string socketPath();

private:
    enum class Pass { Empty, Found, End };
    // One pass: End when usbmuxd cannot be reached or refuses Listen.
    Pass pass();

    std::mutex _socketMutex;
    Poco::Net::StreamSocket* _socket = nullptr;
};

} // namespace VellTransfer
