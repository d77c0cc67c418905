/*
 * Looks for an attached device by polling usbmuxd on the enumerator's thread. run() repeats pass()
 * until a pass reports a device, usbmuxd is out of reach or refuses Listen, or a stop is
 * requested. Each pass opens its own connection and sends Listen anew. The static packet functions
 * keep no state of their own, and DeviceItunes uses them too for its Connect request. stop()
 * arrives on another thread and meets pass() only through _socket and the stop flag, both handled
 * under _socketMutex.
 */
#include "devicetransfer/DeviceEnumeratorItunes.h"

#include "devicetransfer/ApplePropertyList.h"
#include "devicetransfer/DeviceItunes.h"

#include <Poco/ByteOrder.h>
#include <Poco/Logger.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <cstring>
#include <vector>

namespace VellTransfer {

namespace {

// Guards usbmuxdPath, which enumerator threads read while another thread may set it. socketPath()
// therefore returns a copy and not a reference.
std::mutex pathMutex;
std::string usbmuxdPath = DeviceEnumeratorItunes::DEFAULT_SOCKET_PATH;

// Writes the lowest byte first whatever the host's byte order is: 300 (0x12C) becomes 2C 01 00 00.
void putLE32(unsigned char* at, Poco::UInt32 value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Each byte is widened to an unsigned 32-bit value before its shift; as a plain int, a top byte of
// 0x80 or more would be shifted into the sign bit.
Poco::UInt32 getLE32(const unsigned char* at) {
    return Poco::UInt32(at[0]) | Poco::UInt32(at[1]) << 8 | Poco::UInt32(at[2]) << 16 | Poco::UInt32(at[3]) << 24;
}

// Reads exactly n bytes; false when the connection ends first or the stop
// flag is seen while waiting.
bool readExactly(Poco::Net::StreamSocket& socket, char* into, std::size_t n, const std::atomic<bool>* stop) {
    std::size_t got = 0;
    // One receive may bring only part of the data, so the loop goes on from what has arrived. With
    // n = 0 it succeeds without touching the socket.
    while (got < n) {
        if (stop && stop->load())
            return false;
        int r = 0;
        try {
            r = socket.receiveBytes(into + got, static_cast<int>(n - got));
        } catch (const Poco::TimeoutException&) {
            // With a stop flag the receive timeout is only the occasion to look at the flag again,
            // so the wait itself has no limit. Without one the timeout is the caller's error.
            if (stop)
                continue;
            throw;
        }
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

void addClientKeys(ApplePropertyList& list) {
    list.set("BundleID", std::string("com.apple.SyncServices.AppleMobileDeviceHelper"));
    list.set("ClientVersionString", std::string("usbmuxd-??? built for ???"));
}

} // namespace

// Stops here and not only in the base destructor, because _socketMutex and _socket are gone by the
// time that one runs.
DeviceEnumeratorItunes::~DeviceEnumeratorItunes() { stop(); }

void DeviceEnumeratorItunes::setSocketPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(pathMutex);
    usbmuxdPath = path;
}

std::string DeviceEnumeratorItunes::socketPath() {
    std::lock_guard<std::mutex> lock(pathMutex);
    return usbmuxdPath;
}

// A failed connection becomes a null pointer, which the callers treat as a normal outcome and not
// as an error.
std::unique_ptr<Poco::Net::StreamSocket> DeviceEnumeratorItunes::createSocket() {
    try {
        return std::make_unique<Poco::Net::StreamSocket>(
            Poco::Net::SocketAddress(Poco::Net::SocketAddress::UNIX_LOCAL, socketPath()));
    } catch (const Poco::Exception&) {
        return nullptr;
    }
}

void DeviceEnumeratorItunes::sendPList(Poco::Net::StreamSocket& socket, const ApplePropertyList& list, unsigned tag) {
    const std::string text = list.getContents();
    std::vector<unsigned char> packet(16 + text.size());
    // The length counts the header as well: 100 bytes of XML give a packet of 116.
    putLE32(packet.data(), static_cast<Poco::UInt32>(packet.size()));
    putLE32(packet.data() + 4, PACKET_VERSION);
    putLE32(packet.data() + 8, PACKET_TYPE_PLIST);
    putLE32(packet.data() + 12, tag);
    std::memcpy(packet.data() + 16, text.data(), text.size());
    std::size_t sent = 0;
    // sendBytes() may take only part of the packet; the rest follows from the offset reached.
    while (sent < packet.size()) {
        const int n = socket.sendBytes(packet.data() + sent, static_cast<int>(packet.size() - sent));
        if (n <= 0)
            throw Poco::Net::NetException("Could not send to usbmuxd");
        sent += static_cast<std::size_t>(n);
    }
}

std::unique_ptr<ApplePropertyList> DeviceEnumeratorItunes::readPList(Poco::Net::StreamSocket& socket,
                                                                     const std::atomic<bool>* stop) {
    unsigned char header[16];
    if (!readExactly(socket, reinterpret_cast<char*>(header), sizeof header, stop))
        return nullptr;
    const Poco::UInt32 total = getLE32(header);
    if (getLE32(header + 8) != PACKET_TYPE_PLIST)
        return nullptr;
    // A length below the header's own would wrap around; a huge one would
    // allocate without bound.
    if (total < 16 || total > MAX_PACKET_BYTES) {
        Poco::Logger::get("VellTransfer").warning("usbmuxd packet of length " + std::to_string(total) + " refused");
        return nullptr;
    }
    // The range check above keeps this subtraction from wrapping. A total of exactly 16 gives an
    // empty text, and the second read then returns at once.
    std::string text(total - 16, '\0');
    if (!readExactly(socket, &text[0], text.size(), stop))
        return nullptr;
    return std::make_unique<ApplePropertyList>(text);
}

std::unique_ptr<ApplePropertyList> DeviceEnumeratorItunes::listenRequest() {
    auto list = std::make_unique<ApplePropertyList>();
    addClientKeys(*list);
    list->set("MessageType", std::string("Listen"));
    return list;
}

// flipBytes() swaps the two bytes unconditionally: port 80 (0x0050) is sent as 0x5000, that is
// 20480.
std::unique_ptr<ApplePropertyList> DeviceEnumeratorItunes::connectRequest(int deviceId, Poco::UInt16 port) {
    auto list = std::make_unique<ApplePropertyList>();
    addClientKeys(*list);
    list->set("DeviceID", deviceId);
    list->set("MessageType", std::string("Connect"));
    // usbmuxd takes the port in network byte order read as a host number.
    list->set("PortNumber", static_cast<int>(Poco::ByteOrder::flipBytes(port)));
    return list;
}

// Accepts a null reply, so that the result of readPList() can be passed in unchecked. A missing
// "Number" reads as -1 and counts as a refusal.
bool DeviceEnumeratorItunes::isSuccess(const ApplePropertyList* reply) {
    return reply != nullptr && reply->get("MessageType") == "Result" && reply->getInt("Number", -1) == 0;
}

void DeviceEnumeratorItunes::run() {
    while (!stopRequested()) {
        // Stays Empty when pass() throws a network error, so such a pass is repeated after the
        // pause; the other exceptions end the search for good.
        Pass result = Pass::Empty;
        try {
            result = pass();
        } catch (const Poco::Net::NetException& e) {
            Poco::Logger::get("VellTransfer").information("usbmuxd pass ended: " + e.displayText());
        } catch (const Poco::Exception& e) {
            Poco::Logger::get("VellTransfer").warning("usbmuxd search ended: " + e.displayText());
            return;
        } catch (const std::exception&) {
            return;
        }
        if (result != Pass::Empty || stopRequested())
            return;
        // stop() cuts this pause short. The event stays set until a wait consumes it, so a stop
        // that comes just before the wait is not missed.
        waitForWake(PASS_INTERVAL_MS);
    }
}

DeviceEnumeratorItunes::Pass DeviceEnumeratorItunes::pass() {
    std::unique_ptr<Poco::Net::StreamSocket> socket = createSocket();
    if (!socket)
        return Pass::End; // usbmuxd is not there: nothing to search

    // The one-second receive timeout sets how often readExactly() looks at the stop flag.
    socket->setReceiveTimeout(Poco::Timespan(1, 0));
    socket->setSendTimeout(Poco::Timespan(5, 0));
    {
        // Recorded before the first read, and the flag read under the lock
        // that stop() takes, so that a stop cannot slip in between.
        std::lock_guard<std::mutex> lock(_socketMutex);
        if (stopRequested())
            return Pass::End;
        _socket = socket.get();
    }
    // Declared after the socket and so destroyed before it: on every way out, exceptions included,
    // _socket is cleared while the object still exists, and stop() never finds a dangling pointer.
    struct Forget {
        DeviceEnumeratorItunes& self;
        ~Forget() {
            std::lock_guard<std::mutex> lock(self._socketMutex);
            self._socket = nullptr;
        }
    } forget{*this};

    sendPList(*socket, *listenRequest());
    std::unique_ptr<ApplePropertyList> reply = readPList(*socket, &stopFlag());
    if (!isSuccess(reply.get()))
        return Pass::End;
    // Waits here until usbmuxd sends something, the connection ends or a stop is requested, so
    // with nothing attached the thread rests in this read and not in the pause of run().
    std::unique_ptr<ApplePropertyList> message = readPList(*socket, &stopFlag());
    bool found = false;
    if (message && message->get("MessageType") == "Attached") {
        if (std::unique_ptr<ApplePropertyDictionary> properties = message->getDict("Properties")) {
            Poco::SharedPtr<Device> device = new DeviceItunes(properties->getInt("DeviceID", 0));
            // A device whose information could not be read leaves found false; the pass then
            // counts as Empty and the next one tries again on a new connection.
            if (DeviceEnumeratorTarget* to = target())
                found = to->reportNewDevice(device);
        }
    }
    socket->shutdown();
    socket->close();
    return found ? Pass::Found : Pass::Empty;
}

void DeviceEnumeratorItunes::stop() {
    {
        std::lock_guard<std::mutex> lock(_socketMutex);
        // Done inside the lock: pass() either sees the flag and never publishes its socket, or has
        // already published it and gets it shut down below.
        DeviceEnumerator::stop();
        if (_socket != nullptr) {
            // close() alone does not wake a thread blocked in recv() on Linux.
            try {
                // A connection that is already gone may make this throw. The exception ends here
                // because the destructor calls stop() too, and one leaving a destructor would end
                // the program.
                _socket->shutdown();
            } catch (const Poco::Exception&) {
            }
        }
    }
}

} // namespace VellTransfer
