// Reachability of a network host, watched through the kernel's routing
// netlink (route, link and address events). The host counts as reachable
// while the machine has a usable default route, or a usable route that
// covers one of the host's addresses; "usable" means a unicast (or local)
// route whose output interface is up and running. Changes are reported on a
// thread of the watcher's own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QeraPlatform {

// The flags a reachability query reports; only "reachable" is ever set by
// this implementation (no dial-up or on-demand connections here).
enum ReachabilityFlag : unsigned {
    ReachabilityTransientConnection = 1u << 0,
    ReachabilityReachable = 1u << 1,
    ReachabilityConnectionRequired = 1u << 2,
};

struct NetworkLink {
    int index = 0;
    bool up = false;      // administratively up (IFF_UP)
    bool running = false; // carrier present (IFF_RUNNING)
    bool loopback = false;
};

struct NetworkRoute {
    int family = 0;            // AF_INET or AF_INET6
    unsigned type = 0;         // RTN_UNICAST, RTN_LOCAL, RTN_BLACKHOLE, ...
    unsigned table = 0;        // RT_TABLE_MAIN, RT_TABLE_LOCAL, ...
    unsigned prefixLength = 0; // 0: default route
    std::array<std::uint8_t, 16> destination{}; // network byte order
    std::vector<int> interfaces; // output interfaces (several for multipath)
};

struct NetworkHostAddress {
    int family = 0; // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> bytes{};
};

struct RoutingState {
    std::vector<NetworkLink> links;
    std::vector<NetworkRoute> routes;
};

// The decision: the reachability flags for a host with the given addresses
// (possibly none) under a routing state.
unsigned reachabilityFlags(const RoutingState& state, const std::vector<NetworkHostAddress>& hostAddresses);

// Reads the kernel's current links and routes (all tables, IPv4 and IPv6).
// False when netlink cannot be used.
bool readRoutingState(RoutingState& state);

// Parses a numeric IPv4 or IPv6 address; false for anything else.
bool parseHostAddress(const std::string& text, NetworkHostAddress& address);

class NetworkReachability {
public:
    // Called with the new flags on the watcher's thread whenever they change.
    using Callback = std::function<void(unsigned flags)>;

    explicit NetworkReachability(const std::string& host);
    ~NetworkReachability();
    NetworkReachability(const NetworkReachability&) = delete;
    NetworkReachability& operator=(const NetworkReachability&) = delete;

    const std::string& host() const { return _host; }

    // Installs the callback (an empty one removes it). Always succeeds.
    bool setCallback(Callback callback);

    // Opens the event socket, reports the current flags to the callback on
    // the calling thread (when they can be read) and starts the watcher
    // thread; false when the socket cannot be opened or the thread not
    // started. Scheduling twice is harmless.
    bool schedule();

    // Stops and joins the watcher thread. Safe to call when not scheduled.
    void unschedule();

    // The flags as they are now; false when the routing state cannot be read.
    bool getFlags(unsigned& flags) const;

private:
    struct Resolver;

    void run();
    std::vector<NetworkHostAddress> hostAddresses(const RoutingState& state) const;

    std::string _host;
    // Looks the host name up on a thread of its own, so that a silent name
    // server never holds up the watcher, schedule() or unschedule(); shared
    // with that thread, which may outlive this object.
    std::shared_ptr<Resolver> _resolver;
    std::mutex _mutex; // guards _callback
    Callback _callback;
    std::thread _thread;
    int _eventSocket = -1;
    int _wakeFd = -1;
    unsigned _lastFlags = 0;
    bool _haveLastFlags = false;
};

} // namespace QeraPlatform
