/*
 * Checks how the network settings build user agents, request headers, proxy sessions, entry URLs
 * and the TLS context, and how they report changes between online and offline. Tests of
 * notifications attach a recorder through a Poco delegate, make the change, and compare the
 * recorded list with the expected one. Real route changes need a network that may be altered, so
 * one test starts this same program again inside a network namespace, where two probe tests are
 * registered and run. The parent then reads the outcome from the child's printed output. The last
 * tests feed reachability flags straight to a status monitor, so they need no network change.
 */
#include "net/NetworkSettings.h"
#include "net/NetworkStatusMonitor.h"
#include "platform/NetworkReachability.h"

#include "support/TestSupport.h"

#include <Poco/Delegate.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/SSLException.h>

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

using YEX::NetworkSettings;

namespace {

// Collects networkTypeChanged notifications.
struct TypeRecorder {
    // Guards types, because a notification may arrive on another thread while a test is polling
    // the list.
    std::mutex mutex;
    std::vector<NetworkSettings::NetworkType> types;

    void onChanged(const void*, const NetworkSettings::NetworkType& type) {
        std::lock_guard<std::mutex> lock(mutex);
        types.push_back(type);
    }
    // Returns a copy, so the caller can look through the list without holding the lock while
    // further changes come in.
    std::vector<NetworkSettings::NetworkType> snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        return types;
    }
    // Looks at the latest type only. With online, offline recorded, waiting for offline succeeds
    // and waiting for online goes on until the timeout. A type that was already last before the
    // call therefore satisfies the wait at once.
    bool waitFor(NetworkSettings::NetworkType type, long timeoutMs = QeraTest::HANG_GUARD_MS) {
        return QeraTest::waitUntil([&] {
            auto seen = snapshot();
            return !seen.empty() && seen.back() == type;
        }, timeoutMs);
    }
};

} // namespace

// One settings object runs through the whole table, and each row sets all five inputs again, so a
// value left over from the row before would show up as a mismatch.
TEST(NetworkSettingsTest, BuildsTheUserAgent) {
    struct Case {
        const char* comment;
        const char* extra;
        const char* prefix;
        const char* appId;
        const char* appVersion;
        const char* expected;
    };
    // The prefix comes before "compatible" and the comment after it: X and Y give "(X; compatible;
    // Y; VellContent)". The application part depends on the id alone: "App" without a version
    // still gives "App/", while version "3.0" without an id is dropped. The extra text goes last.
    const Case cases[] = {
        {"", "", "", "", "", "Mozilla/5.0 (compatible; VellContent)"},
        {"Y", "", "X", "", "", "Mozilla/5.0 (X; compatible; Y; VellContent)"},
        {"Linux 6.1; Beta", "", "", "QeraPlayer_Linux", "1.2.0.15",
         "Mozilla/5.0 (compatible; Linux 6.1; Beta; VellContent) QeraPlayer_Linux/1.2.0.15"},
        {"", "", "", "App", "", "Mozilla/5.0 (compatible; VellContent) App/"},
        {"", "", "", "", "3.0", "Mozilla/5.0 (compatible; VellContent)"},
        {"", "Extra/1", "", "App", "2", "Mozilla/5.0 (compatible; VellContent) App/2 Extra/1"},
        {"", "Extra/1", "", "", "", "Mozilla/5.0 (compatible; VellContent) Extra/1"},
    };
    NetworkSettings settings;
    // Before any setter is called the result equals that of the first row, where every input is
    // empty.
    EXPECT_EQ("Mozilla/5.0 (compatible; VellContent)", settings.getUserAgent());
    for (const auto& c : cases) {
        settings.setAppInformation(c.appId, c.appVersion);
        settings.setUserAgentParams(c.comment, c.extra, c.prefix);
        EXPECT_EQ(c.expected, settings.getUserAgent()) << c.expected;
    }
}

TEST(NetworkSettingsTest, RaisesNetworkTypeChangedOnlyOnChange) {
    NetworkSettings settings("127.0.0.1");
    TypeRecorder recorder;
    settings.networkTypeChanged += Poco::delegate(&recorder, &TypeRecorder::onChanged);
    NetworkSettings::NetworkType current = settings.getNetworkType();
    // The type at the start depends on the machine, so the test takes whatever it finds and picks
    // a different one to switch to.
    NetworkSettings::NetworkType other =
        current == NetworkSettings::NETWORK_ONLINE ? NetworkSettings::NETWORK_OFFLINE : NetworkSettings::NETWORK_ONLINE;
    // Setting the value that is already in force must stay silent. The second of the two calls
    // with other, further down, checks the same rule after a real change.
    settings.setNetworkType(current);
    EXPECT_TRUE(recorder.snapshot().empty());
    settings.setNetworkType(other);
    settings.setNetworkType(other);
    // An ASSERT, because the next line reads element 0 and an empty list would have none.
    ASSERT_EQ(1u, recorder.snapshot().size());
    EXPECT_EQ(other, recorder.snapshot()[0]);
    EXPECT_EQ(other, settings.getNetworkType());
    settings.networkTypeChanged -= Poco::delegate(&recorder, &TypeRecorder::onChanged);
}

TEST(NetworkSettingsTest, AllowMobileDownloadsChangesOnce) {
    struct Recorder {
        std::vector<bool> values;
        void onChanged(const void*, const bool& value) { values.push_back(value); }
    } recorder;
    NetworkSettings settings;
    settings.allowMobileDownloadsChanged += Poco::delegate(&recorder, &Recorder::onChanged);
    // No notification is expected for this call, which pins the initial value to false. Of the
    // three calls only the first one with true is a change, hence the single recorded value.
    settings.setAllowMobileDownloads(false);
    settings.setAllowMobileDownloads(true);
    settings.setAllowMobileDownloads(true);
    EXPECT_EQ(std::vector<bool>{true}, recorder.values);
    settings.allowMobileDownloadsChanged -= Poco::delegate(&recorder, &Recorder::onChanged);
}

TEST(NetworkSettingsTest, PreparesRequestHeaders) {
    NetworkSettings settings;
    settings.setAppInformation("App", "1.0");
    {
        // Built as HTTP/1.0 on purpose: the version check below then proves that prepareRequest
        // raises it to 1.1.
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/", Poco::Net::HTTPMessage::HTTP_1_0);
        settings.prepareRequest(request, true);
        EXPECT_EQ("*/*", request.get("Accept"));
        EXPECT_EQ("gzip, deflate", request.get("Accept-Encoding"));
        EXPECT_EQ("Mozilla/5.0 (compatible; VellContent) App/1.0", request.get("User-Agent"));
        // The language has not been set yet, and an empty one must leave the header out rather
        // than send it blank.
        EXPECT_FALSE(request.has("Accept-Language"));
        EXPECT_EQ(Poco::Net::HTTPMessage::HTTP_1_1, request.getVersion());
        // The headers in the documented order.
        std::vector<std::string> names;
        // Poco keeps headers in the order they were added, so walking through the request shows
        // the order in which prepareRequest set them.
        for (const auto& header : request)
            names.push_back(header.first);
        EXPECT_EQ((std::vector<std::string>{"Accept", "Accept-Encoding", "User-Agent"}), names);
    }
    {
        // The block frees the mutex before prepareRequest is called. Poco's FastMutex is not
        // recursive, so holding it across a method that locks it too would hang the thread.
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.language = "de-de";
    }
    Poco::Net::HTTPRequest request;
    // With false as the second argument the request asks for "identity", an uncompressed body, in
    // place of "gzip, deflate".
    settings.prepareRequest(request, false);
    EXPECT_EQ("identity", request.get("Accept-Encoding"));
    EXPECT_EQ("de-de", request.get("Accept-Language"));
}

TEST(NetworkSettingsTest, SessionsGetTheProxyOnlyWhenEnabled) {
    NetworkSettings settings;
    {
        // The proxy data is complete but useProxy is not touched, so the first half of the test
        // shows that the data alone has no effect.
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.proxyHost = "proxy.invalid";
        settings.proxyPort = 3128;
        settings.proxyLogin = "user";
        settings.proxyPassword = "secret";
    }
    // Something else in the process set Poco's global proxy: a session
    // without our proxy must still have none.
    Poco::Net::HTTPClientSession::ProxyConfig global;
    global.host = "global-proxy.invalid";
    global.port = 8080;
    Poco::Net::HTTPClientSession::setGlobalProxyConfig(global);
    Poco::Net::HTTPClientSession direct("127.0.0.1", 80);
    // Confirms that the new session did pick up the global proxy. Without this, the empty host
    // expected after prepareHTTPSession would prove nothing.
    EXPECT_EQ("global-proxy.invalid", direct.getProxyHost());
    settings.prepareHTTPSession(direct);
    EXPECT_EQ("", direct.getProxyHost());
    EXPECT_EQ("", direct.getProxyUsername());
    // The global configuration belongs to the whole process, so an empty one is put back before
    // other sessions are created here or in later tests.
    Poco::Net::HTTPClientSession::setGlobalProxyConfig(Poco::Net::HTTPClientSession::ProxyConfig());

    {
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.useProxy = true;
    }
    Poco::Net::HTTPClientSession proxied("127.0.0.1", 80);
    settings.prepareHTTPSession(proxied);
    EXPECT_EQ("proxy.invalid", proxied.getProxyHost());
    EXPECT_EQ(3128, proxied.getProxyPort());
    EXPECT_EQ("user", proxied.getProxyUsername());
    EXPECT_EQ("secret", proxied.getProxyPassword());
}

TEST(NetworkSettingsTest, BuildsPortalEntryURLs) {
    struct Case {
        const char* url;
        double screenSize;
        const char* expected;
    };
    // An empty URL falls back to the portal address, an existing query is kept and extended with
    // "&", and the vlwp scheme is turned into http. A screen size is sent as ten times its value
    // without a decimal point, so 13.3 becomes 133; sizes of 0 and -1 add no ScreenSize.
    const Case cases[] = {
        {"", 0, "http://portal.qera-player.example/?AppID=App_Linux&AppVersion=2.1&WithoutPlugin=1"},
        {"https://shop.example.org/store?lang=de", 0,
         "https://shop.example.org/store?lang=de&AppID=App_Linux&AppVersion=2.1&WithoutPlugin=1"},
        {"vlwp://shop.example.org/page", 0,
         "http://shop.example.org/page?AppID=App_Linux&AppVersion=2.1&WithoutPlugin=1"},
        {"http://shop.example.org/", 13.3,
         "http://shop.example.org/?AppID=App_Linux&AppVersion=2.1&WithoutPlugin=1&ScreenSize=133"},
        {"http://shop.example.org/", -1, "http://shop.example.org/?AppID=App_Linux&AppVersion=2.1&WithoutPlugin=1"},
        // The query is handed out decoded and encoded again when set.
        {"http://shop.example.org/?q=a%20b", 0,
         "http://shop.example.org/?q=a%20b&AppID=App_Linux&AppVersion=2.1&WithoutPlugin=1"},
    };
    NetworkSettings settings;
    settings.setAppInformation("App_Linux", "2.1");
    for (const auto& c : cases) {
        // Set for every row, so the 13.3 of one row cannot leak into the next. The row with -1
        // follows it directly and shows that the parameter disappears again.
        settings.setScreenSize(c.screenSize);
        EXPECT_EQ(c.expected, settings.buildEntryURL(c.url)) << c.url;
    }
    // The bracket opens an IPv6 address that is never closed. Such a URL must raise the syntax
    // error to the caller and not fall back to the portal.
    EXPECT_THROW(settings.buildEntryURL("http://[broken/"), Poco::SyntaxException);
}

TEST(NetworkSettingsTest, SharesOneTLSContext) {
    NetworkSettings settings;
    // Sized before the threads start and never resized, so each thread can write its own slot
    // without a lock. The slots are read after the joins.
    std::vector<Poco::Net::Context::Ptr> contexts(8);
    std::vector<std::thread> threads;
    // Holds the threads back until all eight exist. They then ask for the context at nearly the
    // same moment, which is when two of them could each create one.
    std::atomic<bool> go{false};
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            contexts[i] = settings.defaultContext();
        });
    }
    go = true;
    for (auto& t : threads)
        t.join();
    for (const auto& context : contexts) {
        ASSERT_TRUE(context);
        // Compares addresses, not contents: two separate contexts with equal options would fail
        // here.
        EXPECT_EQ(contexts[0].get(), context.get());
    }
    // Strict mode rejects a server whose certificate does not verify, the extended check also
    // matches the certificate to the host name, and versions below TLS 1.2 are refused.
    EXPECT_EQ(Poco::Net::Context::VERIFY_STRICT, contexts[0]->verificationMode());
    EXPECT_TRUE(contexts[0]->extendedCertificateVerificationEnabled());
    EXPECT_EQ(TLS1_2_VERSION, SSL_CTX_get_min_proto_version(contexts[0]->sslContext()));
}

TEST(NetworkSettingsTest, UnloadableCALocationIsNotKept) {
    QeraTest::TempDir dir;
    NetworkSettings settings;
    QeraTest::writeFile(dir.file("broken.pem"), "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    {
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.caLocation = dir.file("broken.pem");
    }
    EXPECT_THROW(settings.defaultContext(), Poco::Net::SSLException);
    // The second call must fail like the first. If the failed attempt had left a context behind,
    // this call would return it without an error.
    EXPECT_THROW(settings.defaultContext(), Poco::Net::SSLException);
    {
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.caLocation.clear();
    }
    // With the location cleared the same object recovers, and from then on the context is kept:
    // the next call returns the same pointer.
    Poco::Net::Context::Ptr system = settings.defaultContext();
    EXPECT_TRUE(system);
    EXPECT_EQ(system.get(), settings.defaultContext().get());
}

// Run inside a network namespace without routes (see the test below).
class NetworkNamespaceOfflineProbe : public ::testing::Test {
public:
    void TestBody() override {
        NetworkSettings settings;
        EXPECT_EQ(NetworkSettings::NETWORK_OFFLINE, settings.getNetworkType());
    }
};

// The settings follow a default route appearing and going away.
class NetworkNamespaceChangeProbe : public ::testing::Test {
public:
    void TestBody() override {
        NetworkSettings settings;
        // Everything below counts changes from offline, so a namespace that starts online would
        // make the expected sequence wrong.
        ASSERT_EQ(NetworkSettings::NETWORK_OFFLINE, settings.getNetworkType());

        TypeRecorder recorder;
        settings.networkTypeChanged += Poco::delegate(&recorder, &TypeRecorder::onChanged);
        // A veth pair inside the namespace carries a default route; the
        // documentation prefix keeps it apart from every real network.
        QeraTest::CommandResult up = QeraTest::runShell(
            "ip link add qera0 type veth peer name qera1 && ip link set qera1 up && ip link set qera0 up && "
            "ip addr add 192.0.2.2/24 dev qera0 && ip route add default via 192.0.2.1 dev qera0");
        // The recorder is declared after settings and so is destroyed before it. The delegate is
        // taken off first, because the skip leaves the function here.
        if (up.exitCode != 0) {
            settings.networkTypeChanged -= Poco::delegate(&recorder, &TypeRecorder::onChanged);
            GTEST_SKIP() << "no veth links in this namespace: " << up.output;
        }
        EXPECT_TRUE(recorder.waitFor(NetworkSettings::NETWORK_ONLINE)) << "no change to online";
        EXPECT_EQ(NetworkSettings::NETWORK_ONLINE, settings.getNetworkType());

        // Each step waits for its notification before the next command runs. Otherwise two quick
        // route changes could merge into one and the final sequence would be short.
        ASSERT_EQ(0, QeraTest::runShell("ip route del default").exitCode);
        EXPECT_TRUE(recorder.waitFor(NetworkSettings::NETWORK_OFFLINE)) << "no change to offline";
        ASSERT_EQ(0, QeraTest::runShell("ip route add default via 192.0.2.1 dev qera0").exitCode);
        EXPECT_TRUE(recorder.waitFor(NetworkSettings::NETWORK_ONLINE));
        // Here the route is not deleted by a command: the kernel drops it when its link goes down,
        // and that must count as offline too.
        ASSERT_EQ(0, QeraTest::runShell("ip link set qera0 down").exitCode);
        EXPECT_TRUE(recorder.waitFor(NetworkSettings::NETWORK_OFFLINE)) << "link down left the type online";

        // Each change was reported once: online, offline, online, offline.
        EXPECT_EQ((std::vector<NetworkSettings::NetworkType>{
                      NetworkSettings::NETWORK_ONLINE, NetworkSettings::NETWORK_OFFLINE,
                      NetworkSettings::NETWORK_ONLINE, NetworkSettings::NETWORK_OFFLINE}),
                  recorder.snapshot());
        settings.networkTypeChanged -= Poco::delegate(&recorder, &TypeRecorder::onChanged);
    }
};

namespace {
// The probes exist only in the copy of this program started inside the
// namespace.
const bool probesRegistered = [] {
    // Runs while static objects are initialised, before main, since gtest wants tests registered
    // before it runs them. Without the variable the probes do not exist, so a normal run neither
    // lists nor executes them.
    if (!std::getenv("QERA_NETNS_PROBE"))
        return false;
    ::testing::RegisterTest("NetworkNamespaceProbe", "Offline", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new NetworkNamespaceOfflineProbe; });
    ::testing::RegisterTest("NetworkNamespaceProbe", "FollowsRoutes", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new NetworkNamespaceChangeProbe; });
    return true;
}();
} // namespace

TEST(NetworkSettingsTest, ReportsOfflineWithoutRouteAndFollowsChanges) {
    // A trial run of the same unshare options. Systems that forbid unprivileged namespaces fail
    // here, and the test is skipped instead of reported as broken.
    QeraTest::CommandResult allowed = QeraTest::runShell("unshare -rn true");
    if (allowed.exitCode != 0)
        GTEST_SKIP() << "unshare -rn is refused here: " << allowed.output;
    char self[4096];
    // readlink does not terminate the text, so one byte is kept free for the zero added below. The
    // check on n comes first because a failure returns -1, which would be used as an index.
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // The variable makes the child register the probes, and the filter keeps it from running this
    // test again, which would start yet another child.
    QeraTest::CommandResult result = QeraTest::runShell("QERA_NETNS_PROBE=1 unshare -rn " + QeraTest::shellQuote(self) +
                                                        " --gtest_filter='NetworkNamespaceProbe.*'");
    EXPECT_EQ(0, result.exitCode) << result.output;
    // The exit code is not enough: gtest can also end with 0 when the filter matches no test. The
    // printed line proves that the probe really ran.
    EXPECT_NE(std::string::npos, result.output.find("[       OK ] NetworkNamespaceProbe.Offline")) << result.output;
    // A skipped probe leaves the child's exit code at 0, so the skip has to be found in the text
    // and passed on.
    if (result.output.find("[  SKIPPED ] NetworkNamespaceProbe.FollowsRoutes") != std::string::npos)
        GTEST_SKIP() << "offline confirmed; changes not tested (no veth links): " << result.output;
    EXPECT_NE(std::string::npos, result.output.find("[       OK ] NetworkNamespaceProbe.FollowsRoutes"))
        << result.output;
}

TEST(NetworkStatusMonitorTest, FlagRule) {
    // The platform's flags carry the values of the reachability interface.
    EXPECT_EQ(1u, static_cast<unsigned>(QeraPlatform::ReachabilityTransientConnection));
    EXPECT_EQ(2u, static_cast<unsigned>(QeraPlatform::ReachabilityReachable));
    EXPECT_EQ(4u, static_cast<unsigned>(QeraPlatform::ReachabilityConnectionRequired));
    const int online = NetworkSettings::NETWORK_ONLINE;
    const int offline = NetworkSettings::NETWORK_OFFLINE;
    struct Case {
        unsigned flags;
        int expected;
    } cases[] = {
        {0, offline},
        {1, offline},         // transient only
        {2, online},          // reachable
        {2 | 1, online},      // reachable over a transient connection
        {2 | 4, online},      // reachable, connection required
        {2 | 1 | 4, offline}, // reachable only once a transient connection is made
        {1 | 4, offline},
        {4, offline},
        {2 | 0x10000, online}, // bits the rule does not know do not matter
        {0x10000, offline},
    };
    // Online needs the reachable bit (2), and bits 1 and 4 must not both be set with it. So 2, 3
    // and 6 are online, 7 is offline, and 5 is offline because 2 is missing.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, YEX::NetworkStatusMonitor::networkTypeForFlags(c.flags)) << "flags " << c.flags;
}

TEST(NetworkStatusMonitorTest, UpdateStatusReportsOnlyChanges) {
    NetworkSettings settings("127.0.0.1");
    // A monitor of our own, never started: only the calls below reach it.
    YEX::NetworkStatusMonitor monitor(&settings, "127.0.0.1");
    TypeRecorder recorder;
    settings.networkTypeChanged += Poco::delegate(&recorder, &TypeRecorder::onChanged);
    const unsigned reachable = QeraPlatform::ReachabilityReachable;
    const unsigned dialUp = reachable | QeraPlatform::ReachabilityTransientConnection |
                            QeraPlatform::ReachabilityConnectionRequired;
    const bool wasOnline = settings.getNetworkType() == NetworkSettings::NETWORK_ONLINE;
    // Feeds the flags that match the type found at the start, so nothing may be recorded,
    // whichever type that is.
    monitor.updateStatus(wasOnline ? reachable : 0); // the current type: nothing
    EXPECT_TRUE(recorder.snapshot().empty());

    // Starting online, the five calls give offline, offline, online, online, offline, of which
    // three are changes. Starting offline, the first call changes nothing and two remain. That is
    // why the first expected entry depends on wasOnline.
    monitor.updateStatus(0);
    monitor.updateStatus(dialUp); // offline again
    monitor.updateStatus(reachable);
    monitor.updateStatus(reachable | QeraPlatform::ReachabilityTransientConnection); // still online
    monitor.updateStatus(dialUp);
    std::vector<NetworkSettings::NetworkType> expected;
    if (wasOnline)
        expected.push_back(NetworkSettings::NETWORK_OFFLINE);
    expected.push_back(NetworkSettings::NETWORK_ONLINE);
    expected.push_back(NetworkSettings::NETWORK_OFFLINE);
    EXPECT_EQ(expected, recorder.snapshot());
    EXPECT_EQ(NetworkSettings::NETWORK_OFFLINE, settings.getNetworkType());
    settings.networkTypeChanged -= Poco::delegate(&recorder, &TypeRecorder::onChanged);
}
