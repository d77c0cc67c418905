#include "platform/SharedListener.h"

#include <Poco/Exception.h>

#include <cerrno>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace QeraPlatform {

namespace {
// The pause before an accept that failed for want of resources is tried
// again: long enough not to spin, short against a client's patience.
const int RETRY_PAUSE_MS = 50;
} // namespace

SharedListener::SharedListener(const CloseOnExecServerSocket& socket) : _socket(socket) {
    _socket.setBlocking(false);
    // A connection is handed over once its first bytes have come, so the
    // thread that takes it reads its request at once instead of sleeping
    // a second time for it. One that sends nothing is handed over after
    // this many seconds all the same.
    const int deferSeconds = 1;
    (void)::setsockopt(_socket.impl()->sockfd(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof(deferSeconds));
    _wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_wake < 0) {
        throw Poco::SystemException("cannot create the listener's wake-up", errno);
    }
}

SharedListener::~SharedListener() { ::close(_wake); }

void SharedListener::close() {
    _closed.store(true);
    // Never read: it stays readable, so every wait, present or to come,
    // ends.
    const eventfd_t one = 1;
    (void)::write(_wake, &one, sizeof(one));
}

int SharedListener::waitingConnections() const {
    // For a listening socket the kernel reports its accept queue here.
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (::getsockopt(_socket.impl()->sockfd(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
        return 0;
    }
    return static_cast<int>(info.tcpi_unacked);
}

SharedListener::Waiter::Waiter(SharedListener& listener) : _listener(listener) {
    // One poller per thread: the exclusive wake-up picks among pollers,
    // not among the threads of one.
    _poller = ::epoll_create1(EPOLL_CLOEXEC);
    if (_poller < 0) {
        throw Poco::SystemException("cannot create a listener's wait", errno);
    }
    epoll_event socketEvent{};
    socketEvent.events = EPOLLIN | EPOLLEXCLUSIVE;
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;
    if (::epoll_ctl(_poller, EPOLL_CTL_ADD, _listener._socket.impl()->sockfd(), &socketEvent) != 0 ||
        ::epoll_ctl(_poller, EPOLL_CTL_ADD, _listener._wake, &wakeEvent) != 0) {
        const int error = errno;
        ::close(_poller);
        throw Poco::SystemException("cannot create a listener's wait", error);
    }
}

SharedListener::Waiter::~Waiter() { ::close(_poller); }

bool SharedListener::Waiter::accept(Poco::Net::StreamSocket& connection) {
    while (!_listener.isClosed()) {
        // A connection that came while this thread was busy is already
        // ready here (the kernel marks every busy thread's poller when no
        // thread waits), so the wait returns at once for it.
        epoll_event events[2];
        // EINTR and a spurious wake-up (another thread took the connection)
        // alike go round again.
        if (::epoll_wait(_poller, events, 2, -1) <= 0 || _listener.isClosed()) {
            continue;
        }
        try {
            if (_listener._socket.acceptWaiting(connection)) {
                return true;
            }
        } catch (const Poco::Exception&) {
            pollfd wake{};
            wake.fd = _listener._wake;
            wake.events = POLLIN;
            (void)::poll(&wake, 1, RETRY_PAUSE_MS);
        }
    }
    return false;
}

} // namespace QeraPlatform
