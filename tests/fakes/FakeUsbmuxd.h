// The usbmuxd service on a Unix-domain socket in a folder of the test's:
// it answers "Listen" (a Result, then an "Attached" packet per device),
// "ListDevices" (the "DeviceList" the client library asks for), "ReadBUID",
// and "Connect", after which it splices the connection's bytes to the TCP
// port on 127.0.0.1 that the device's port maps to. Property lists are
// read with a parser of the fake's own. Every request packet is kept.
#pragma once

#include <Poco/Types.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QeraTest {

class FakeUsbmuxd {
public:
    struct Device {
        int id = 1;
        std::string serial = "00008030-0011223344556677";
        std::map<Poco::UInt16, Poco::UInt16> ports; // device port -> loopback port
    };
    struct Switches {
        int listenResult = 0;         // "Number" of the reply to Listen
        bool listenAnswerless = false; // reply to Listen without "Number"
        bool attachedAfterListen = true;
        unsigned afterListenType = 8;  // message type of the packet after the reply
        Poco::UInt32 afterListenLength = 0; // total length written in it (0: the true one)
    };
    struct Packet {
        Poco::UInt32 version = 0, type = 0, tag = 0;
        std::string text;
        std::string messageType;
    };

    explicit FakeUsbmuxd(const std::string& folder);
    ~FakeUsbmuxd();
    FakeUsbmuxd(const FakeUsbmuxd&) = delete;
    FakeUsbmuxd& operator=(const FakeUsbmuxd&) = delete;

    const std::string& socketPath() const { return _path; }
    void addDevice(const Device& device);
    void setSwitches(const Switches& switches);

    std::vector<Packet> packets() const;
    // Waits until a Listen has been answered and the fake waits for nothing more on it.
    void waitForListens(int count) const;
    int connections() const;

private:
    void acceptLoop();
    void serve(int fd);
    void splice(int client, Poco::UInt16 port);
    void reply(int fd, Poco::UInt32 tag, const std::string& dict, unsigned type = 8, Poco::UInt32 length = 0);

    std::string _path;
    int _listener = -1;
    std::thread _acceptor;
    std::atomic<bool> _stopping{false};

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<Device> _devices;
    Switches _switches;
    std::vector<Packet> _packets;
    std::vector<int> _fds;
    std::vector<std::thread> _workers;
    int _listens = 0;
    int _connections = 0;
};

} // namespace QeraTest
