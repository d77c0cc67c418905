// A request on a kept connection that the peer closed while the request was
// on its way: tinyproxy closes a client's connection right after an HTTP/1.1
// answer that did not say "Connection: close", and a tunnel once it was idle
// for its time-out. A relay between the client and tinyproxy holds that close
// back until the next request comes, so the request always crosses it.
#include "net/SOAPObject.h"
#include "net/SOAPRequest.h"
#include "net/WebRequestPoco.h"

#include "base/URI.h"
#include "fakes/FakeDistributionService.h"
#include "net/NetworkSettings.h"
#include "net/WebSessionPoco.h"
#include "support/CrossingCloseRelay.h"
#include "support/NginxServer.h"
#include "support/SavedNetworkSettings.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"
#include "support/TinyproxyServer.h"

#include <Poco/File.h>
#include <Poco/Net/NetException.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using QeraTest::CrossingCloseRelay;
using QeraTest::NginxServer;
using QeraTest::TinyproxyServer;
using YEX::NetworkSettings;
using YEX::URI;
using YEX::WebRequestPoco;
using YEX::WebSessionPoco;

namespace {

NetworkSettings& settings() { return NetworkSettings::defaultSettings(); }

std::string fetch(const std::string& url, YEX::WebSession* session, const std::string& body = "",
                  bool idempotent = false) {
    WebRequestPoco request(URI(url), nullptr, session);
    request.body = body;
    request.contentType = body.empty() ? "" : "text/plain";
    request.idempotent = idempotent;
    std::string text;
    Poco::StreamCopier::copyToString(request.receive(), text);
    return text;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class WebRequestResendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NginxServer::available()) << "nginx is missing (scripts/setup installs nginx-light)";
        ASSERT_TRUE(TinyproxyServer::available()) << "tinyproxy is missing (scripts/setup installs it)";
        ca.reset(new QeraTest::TestCA(dir.path()));
        cert = ca->issueLoopback();
        const std::string root = dir.file("www");
        Poco::File(root).createDirectories();
        QeraTest::writeFile(root + "/hello.txt", "Hello, world\n");
        Poco::File(dir.file("nginx")).createDirectories();
        NginxServer::Options options;
        options.root = root;
        options.certificate = &cert;
        options.serverConfig = "location = /echo { return 200 \"posted\\n\"; }\n";
        nginx.reset(new NginxServer(dir.file("nginx"), options));
        Poco::File(dir.file("proxy")).createDirectories();
    }

    // Every request goes to the relay in front of the proxy.
    void useProxy(const CrossingCloseRelay& relay) {
        Poco::FastMutex::ScopedLock lock(settings().mutex);
        settings().caLocation = ca->certFile();
        settings().useProxy = true;
        settings().proxyHost = "127.0.0.1";
        settings().proxyPort = relay.port();
    }

    // Requests for path among the first `total` that nginx logged.
    std::size_t served(const std::string& path, std::size_t total) {
        std::size_t n = 0;
        for (const auto& entry : nginx->log(total))
            if (entry["uri"] == path)
                ++n;
        return n;
    }

    QeraTest::SavedNetworkSettings savedSettings;
    QeraTest::TempDir dir;
    std::unique_ptr<QeraTest::TestCA> ca;
    QeraTest::TestCertificate cert;
    std::unique_ptr<NginxServer> nginx;
};

} // namespace

// The proxy closed the kept connection after its answer: a GET, and a POST
// marked idempotent, go once more on a new connection; any other POST is
// not sent twice and fails as it did.
TEST_F(WebRequestResendTest, ARequestThatCrossedTheProxysCloseAfterAnAnswerGoesOnceMore) {
    TinyproxyServer proxy(dir.file("proxy"));
    CrossingCloseRelay relay(static_cast<Poco::UInt16>(proxy.port()));
    useProxy(relay);
    std::unique_ptr<WebSessionPoco> kept(WebRequestPoco::createSession(URI(nginx->url("/")), true));

    EXPECT_EQ("Hello, world\n", fetch(nginx->url("/hello.txt"), kept.get()));
    ASSERT_TRUE(relay.waitForPeerCloses(1));
    EXPECT_EQ("Hello, world\n", fetch(nginx->url("/hello.txt"), kept.get()));
    EXPECT_EQ(1u, relay.lostRequests());
    EXPECT_EQ(2u, relay.connections());

    ASSERT_TRUE(relay.waitForPeerCloses(2));
    EXPECT_EQ("posted\n", fetch(nginx->url("/echo"), kept.get(), "again", true));
    EXPECT_EQ(2u, relay.lostRequests());
    EXPECT_EQ(3u, relay.connections());

    ASSERT_TRUE(relay.waitForPeerCloses(3));
    EXPECT_THROW(fetch(nginx->url("/echo"), kept.get(), "once only"), Poco::Net::NoMessageException);
    EXPECT_EQ(3u, relay.lostRequests());
    EXPECT_EQ(3u, relay.connections()) << "a POST that may not go twice went again";
    // What went on a new connection reached the server, the rest did not.
    EXPECT_EQ(3u, count(proxy.log(), "Request (file descriptor"));
    EXPECT_EQ(2u, served("/hello.txt", 3));
    EXPECT_EQ(1u, served("/echo", 3));
}

// The proxy closed an idle tunnel: the next https request on the kept
// session goes once more through a new tunnel. The tunnel's side at the
// proxy is closed after the first answer (as the proxy's idle close would),
// and the proxy's own idle time-out is longer than any case.
TEST_F(WebRequestResendTest, ARequestThatCrossedTheProxysIdleCloseOfATunnelGoesOnceMore) {
    TinyproxyServer proxy(dir.file("proxy"), "", "", static_cast<int>(QeraTest::HANG_GUARD_MS / 1000));
    CrossingCloseRelay relay(static_cast<Poco::UInt16>(proxy.port()));
    useProxy(relay);
    std::unique_ptr<WebSessionPoco> kept(WebRequestPoco::createSession(URI(nginx->sslUrl("/")), true));

    EXPECT_EQ("Hello, world\n", fetch(nginx->sslUrl("/hello.txt"), kept.get()));
    relay.closePeerSides();
    ASSERT_TRUE(relay.waitForPeerCloses(1)) << proxy.log();
    EXPECT_EQ("Hello, world\n", fetch(nginx->sslUrl("/hello.txt"), kept.get()));
    EXPECT_EQ(1u, relay.lostRequests());
    EXPECT_EQ(2u, relay.connections());
    EXPECT_EQ(2u, count(proxy.log(), "CONNECT 127.0.0.1:" + std::to_string(nginx->sslPort())));
    EXPECT_EQ(2u, served("/hello.txt", 2));
}

// A call of the web service on its kept session is idempotent: one that
// crossed the proxy's close reaches the service once, on a new connection.
TEST_F(WebRequestResendTest, AServiceCallThatCrossedTheProxysCloseReachesTheServiceOnce) {
    QeraFake::FakeDistributionService service;
    service.setRequireSignIn(false);
    TinyproxyServer proxy(dir.file("proxy"));
    CrossingCloseRelay relay(static_cast<Poco::UInt16>(proxy.port()));
    useProxy(relay);
    YEX::SOAPObject soap(service.url(), QeraFake::FakeDistributionService::DEFAULT_NAMESPACE);

    YEX::SOAPRequest first(soap, "CheckVersion");
    first.execute();
    ASSERT_TRUE(relay.waitForPeerCloses(1));
    YEX::SOAPRequest second(soap, "CheckVersion");
    EXPECT_NO_THROW(second.execute());
    EXPECT_EQ(1u, relay.lostRequests());
    EXPECT_EQ(2u, service.callsTo("CheckVersion").size());
}
