// A TCP relay on loopback in front of a peer (a proxy or a server) that
// hands every byte on both ways, except the end of a connection that the
// peer closes: that end it holds back until the client sends its next bytes,
// and then it closes the client's connection without passing them on. The
// client so sends its next request on a connection that still looks open and
// gets no byte of an answer: the peer's close and the request crossed on the
// wire, which on a real network no check before sending can rule out.
// closePeerSides() makes the relay itself close the peer's side of the
// connections open at the call, for a peer (a tunnel) that would otherwise
// close only after an idle time.
#pragma once

#include "support/TestSupport.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QeraTest {

class CrossingCloseRelay {
public:
    explicit CrossingCloseRelay(Poco::UInt16 peerPort)
        : _peerPort(peerPort), _socket(Poco::Net::SocketAddress("127.0.0.1", 0)) {
        _acceptor = std::thread([this] { acceptLoop(); });
    }
    ~CrossingCloseRelay() {
        _stop = true;
        _acceptor.join();
        for (std::thread& relay : _relays)
            relay.join();
    }
    CrossingCloseRelay(const CrossingCloseRelay&) = delete;
    CrossingCloseRelay& operator=(const CrossingCloseRelay&) = delete;

    Poco::UInt16 port() const { return _socket.address().port(); }

    // Waits until the peer has closed `count` connections (their ends held
    // back from the client).
    bool waitForPeerCloses(std::size_t count) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::milliseconds(HANG_GUARD_MS),
                                 [&] { return _peerCloses >= count; });
    }

    // Closes the peer's side of every connection open now, as the peer
    // closing it would; its end is held back from the client the same way.
    void closePeerSides() { ++_closeGeneration; }

    // Client connections accepted so far.
    std::size_t connections() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _connections;
    }

    // Requests that came on a connection the peer had closed and got no
    // answer.
    std::size_t lostRequests() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lost;
    }

private:
    void acceptLoop() {
        while (!_stop) {
            try {
                if (!_socket.poll(Poco::Timespan(0, 50000), Poco::Net::Socket::SELECT_READ))
                    continue;
                Poco::Net::StreamSocket client = _socket.acceptConnection();
                Poco::Net::StreamSocket peer;
                peer.connect(Poco::Net::SocketAddress("127.0.0.1", _peerPort));
                {
                    std::lock_guard<std::mutex> lock(_mutex);
                    ++_connections;
                }
                const unsigned generation = _closeGeneration;
                _relays.emplace_back(
                    [this, client, peer, generation]() mutable { relay(client, peer, generation); });
            } catch (...) {
                // A client that went before it was accepted, or no peer.
            }
        }
    }

    // Sends all of buffer; false when the other side is gone. MSG_NOSIGNAL:
    // a write to a side that reset the connection must not raise SIGPIPE,
    // which would end the whole test program.
    static bool sendAll(int fd, const char* buffer, int size) {
        while (size > 0) {
            const ssize_t sent = ::send(fd, buffer, static_cast<std::size_t>(size), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            buffer += sent;
            size -= static_cast<int>(sent);
        }
        return true;
    }

    void endPeer(bool& peerEnded) {
        peerEnded = true;
        std::lock_guard<std::mutex> lock(_mutex);
        ++_peerCloses;
        _changed.notify_all();
    }

    void relay(Poco::Net::StreamSocket client, Poco::Net::StreamSocket peer, unsigned generation) {
        bool peerEnded = false;
        char buffer[16384];
        while (!_stop) {
            if (!peerEnded && _closeGeneration != generation) {
                peer.close();
                endPeer(peerEnded);
            }
            pollfd fds[2] = {{client.impl()->sockfd(), POLLIN, 0}, {peer.impl()->sockfd(), POLLIN, 0}};
            if (::poll(fds, peerEnded ? 1 : 2, 50) <= 0)
                continue;
            try {
                if (fds[0].revents) {
                    const int n = client.receiveBytes(buffer, sizeof(buffer));
                    if (n <= 0)
                        break; // the client ended the connection
                    if (peerEnded) {
                        std::lock_guard<std::mutex> lock(_mutex);
                        ++_lost;
                        _changed.notify_all();
                        break;
                    }
                    if (!sendAll(peer.impl()->sockfd(), buffer, n))
                        break;
                }
                if (!peerEnded && fds[1].revents) {
                    const int n = peer.receiveBytes(buffer, sizeof(buffer));
                    if (n > 0) {
                        if (!sendAll(client.impl()->sockfd(), buffer, n))
                            break;
                    } else {
                        endPeer(peerEnded);
                    }
                }
            } catch (...) {
                break; // reset by either side
            }
        }
        client.close();
        peer.close();
    }

    const Poco::UInt16 _peerPort;
    Poco::Net::ServerSocket _socket;
    std::atomic<bool> _stop{false};
    std::atomic<unsigned> _closeGeneration{0};
    std::thread _acceptor;
    std::vector<std::thread> _relays;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::size_t _connections = 0;
    std::size_t _peerCloses = 0;
    std::size_t _lost = 0;
};

} // namespace QeraTest
