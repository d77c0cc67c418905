#include "platform/NetworkReachability.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace QeraPlatform {

namespace {

const NetworkLink* findLink(const RoutingState& state, int index) {
    for (const auto& link : state.links)
        if (link.index == index)
            return &link;
    return nullptr;
}

bool routeUsable(const RoutingState& state, const NetworkRoute& route, bool allowLoopback) {
    if (route.type != RTN_UNICAST && route.type != RTN_LOCAL)
        return false;
    for (int index : route.interfaces) {
        const NetworkLink* link = findLink(state, index);
        if (link && link->up && link->running && (allowLoopback || !link->loopback))
            return true;
    }
    return false;
}

bool prefixCovers(const NetworkRoute& route, const NetworkHostAddress& address) {
    if (route.family != address.family)
        return false;
    unsigned maxBits = address.family == AF_INET ? 32 : 128;
    if (route.prefixLength > maxBits)
        return false;
    unsigned full = route.prefixLength / 8;
    unsigned rest = route.prefixLength % 8;
    if (std::memcmp(route.destination.data(), address.bytes.data(), full) != 0)
        return false;
    if (rest == 0)
        return true;
    std::uint8_t mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
    return (route.destination[full] & mask) == (address.bytes[full] & mask);
}

// One netlink dump request (RTM_GETLINK or RTM_GETROUTE); calls onMessage
// for every answer message. False on any socket error.
template <typename OnMessage>
bool netlinkDump(int fd, std::uint16_t type, std::uint32_t sequence, OnMessage onMessage) {
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = sequence;
    request.body.rtgen_family = AF_UNSPEC;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0)
        return false;

    std::vector<char> buffer(32768);
    for (;;) {
        ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        std::size_t offset = 0;
        const auto size = static_cast<std::size_t>(n);
        while (offset + sizeof(nlmsghdr) <= size) {
            auto* header = reinterpret_cast<nlmsghdr*>(buffer.data() + offset);
            if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > size - offset)
                break;
            offset += NLMSG_ALIGN(header->nlmsg_len);
            if (header->nlmsg_seq != sequence)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            if (header->nlmsg_type == NLMSG_ERROR)
                return false;
            onMessage(header);
        }
    }
}

void parseLink(const nlmsghdr* header, RoutingState& state) {
    if (header->nlmsg_type != RTM_NEWLINK || header->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
        return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
    NetworkLink link;
    link.index = info->ifi_index;
    link.up = (info->ifi_flags & IFF_UP) != 0;
    link.running = (info->ifi_flags & IFF_RUNNING) != 0;
    link.loopback = (info->ifi_flags & IFF_LOOPBACK) != 0;
    state.links.push_back(link);
}

void parseRoute(const nlmsghdr* header, RoutingState& state) {
    if (header->nlmsg_type != RTM_NEWROUTE || header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return;
    const auto* message = static_cast<const rtmsg*>(NLMSG_DATA(header));
    if (message->rtm_family != AF_INET && message->rtm_family != AF_INET6)
        return;
    NetworkRoute route;
    route.family = message->rtm_family;
    route.type = message->rtm_type;
    route.table = message->rtm_table;
    route.prefixLength = message->rtm_dst_len;
    std::size_t addressSize = route.family == AF_INET ? 4 : 16;

    int attributesLength = static_cast<int>(RTM_PAYLOAD(header));
    for (const rtattr* attribute = RTM_RTA(message); RTA_OK(attribute, attributesLength);
         attribute = RTA_NEXT(attribute, attributesLength)) {
        switch (attribute->rta_type) {
        case RTA_DST:
            if (RTA_PAYLOAD(attribute) >= addressSize)
                std::memcpy(route.destination.data(), RTA_DATA(attribute), addressSize);
            break;
        case RTA_OIF:
            if (RTA_PAYLOAD(attribute) >= sizeof(int)) {
                int index;
                std::memcpy(&index, RTA_DATA(attribute), sizeof(int));
                route.interfaces.push_back(index);
            }
            break;
        case RTA_TABLE:
            if (RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
                std::uint32_t table;
                std::memcpy(&table, RTA_DATA(attribute), sizeof(table));
                route.table = table;
            }
            break;
        case RTA_MULTIPATH: {
            auto remaining = static_cast<int>(RTA_PAYLOAD(attribute));
            const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attribute));
            while (remaining >= static_cast<int>(sizeof(rtnexthop)) && hop->rtnh_len >= sizeof(rtnexthop) &&
                   hop->rtnh_len <= remaining) {
                route.interfaces.push_back(hop->rtnh_ifindex);
                remaining -= RTNH_ALIGN(hop->rtnh_len);
                hop = RTNH_NEXT(hop);
            }
            break;
        }
        default:
            break;
        }
    }
    state.routes.push_back(route);
}

int openNetlink(std::uint32_t groups) {
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

unsigned reachabilityFlags(const RoutingState& state, const std::vector<NetworkHostAddress>& hostAddresses) {
    for (const auto& route : state.routes) {
        if (route.prefixLength == 0 && route.type == RTN_UNICAST && routeUsable(state, route, false))
            return ReachabilityReachable;
    }
    // No default route: the most specific route to one of the host's
    // addresses decides (a blackhole or unreachable route wins over a wider
    // usable one, as it does in the kernel's own look-up).
    for (const auto& address : hostAddresses) {
        const NetworkRoute* best = nullptr;
        for (const auto& route : state.routes) {
            if (prefixCovers(route, address) && (!best || route.prefixLength > best->prefixLength))
                best = &route;
        }
        if (best && routeUsable(state, *best, true))
            return ReachabilityReachable;
    }
    return 0;
}

bool readRoutingState(RoutingState& state) {
    state = RoutingState();
    int fd = openNetlink(0);
    if (fd < 0)
        return false;
    bool ok = netlinkDump(fd, RTM_GETLINK, 1, [&](const nlmsghdr* h) { parseLink(h, state); }) &&
              netlinkDump(fd, RTM_GETROUTE, 2, [&](const nlmsghdr* h) { parseRoute(h, state); });
    close(fd);
    return ok;
}

bool parseHostAddress(const std::string& text, NetworkHostAddress& address) {
    address = NetworkHostAddress();
    std::string plain = text;
    if (plain.size() > 2 && plain.front() == '[' && plain.back() == ']')
        plain = plain.substr(1, plain.size() - 2);
    if (inet_pton(AF_INET, plain.c_str(), address.bytes.data()) == 1) {
        address.family = AF_INET;
        return true;
    }
    if (inet_pton(AF_INET6, plain.c_str(), address.bytes.data()) == 1) {
        address.family = AF_INET6;
        return true;
    }
    return false;
}

NetworkReachability::NetworkReachability(const std::string& host)
    : _host(host), _resolver(std::make_shared<Resolver>()) {}

NetworkReachability::~NetworkReachability() { unschedule(); }

bool NetworkReachability::setCallback(Callback callback) {
    std::lock_guard<std::mutex> lock(_mutex);
    _callback = std::move(callback);
    return true;
}

namespace {

std::vector<NetworkHostAddress> lookUpHost(const std::string& host) {
    std::vector<NetworkHostAddress> addresses;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0)
        return addresses;
    for (addrinfo* entry = result; entry; entry = entry->ai_next) {
        NetworkHostAddress address;
        if (entry->ai_family == AF_INET) {
            address.family = AF_INET;
            std::memcpy(address.bytes.data(), &reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
        } else if (entry->ai_family == AF_INET6) {
            address.family = AF_INET6;
            std::memcpy(address.bytes.data(), &reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr, 16);
        } else {
            continue;
        }
        addresses.push_back(address);
    }
    freeaddrinfo(result);
    return addresses;
}

// How long looked-up addresses are used before they are looked up again.
const std::chrono::seconds ADDRESSES_KEPT(60);

} // namespace

struct NetworkReachability::Resolver {
    std::mutex mutex;
    std::vector<NetworkHostAddress> addresses; // the last look-up's result
    bool resolved = false;
    bool pending = false;
    std::chrono::steady_clock::time_point resolvedAt;
    int doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); // signalled after each look-up

    ~Resolver() {
        if (doneFd >= 0)
            close(doneFd);
    }
};

std::vector<NetworkHostAddress> NetworkReachability::hostAddresses(const RoutingState& state) const {
    std::vector<NetworkHostAddress> addresses;
    NetworkHostAddress numeric;
    if (parseHostAddress(_host, numeric)) {
        addresses.push_back(numeric);
        return addresses;
    }
    // A name is looked up only when no default route decides already, so
    // that the usual case needs no name service at all. The look-up runs on
    // its own thread; until it has answered, the last addresses (none at
    // first) decide, and its answer makes the watcher evaluate again.
    if (_host.empty() || reachabilityFlags(state, {}) != 0)
        return addresses;
    std::shared_ptr<Resolver> resolver = _resolver;
    std::lock_guard<std::mutex> lock(resolver->mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!resolver->pending && (!resolver->resolved || now - resolver->resolvedAt > ADDRESSES_KEPT)) {
        resolver->pending = true;
        try {
            std::thread([resolver, host = _host] {
                std::vector<NetworkHostAddress> found = lookUpHost(host);
                std::lock_guard<std::mutex> done(resolver->mutex);
                resolver->addresses = std::move(found);
                resolver->resolved = true;
                resolver->pending = false;
                resolver->resolvedAt = std::chrono::steady_clock::now();
                std::uint64_t one = 1;
                ssize_t written = write(resolver->doneFd, &one, sizeof(one));
                (void)written;
            }).detach();
        } catch (...) {
            resolver->pending = false; // no thread: try again at the next evaluation
        }
    }
    return resolver->addresses;
}

bool NetworkReachability::getFlags(unsigned& flags) const {
    RoutingState state;
    if (!readRoutingState(state))
        return false;
    flags = reachabilityFlags(state, hostAddresses(state));
    return true;
}

bool NetworkReachability::schedule() {
    if (_thread.joinable())
        return true;
    _eventSocket = openNetlink(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                               RTMGRP_IPV6_ROUTE);
    if (_eventSocket < 0)
        return false;
    _wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_wakeFd < 0) {
        close(_eventSocket);
        _eventSocket = -1;
        return false;
    }
    // The state read after the event socket is open is the reference for the
    // first change and is reported here, before the thread can report a
    // newer one; nothing that happens in between is lost.
    unsigned flags = 0;
    _haveLastFlags = getFlags(flags);
    _lastFlags = flags;
    if (_haveLastFlags) {
        Callback callback;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            callback = _callback;
        }
        if (callback)
            callback(flags);
    }
    try {
        _thread = std::thread([this] { run(); });
    } catch (...) {
        close(_eventSocket);
        close(_wakeFd);
        _eventSocket = _wakeFd = -1;
        return false;
    }
    return true;
}

void NetworkReachability::unschedule() {
    if (!_thread.joinable())
        return;
    std::uint64_t one = 1;
    ssize_t written = write(_wakeFd, &one, sizeof(one));
    (void)written;
    _thread.join();
    close(_eventSocket);
    close(_wakeFd);
    _eventSocket = _wakeFd = -1;
}

void NetworkReachability::run() {
    pthread_setname_np(pthread_self(), "Reachability");
    std::vector<char> buffer(32768);
    for (;;) {
        pollfd fds[3] = {{_eventSocket, POLLIN, 0}, {_wakeFd, POLLIN, 0}, {_resolver->doneFd, POLLIN, 0}};
        int ready = poll(fds, 3, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (fds[2].revents & POLLIN) {
            // A look-up of the host answered: evaluate with its addresses.
            std::uint64_t count = 0;
            ssize_t n = read(_resolver->doneFd, &count, sizeof(count));
            (void)n;
        } else if (!(fds[0].revents & (POLLIN | POLLERR))) {
            continue;
        }
        // Drain whatever arrived; a burst of events needs one evaluation. An
        // overrun (ENOBUFS) only means events were lost: evaluate anyway.
        for (;;) {
            ssize_t n = recv(_eventSocket, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (n < 0 && errno != ENOBUFS))
                break;
        }
        unsigned flags = 0;
        if (!getFlags(flags))
            continue;
        if (_haveLastFlags && flags == _lastFlags)
            continue;
        _haveLastFlags = true;
        _lastFlags = flags;
        Callback callback;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            callback = _callback;
        }
        if (callback)
            callback(flags);
    }
}

} // namespace QeraPlatform
