// A stalled peer on loopback: it accepts TCP connections and never sends a
// byte, holding every connection open until it is released or destroyed.
// A client that waits for its answer waits until its own receive time-out,
// unless something shuts the client's side down; the server sees that as
// the end of the connection's input.
#pragma once

#include "support/TestSupport.h"

#include "net/NetworkSettings.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QeraTest {

class SilentServer {
public:
    SilentServer() : _socket(Poco::Net::SocketAddress("127.0.0.1", 0)) {
        _thread = std::thread([this] { acceptLoop(); });
    }
    ~SilentServer() {
        _stop = true;
        _thread.join();
        release();
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    Poco::UInt16 port() const { return _socket.address().port(); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }

    // Waits until `count` connections were accepted.
    bool waitForConnections(std::size_t count, long timeoutMs = QeraTest::HANG_GUARD_MS) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return _connections.size() >= count; });
    }

    std::size_t connections() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _connections.size();
    }

    // True once the client has ended connection `index` (shut down or
    // closed its side): the server reads the end of its input.
    bool clientEnded(std::size_t index, long timeoutMs = QeraTest::HANG_GUARD_MS) {
        Poco::Net::StreamSocket connection;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (index >= _connections.size())
                return false;
            connection = _connections[index];
        }
        try {
            if (!connection.poll(Poco::Timespan(0, timeoutMs * 1000), Poco::Net::Socket::SELECT_READ))
                return false;
            char byte;
            // The request's bytes come first; the end follows them.
            for (;;) {
                const int n = connection.receiveBytes(&byte, 1);
                if (n <= 0)
                    return true;
                if (!connection.poll(Poco::Timespan(0, timeoutMs * 1000), Poco::Net::Socket::SELECT_READ))
                    return false;
            }
        } catch (...) {
            return true; // reset by the client
        }
    }

    // Closes every connection held: a waiting client then reads the end.
    void release() {
        std::lock_guard<std::mutex> lock(_mutex);
        for (Poco::Net::StreamSocket& connection : _connections) {
            try {
                connection.shutdown();
            } catch (...) {
                // Already ended by the client.
            }
        }
        _released = true;
    }

    bool released() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _released;
    }

private:
    void acceptLoop() {
        while (!_stop) {
            try {
                if (!_socket.poll(Poco::Timespan(0, 50000), Poco::Net::Socket::SELECT_READ))
                    continue;
                Poco::Net::StreamSocket connection = _socket.acceptConnection();
                std::lock_guard<std::mutex> lock(_mutex);
                _connections.push_back(connection);
                _changed.notify_all();
            } catch (...) {
                // A connection that went before it was accepted.
            }
        }
    }

    Poco::Net::ServerSocket _socket;
    std::atomic<bool> _stop{false};
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Poco::Net::StreamSocket> _connections;
    bool _released = false;
};

// The engine's time-outs set far beyond any test's life for a scope: a
// network call that returns meanwhile was made to return, it did not time
// out.
class FarTimeouts {
public:
    FarTimeouts() {
        YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        _connect = settings.connectTimeout;
        _receive = settings.receiveTimeout;
        settings.connectTimeout = Poco::Timespan(24 * 3600, 0);
        settings.receiveTimeout = Poco::Timespan(24 * 3600, 0);
    }
    ~FarTimeouts() {
        YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.connectTimeout = _connect;
        settings.receiveTimeout = _receive;
    }
    FarTimeouts(const FarTimeouts&) = delete;
    FarTimeouts& operator=(const FarTimeouts&) = delete;

private:
    Poco::Timespan _connect;
    Poco::Timespan _receive;
};

} // namespace QeraTest
