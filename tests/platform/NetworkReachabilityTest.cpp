#include "platform/NetworkReachability.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/rtnetlink.h>

#include <string>
#include <vector>

using namespace QeraPlatform;

namespace {

// These indexes only tie routes to links inside the hand-made tables and have nothing to do with
// the machine's own interfaces.
const int LO = 1;
const int ETH = 2;
const int WLAN = 3;

// up and running are set apart because a link can be enabled and still have no carrier, and such a
// link must not count.
NetworkLink link(int index, bool up, bool running, bool loopback = false) {
    NetworkLink l;
    l.index = index;
    l.up = up;
    l.running = running;
    l.loopback = loopback;
    return l;
}

// The interface list may be empty, as for a blackhole, or hold several entries, as for a multipath
// route.
NetworkRoute route(const std::string& cidr, std::vector<int> interfaces, unsigned type = RTN_UNICAST,
                   unsigned table = RT_TABLE_MAIN) {
    NetworkRoute r;
    std::string address = cidr.substr(0, cidr.find('/'));
    NetworkHostAddress parsed;
    // A mistyped address is reported with its text, but the helper still returns a route, so the
    // remaining cases are built and run.
    EXPECT_TRUE(parseHostAddress(address, parsed)) << cidr;
    r.family = parsed.family;
    r.destination = parsed.bytes;
    r.prefixLength = static_cast<unsigned>(std::stoul(cidr.substr(cidr.find('/') + 1)));
    r.type = type;
    r.table = table;
    r.interfaces = std::move(interfaces);
    return r;
}

NetworkHostAddress host(const std::string& text) {
    NetworkHostAddress address;
    EXPECT_TRUE(parseHostAddress(text, address)) << text;
    return address;
}

} // namespace

TEST(NetworkReachabilityTest, DecidesFromRoutesAndLinks) {
    // Loopback and ETH are live, while WLAN is up without running. No link has index 9, which one
    // case uses as an unknown interface.
    const std::vector<NetworkLink> links = {link(LO, true, true, true), link(ETH, true, true), link(WLAN, true, false)};
    struct Case {
        const char* what;
        std::vector<NetworkRoute> routes;
        std::vector<NetworkHostAddress> hosts;
        bool reachable;
    };
    // Rows without hosts are decided by a default route alone. The /25 rows turn on one bit: 200
    // has the top bit of 128 set and is covered, 100 lacks it and isn't. Among covering routes the
    // longest prefix decides, even if it is a blackhole and a shorter one is usable. The two /1
    // routes cover all of IPv4 without being a default route, so the IPv6 host can't be let
    // through by one.
    const std::vector<Case> cases = {
        {"no routes at all", {}, {host("198.51.100.7")}, false},
        {"IPv4 default route on a running link", {route("0.0.0.0/0", {ETH})}, {}, true},
        {"IPv6 default route on a running link", {route("::/0", {ETH})}, {}, true},
        {"default route on a link without carrier", {route("0.0.0.0/0", {WLAN})}, {}, false},
        {"default route on an unknown link", {route("0.0.0.0/0", {9})}, {}, false},
        {"default route through loopback only", {route("0.0.0.0/0", {LO})}, {}, false},
        {"blackhole default route", {route("0.0.0.0/0", {}, RTN_BLACKHOLE)}, {}, false},
        {"unreachable default route", {route("0.0.0.0/0", {ETH}, RTN_UNREACHABLE)}, {}, false},
        {"multipath default with one live hop", {route("0.0.0.0/0", {WLAN, ETH})}, {}, true},
        {"default route in another table", {route("0.0.0.0/0", {ETH}, RTN_UNICAST, 100)}, {}, true},
        {"network route covering the host", {route("198.51.100.0/24", {ETH})}, {host("198.51.100.7")}, true},
        {"network route not covering the host", {route("198.51.100.0/24", {ETH})}, {host("198.51.101.7")}, false},
        {"prefix with a partial byte covers", {route("198.51.100.128/25", {ETH})}, {host("198.51.100.200")}, true},
        {"prefix with a partial byte excludes", {route("198.51.100.128/25", {ETH})}, {host("198.51.100.100")}, false},
        {"route to the host's network without carrier", {route("198.51.100.0/24", {WLAN})}, {host("198.51.100.7")},
         false},
        {"more specific blackhole wins", {route("198.51.0.0/16", {ETH}), route("198.51.100.0/24", {}, RTN_BLACKHOLE)},
         {host("198.51.100.7")}, false},
        {"more specific usable route wins",
         {route("198.51.0.0/16", {}, RTN_UNREACHABLE), route("198.51.100.0/24", {ETH})},
         {host("198.51.100.7")}, true},
        {"local address of a live loopback", {route("127.0.0.0/8", {LO}, RTN_LOCAL, RT_TABLE_LOCAL)},
         {host("127.0.0.1")}, true},
        {"IPv4 route does not cover an IPv6 host", {route("0.0.0.0/1", {ETH}), route("128.0.0.0/1", {ETH})},
         {host("2001:db8::1")}, false},
        {"IPv6 host route", {route("2001:db8::/32", {ETH})}, {host("[2001:db8::1]")}, true},
        {"second host address reachable", {route("203.0.113.0/24", {ETH})},
         {host("198.51.100.7"), host("203.0.113.9")}, true},
    };
    for (const auto& c : cases) {
        RoutingState state;
        state.links = links;
        state.routes = c.routes;
        unsigned flags = reachabilityFlags(state, c.hosts);
        // The whole value is compared, so any additional flag on a reachable host, or any flag at
        // all on an unreachable one, fails the case.
        EXPECT_EQ(c.reachable ? unsigned(ReachabilityReachable) : 0u, flags) << c.what;
        EXPECT_EQ(0u, flags & (ReachabilityTransientConnection | ReachabilityConnectionRequired)) << c.what;
    }
}

TEST(NetworkReachabilityTest, LinkStateDecides) {
    RoutingState state;
    state.routes = {route("0.0.0.0/0", {ETH})};
    for (bool up : {false, true}) {
        for (bool running : {false, true}) {
            // The link is replaced in each round while the route stays, so of the four
            // combinations only up and running together may give a flag.
            state.links = {link(ETH, up, running)};
            EXPECT_EQ(up && running, reachabilityFlags(state, {}) != 0) << "up " << up << " running " << running;
        }
    }
}

TEST(NetworkReachabilityTest, ParsesOnlyNumericAddresses) {
    NetworkHostAddress address;
    EXPECT_TRUE(parseHostAddress("192.0.2.1", address));
    EXPECT_EQ(AF_INET, address.family);
    // The bytes are in network order: 192 comes first and the final 1 is in bytes[3]. For ::1 the
    // only set byte is the last of sixteen.
    EXPECT_EQ(192, address.bytes[0]);
    EXPECT_EQ(1, address.bytes[3]);
    EXPECT_TRUE(parseHostAddress("[::1]", address));
    EXPECT_EQ(AF_INET6, address.family);
    EXPECT_EQ(1, address.bytes[15]);
    // A host name is refused and not looked up. The others are a short form with three parts, a
    // part above 255, a bracket left open and a letter that is no hex digit.
    for (const char* text : {"", "www.example.org", "192.0.2", "192.0.2.256", "[::1", "::g"})
        EXPECT_FALSE(parseHostAddress(text, address)) << text;
}

// The kernel's tables, read through netlink, agree with what ip(8) shows.
TEST(NetworkReachabilityTest, ReadsTheKernelTables) {
    // Without ip(8) the test fails instead of being skipped, so a missing tool can't pass for
    // agreement.
    if (!QeraTest::haveProgram("ip"))
        FAIL() << "ip(8) is missing (package iproute2, installed by scripts/setup)";
    RoutingState state;
    ASSERT_TRUE(readRoutingState(state));
    bool loopbackSeen = false;
    for (const auto& l : state.links)
        loopbackSeen = loopbackSeen || l.loopback;
    EXPECT_TRUE(loopbackSeen);

    // -o puts each link on one line, so the line count is the number of links.
    QeraTest::CommandResult links = QeraTest::runShell("ip -o link show | wc -l");
    ASSERT_EQ(0, links.exitCode);
    EXPECT_EQ(std::stoul(links.output), state.links.size());

    // "table all" is needed because the state isn't limited to the main table. The filter in the
    // loop below mirrors this query: IPv4, prefix length 0, unicast.
    QeraTest::CommandResult defaults = QeraTest::runShell("ip -4 route show table all default type unicast | wc -l");
    ASSERT_EQ(0, defaults.exitCode);
    std::size_t ours = 0;
    for (const auto& r : state.routes)
        ours += r.family == AF_INET && r.prefixLength == 0 && r.type == RTN_UNICAST;
    EXPECT_EQ(std::stoul(defaults.output), ours);

    NetworkReachability reachability("127.0.0.1");
    unsigned flags = 0;
    ASSERT_TRUE(reachability.getFlags(flags));
    // Loopback is up on a normal machine, so the local address is reachable
    // whether or not there is a default route.
    EXPECT_EQ(unsigned(ReachabilityReachable), flags);
}

TEST(NetworkReachabilityTest, SchedulingReportsTheCurrentFlagsOnce) {
    NetworkReachability reachability("127.0.0.1");
    std::vector<unsigned> reports;
    // The callback writes to reports, which is destroyed before reachability, so the test
    // unschedules before it ends.
    reachability.setCallback([&](unsigned flags) { reports.push_back(flags); });
    ASSERT_TRUE(reachability.schedule());
    // Scheduling again while already scheduled succeeds but must not report a second time. The
    // second unschedule below must likewise do no harm.
    ASSERT_TRUE(reachability.schedule());
    reachability.unschedule();
    reachability.unschedule();
    // Counted only after unscheduling. The assertion also guards the access to reports[0].
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(unsigned(ReachabilityReachable), reports[0]);
}
