/*
 * Plays the usbmuxd daemon on a Unix socket, so that tests can talk to made-up devices. One thread
 * accepts connections and gives each its own worker, which reads length-prefixed plist packets,
 * records them and answers by message type. A successful Connect ends the packet exchange and
 * turns the connection into a byte relay to a port on the loopback interface. Descriptors stay in
 * a shared list until destruction: workers only shut them down, and the destructor closes them
 * once every thread has been joined.
 */
#include "fakes/FakeUsbmuxd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace QeraTest {

namespace {

// A stream socket may deliver fewer bytes than asked for, so this loops until n bytes are in. End
// of stream and errors both give false, and a length of 0 succeeds without touching the socket.
bool readAll(int fd, void* into, std::size_t n) {
    auto* p = static_cast<char*>(into);
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool writeAll(int fd, const void* from, std::size_t n) {
    const auto* p = static_cast<const char*>(from);
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole test process.
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// The text of the element after <key>name</key>, or "".
std::string valueOf(const std::string& text, const std::string& key) {
    const std::string tag = "<key>" + key + "</key>";
    std::size_t at = text.find(tag);
    if (at == std::string::npos)
        return "";
    // Steps over the value's opening tag whatever its type, so
    // "<key>DeviceID</key><integer>7</integer>" gives "7" just as a string element would. This is
    // a plain text search: the first matching key counts at any depth, and entities are not
    // decoded.
    at = text.find('<', at + tag.size());
    const std::size_t open = text.find('>', at);
    const std::size_t close = text.find('<', open);
    if (at == std::string::npos || open == std::string::npos || close == std::string::npos)
        return "";
    return text.substr(open + 1, close - open - 1);
}

// The argument goes in unescaped and without a dict element of its own, so callers pass finished
// key and value elements.
std::string plist(const std::string& dict) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" + dict + "</dict>\n</plist>\n";
}

// Returns bare elements, since both users, the Attached message and the device list, wrap them in
// their own Properties dict.
std::string properties(const FakeUsbmuxd::Device& device) {
    return "<key>ConnectionType</key><string>USB</string>"
           "<key>DeviceID</key><integer>" + std::to_string(device.id) + "</integer>"
           "<key>LocationID</key><integer>" + std::to_string(0x1000 + device.id) + "</integer>"
           "<key>ProductID</key><integer>4776</integer>"
           "<key>SerialNumber</key><string>" + device.serial + "</string>";
}

} // namespace

FakeUsbmuxd::FakeUsbmuxd(const std::string& folder) : _path(folder + "/usbmuxd") {
    _listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address holds the path in a fixed array. Requiring the path to be shorter than it leaves
    // room for the terminating zero that the copy below includes; a socket file left at the path
    // is then removed, because bind fails on an existing one.
    if (_path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + _path);
    std::memcpy(address.sun_path, _path.c_str(), _path.size() + 1);
    ::unlink(_path.c_str());
    if (::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_listener, 16) != 0)
        throw std::runtime_error("cannot listen on " + _path);
    // Started last, when the socket is already listening, so a client can connect as soon as the
    // constructor returns.
    _acceptor = std::thread([this] { acceptLoop(); });
}

FakeUsbmuxd::~FakeUsbmuxd() {
    // Set before the listener is shut down: the shutdown wakes the blocked accept, and the loop
    // must then see the flag instead of trying again.
    _stopping = true;
    ::shutdown(_listener, SHUT_RDWR);
    // With the acceptor gone, no further connections or workers can be added while the rest is
    // taken down.
    _acceptor.join();
    ::close(_listener);
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Wakes workers blocked in recv or poll. The descriptors are not closed yet, as a number
        // still in use by a worker could otherwise be given to another socket.
        for (int fd : _fds)
            ::shutdown(fd, SHUT_RDWR);
        // The threads are moved out so that they can be joined without the lock, which each worker
        // needs once more before it ends; joining under it would deadlock.
        workers.swap(_workers);
    }
    for (auto& worker : workers)
        worker.join();
    for (int fd : _fds)
        ::close(fd);
    ::unlink(_path.c_str());
}

void FakeUsbmuxd::addDevice(const Device& device) {
    std::lock_guard<std::mutex> lock(_mutex);
    _devices.push_back(device);
}

void FakeUsbmuxd::setSwitches(const Switches& switches) {
    std::lock_guard<std::mutex> lock(_mutex);
    _switches = switches;
}

std::vector<FakeUsbmuxd::Packet> FakeUsbmuxd::packets() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _packets;
}

// The count is a running total since construction, and refused Listen requests are part of it.
// There is no timeout, so the call blocks until that many have been answered.
void FakeUsbmuxd::waitForListens(int count) const {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [&] { return _listens >= count; });
}

int FakeUsbmuxd::connections() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _connections;
}

void FakeUsbmuxd::acceptLoop() {
    while (!_stopping) {
        const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (_stopping)
                return;
            continue;
        }
        // Held while the descriptor is listed and its worker started, so the destructor and the
        // new thread find both in place.
        std::lock_guard<std::mutex> lock(_mutex);
        ++_connections;
        _fds.push_back(fd);
        _workers.emplace_back([this, fd] { serve(fd); });
    }
}

void FakeUsbmuxd::reply(int fd, Poco::UInt32 tag, const std::string& dict, unsigned type, Poco::UInt32 length) {
    const std::string text = plist(dict);
    // The header is four 32-bit words in the host's byte order, the first being the length
    // including these 16 bytes. A non-zero length argument replaces only that number, and the text
    // is still sent whole, which lets a test announce a wrong size.
    Poco::UInt32 header[4] = {length ? length : static_cast<Poco::UInt32>(16 + text.size()), 1, type, tag};
    writeAll(fd, header, sizeof header);
    writeAll(fd, text.data(), text.size());
}

void FakeUsbmuxd::serve(int fd) {
    while (!_stopping) {
        Poco::UInt32 header[4];
        // The lower bound keeps the subtraction of the header size from wrapping around, and the
        // upper one limits the allocation to about 1 MiB. Outside them the connection ends without
        // an answer.
        if (!readAll(fd, header, sizeof header) || header[0] < 16 || header[0] > (1u << 20))
            break;
        Packet packet{header[1], header[2], header[3], std::string(header[0] - 16, '\0'), ""};
        if (!readAll(fd, &packet.text[0], packet.text.size()))
            break;
        packet.messageType = valueOf(packet.text, "MessageType");
        // Copies taken under the lock let the answers be written without holding it; a later
        // change to switches or devices affects the next packet. The packet is recorded before it
        // is answered, so a client that has its reply will find it in packets().
        Switches switches;
        std::vector<Device> devices;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _packets.push_back(packet);
            switches = _switches;
            devices = _devices;
        }
        const Poco::UInt32 tag = packet.tag;
        if (packet.messageType == "Listen") {
            reply(fd, tag, switches.listenAnswerless
                               ? "<key>MessageType</key><string>Result</string>"
                               : "<key>MessageType</key><string>Result</string><key>Number</key><integer>" +
                                     std::to_string(switches.listenResult) + "</integer>");
            // Attached messages follow only a Listen that was answered with result 0. They carry
            // tag 0 because they answer no request, and the switches can give them another type or
            // length.
            if (switches.listenResult == 0 && !switches.listenAnswerless && switches.attachedAfterListen) {
                for (const Device& device : devices)
                    reply(fd, 0,
                          "<key>DeviceID</key><integer>" + std::to_string(device.id) +
                              "</integer><key>MessageType</key><string>Attached</string><key>Properties</key><dict>" +
                              properties(device) + "</dict>",
                          switches.afterListenType, switches.afterListenLength);
            }
            std::lock_guard<std::mutex> lock(_mutex);
            // Counted after the result and the Attached messages were written, so a test returning
            // from waitForListens() knows that the fake has finished sending them.
            ++_listens;
            _changed.notify_all();
        } else if (packet.messageType == "ListDevices") {
            std::string list;
            for (const Device& device : devices)
                list += "<dict><key>DeviceID</key><integer>" + std::to_string(device.id) +
                        "</integer><key>MessageType</key><string>Attached</string><key>Properties</key><dict>" +
                        properties(device) + "</dict></dict>";
            reply(fd, tag, "<key>DeviceList</key><array>" + list + "</array>");
        } else if (packet.messageType == "ReadBUID") {
            reply(fd, tag, "<key>BUID</key><string>00000000-0000-0000-0000-000000000000</string>");
        } else if (packet.messageType == "Connect") {
            const int id = std::atoi(valueOf(packet.text, "DeviceID").c_str());
            const auto wirePort = static_cast<Poco::UInt16>(std::atoi(valueOf(packet.text, "PortNumber").c_str()));
            // PortNumber holds the port in network byte order read as a plain integer. On a
            // little-endian machine port 80 arrives as 20480 (0x5000) and is swapped back to
            // 0x0050.
            const Poco::UInt16 port = ntohs(wirePort);
            Poco::UInt16 target = 0;
            for (const Device& device : devices)
                if (device.id == id && device.ports.count(port))
                    target = device.ports.at(port);
            // Zero means that no device with this id offers the port. The client gets a refusal
            // and the connection stays open for further requests.
            if (target == 0) {
                // usbmuxd's "connection refused".
                reply(fd, tag, "<key>MessageType</key><string>Result</string><key>Number</key><integer>3</integer>");
                continue;
            }
            reply(fd, tag, "<key>MessageType</key><string>Result</string><key>Number</key><integer>0</integer>");
            // From here on the stream carries raw device traffic instead of packets, so the loop
            // must not go on reading headers after the relay returns.
            splice(fd, target);
            break;
        } else {
            reply(fd, tag, "<key>MessageType</key><string>Result</string><key>Number</key><integer>1</integer>");
        }
    }
    std::lock_guard<std::mutex> lock(_mutex);
    ::shutdown(fd, SHUT_RDWR);
}

void FakeUsbmuxd::splice(int client, Poco::UInt16 port) {
    const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The client has already been told that the connection succeeded, so a failure here reaches it
    // only as the end of the stream.
    if (::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(peer);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Listing the peer lets the destructor shut it down as well, which is needed because the
        // poll below waits without a timeout.
        _fds.push_back(peer);
    }
    pollfd fds[2] = {{client, POLLIN, 0}, {peer, POLLIN, 0}};
    bool open[2] = {true, true};
    std::vector<char> buffer(1 << 18);
    while ((open[0] || open[1]) && !_stopping) {
        fds[0].events = open[0] ? POLLIN : 0;
        fds[1].events = open[1] ? POLLIN : 0;
        if (::poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // Hang-up and error are handled like input, since the recv that follows then reports
            // the end of the stream.
            if (!open[i] || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
            const int other = fds[1 - i].fd;
            // The end of one side is passed on as a half-close. If the client stops sending, the
            // device side sees the end of its input but can still send its answer back.
            if (n <= 0 || !writeAll(other, buffer.data(), static_cast<std::size_t>(n))) {
                open[i] = false;
                ::shutdown(other, SHUT_WR);
            }
        }
        if (!open[0] && !open[1])
            break;
        // Once the device side has ended, nothing more comes back.
        if (!open[1])
            break;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    ::shutdown(peer, SHUT_RDWR);
}

} // namespace QeraTest
