// Feeds outside bytes to the usbmuxd packet reader as a peer would send
// them over its socket, packet after packet until the peer's end, and reads
// each property list the way the enumerator and the device do.
#include "devicetransfer/ApplePropertyList.h"
#include "devicetransfer/DeviceEnumeratorItunes.h"

#include <Poco/Exception.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/StreamSocketImpl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Within the socket's buffer, so that the whole input is written before the
// reader starts.
constexpr std::size_t INPUT_LIMIT = 96 * 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > INPUT_LIMIT)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    int buffer = 4 * static_cast<int>(INPUT_LIMIT);
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::send(fds[1], data + written, size - written, MSG_NOSIGNAL);
        if (n <= 0)
            std::abort();
        written += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);

    Poco::Net::StreamSocket socket(new Poco::Net::StreamSocketImpl(fds[0]));
    // Every call reads at least a header, so the loop ends at the peer's end.
    for (;;) {
        std::unique_ptr<VellTransfer::ApplePropertyList> list;
        try {
            list = VellTransfer::DeviceEnumeratorItunes::readPList(socket);
        } catch (const Poco::Exception&) {
            continue; // a malformed property list: the packet was read whole
        }
        if (!list)
            break;
        VellTransfer::DeviceEnumeratorItunes::isSuccess(list.get());
        list->get("MessageType");
        if (std::unique_ptr<VellTransfer::ApplePropertyDictionary> properties = list->getDict("Properties"))
            properties->getInt("DeviceID", 0);
    }
    return 0;
}
