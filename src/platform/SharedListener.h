// A listening socket shared by several threads, each of which takes a
// connection and serves it itself: no thread accepts on behalf of another,
// so a request costs one wake-up, not two. A connection that arrives wakes
// one waiting thread only (the kernel's exclusive wake-up); one that
// arrives while every thread is busy stays in the socket's listen backlog
// until a thread is free. close ends every wait at once.
//
// The accepted connections are close-on-exec, as the socket's own, and so
// are the descriptors the waits use.
#pragma once

#include "platform/CloseOnExecServerSocket.h"

#include <Poco/Net/StreamSocket.h>

#include <atomic>

namespace QeraPlatform {

class SharedListener {
public:
    // Sets the socket (bound and listening) non-blocking; it stays so.
    explicit SharedListener(const CloseOnExecServerSocket& socket);
    ~SharedListener();

    SharedListener(const SharedListener&) = delete;
    SharedListener& operator=(const SharedListener&) = delete;

    // One thread's waits; made and used on that thread, while the listener
    // lives.
    class Waiter {
    public:
        explicit Waiter(SharedListener& listener);
        ~Waiter();

        Waiter(const Waiter&) = delete;
        Waiter& operator=(const Waiter&) = delete;

        // Waits until this thread has taken a connection (true) or the
        // listener is closed (false). A client gone before it was taken
        // is passed over; a failure of the accept (no descriptor left) is
        // retried after a pause, which a close cuts short.
        bool accept(Poco::Net::StreamSocket& connection);

    private:
        SharedListener& _listener;
        int _poller;
    };

    // Ends every wait, for good; from any thread.
    void close();
    bool isClosed() const { return _closed.load(); }

    // Connections the kernel holds for the socket, waiting to be taken.
    int waitingConnections() const;

private:
    CloseOnExecServerSocket _socket;
    int _wake;
    std::atomic<bool> _closed{false};
};

} // namespace QeraPlatform
