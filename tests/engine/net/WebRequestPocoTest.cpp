// The HTTP request layer against Debian's nginx (and tinyproxy for the
// proxy): redirects, cookies, compression, TLS verification, keep-alive.
#include "net/WebRequestPoco.h"

#include "base/URI.h"
#include "net/NetworkSettings.h"
#include "net/WebDataStorePoco.h"
#include "net/WebSessionPoco.h"
#include "net/NetworkCancel.h"
#include "support/NginxServer.h"
#include "support/SavedNetworkSettings.h"
#include "support/SilentServer.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"
#include "support/TinyproxyServer.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/StreamCopier.h>
#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <sstream>

using QeraTest::NginxLogEntry;
using QeraTest::NginxServer;
using YEX::NetworkSettings;
using YEX::URI;
using YEX::WebDataStorePoco;
using YEX::WebRequestPoco;
using YEX::WebSessionPoco;

namespace {

// This object is shared by the whole process, so what a case writes here reaches the requests that
// follow it. The cases write its fields under its mutex.
NetworkSettings& settings() { return NetworkSettings::defaultSettings(); }

// Reads up to the end of the stream. On a keep-alive session that also takes the whole body off
// the connection, so that the next answer starts where it should.
std::string readAll(std::istream& in) {
    std::string text;
    Poco::StreamCopier::copyToString(in, text);
    return text;
}

// The body of a GET (or, with a body, a POST) of url.
std::string fetch(const std::string& url, Poco::Net::HTTPResponse* response = nullptr,
                  WebDataStorePoco* store = nullptr, YEX::WebSession* session = nullptr) {
    // The request lives until the body has been read to its end, and the text handed back no
    // longer depends on it. Exceptions of receive() pass through to the caller, which the cases
    // for errors and wrong proxy passwords rely on. A null session lets the request use one of its
    // own.
    WebRequestPoco request(URI(url), nullptr, session);
    request.dataStore = store;
    Poco::Net::HTTPResponse own;
    return readAll(request.receive(response ? *response : own));
}

// Log lines for one path.
std::vector<NginxLogEntry> entriesFor(const std::vector<NginxLogEntry>& log, const std::string& uri) {
    // The match is on the path alone, because nginx logs the arguments apart: "/show?again" is
    // found under "/show". The entries keep the order of the log, so cases can index them in the
    // order of their requests.
    std::vector<NginxLogEntry> out;
    for (const auto& entry : log)
        if (entry["uri"] == uri)
            out.push_back(entry);
    return out;
}

// The order and the number of the statuses matter. The chain picks them with i % 4, and the test
// of methods and bodies pairs the logged requests with them by index.
const char* const CHAIN_STATUSES[] = {"301", "302", "303", "307"};
// The chain is as long as the first number of redirects that is refused: starting at /chain/1
// meets 30 of them, starting at /chain/2 meets 29, so one chain tests both sides of the limit.
const int CHAIN_LENGTH = 30;
const char* const UNSUPPORTED_SCHEMES[] = {"ftp", "smtp", "gopher", "ws"};

std::string serverLocations(const std::string& root) {
    // Names such as $http_x_extra are variables of nginx, which hold a header of the request.
    // $PORT and $SSL_PORT are not, so they have to be replaced with the real ports before nginx
    // reads this text.
    std::ostringstream c;
    // By default nginx compresses only text/html, so text/plain has to be named for a .txt file.
    c << "location = /big.txt { gzip on; gzip_types text/plain; gzip_min_length 1; }\n";
    // Each pair is the coding to announce and the file to send. The file for "br" and "x-Gzip" is
    // really gzip, so a client that looked at the bytes instead of the header would unpack it and
    // fail the comparison.
    const char* encodings[][2] = {{"gzip", "text.gz"},    {"GZIP", "text.gz"},       {"x-Gzip", "text.gz"},
                                  {"deflate", "text.zz"}, {"DeFlate", "text.zz"},    {"br", "text.gz"}};
    for (const auto& e : encodings)
        c << "location = /enc/" << e[0] << " { alias " << root << "/" << e[1] << "; add_header Content-Encoding "
          << e[0] << "; }\n";
    // /chain/1 .. /chain/30 redirect to the next with relative Locations,
    // the statuses taking turns; /chain/30 leads to /end.
    for (int i = 1; i <= CHAIN_LENGTH; ++i) {
        // The status comes from i % 4: /chain/1 answers 302, /chain/2 303, /chain/3 307 and
        // /chain/4 301. The last one, 30 % 4 = 2, answers 303 and leads to /end.
        c << "location = /chain/" << i << " { absolute_redirect off; return " << CHAIN_STATUSES[i % 4] << " "
          << (i == CHAIN_LENGTH ? std::string("/end") : "/chain/" + std::to_string(i + 1)) << "; }\n";
    }
    c << "location = /end { return 200 \"end of chain\"; }\n";
    // The "from" argument marks which redirect a request to /sink-proxy came by, as the path is
    // the same for all four.
    for (const char* status : CHAIN_STATUSES)
        c << "location = /m/" << status << " { return " << status << " /sink-proxy?from=" << status << "; }\n";
    // Proxying reads the body, so nginx logs method and body of /sink-proxy;
    // X-Seen-Extra echoes the caller's extra header as it arrived there.
    c << "location = /sink-proxy { add_header X-Seen-Extra \"[$http_x_extra]\"; "
         "proxy_pass http://127.0.0.1:$PORT/sink; }\n"
      << "location = /sink { return 200 \"sunk\"; }\n"
      << "location = /setcookie { add_header Set-Cookie \"sid=abc123; Path=/\"; return 200 \"set\"; }\n"
      << "location = /setcookie2 { add_header Set-Cookie \"SID=second\"; add_header Set-Cookie \"other=2\"; "
         "return 200 \"set\"; }\n"
      << "location = /show { return 200 \"shown\"; }\n"
      << "location = /redirect-setcookie { absolute_redirect off; add_header Set-Cookie \"fromredirect=1\"; "
         "return 302 /show; }\n"
      << "location = /error-setcookie { add_header Set-Cookie \"fromerror=1\" always; return 500; }\n"
      << "location = /range.bin { add_header Set-Cookie \"ranged=1\"; }\n"
      << "location = /cross { return 302 http://127.0.0.2:$PORT/show; }\n"
      << "location = /tohttp { return 302 http://127.0.0.1:$PORT/show; }\n"
      << "location = /tohttps { return 302 https://127.0.0.1:$SSL_PORT/show; }\n"
      << "location = /nolocation { return 302; }\n"
      << "location = /setcookie-secure { add_header Set-Cookie \"sec=1; Path=/; Secure\"; "
         "add_header Set-Cookie \"plain=2\"; return 200 \"set\"; }\n"
      // What an https page sees of proxy headers, after a redirect from http.
      << "location = /tohttps-echo { return 302 https://127.0.0.1:$SSL_PORT/echo-proxy; }\n"
      << "location = /echo-proxy { return 200 \"[$http_proxy_authorization|$http_proxy_connection]\"; }\n";
    // Redirects to schemes that are not HTTP, aimed at this server's port so
    // that a request wrongly sent there shows in the log.
    for (const char* scheme : UNSUPPORTED_SCHEMES)
        c << "location = /to/" << scheme << " { return 302 " << scheme << "://127.0.0.1:$PORT/show; }\n";
    return c.str();
}

class WebRequestPocoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing nginx fails the case and does not skip it.
        ASSERT_TRUE(NginxServer::available()) << "nginx is missing (scripts/setup installs nginx-light)";
        ca.reset(new QeraTest::TestCA(dir.path()));
        cert = ca->issueLoopback();
        {
            // The inner block gives the mutex back as soon as the fields are written. A FastMutex
            // is not recursive, so code that locked it again on this thread while it was held
            // would hang.
            Poco::FastMutex::ScopedLock lock(settings().mutex);
            // The server's certificate is issued by this authority, so the https cases can verify
            // it without touching the certificates of the system. The proxy is turned off here,
            // and the proxy cases turn it on for themselves.
            settings().caLocation = ca->certFile();
            settings().useProxy = false;
        }
        root = dir.file("www");
        Poco::File(root).createDirectories();
        QeraTest::writeFile(root + "/hello.txt", "Hello, world\n");
        std::string big;
        // Two thousand nearly equal lines shrink far below a quarter of their size, which the
        // compression test asks of the bytes nginx sent.
        for (int i = 0; i < 2000; ++i)
            big += "line " + std::to_string(i) + " of a text that compresses well\n";
        QeraTest::writeFile(root + "/big.txt", big);
        std::string bytes;
        // Byte i is i * 7 cut to eight bits: byte 0 is 0x00, byte 1 is 0x07, and byte 37 is 259 -
        // 256 = 0x03. The range test expects the first two of these, and the total of 4096 in
        // Content-Range.
        for (int i = 0; i < 4096; ++i)
            bytes += static_cast<char>(i * 7);
        QeraTest::writeFile(root + "/range.bin", bytes);
        // Compressed bodies made by Python's zlib and gzip, not by us.
        QeraTest::CommandResult made = QeraTest::runPython(dir.path(),
                                                           "import gzip, zlib, sys\n"
                                                           "text = open(sys.argv[1] + '/big.txt', 'rb').read()\n"
                                                           "open(sys.argv[1] + '/text.gz', 'wb').write(gzip.compress(text))\n"
                                                           "open(sys.argv[1] + '/text.zz', 'wb').write(zlib.compress(text))\n",
                                                           {root});
        // Without the two files the locations under /enc/ would have nothing to send, so the
        // set-up ends here with Python's own output as the message.
        ASSERT_EQ(0, made.exitCode) << made.output;

        Poco::File(dir.file("nginx")).createDirectories();
        NginxServer::Options options;
        options.root = root;
        options.certificate = &cert;
        options.addresses = {"127.0.0.1", "127.0.0.2"};
        options.serverConfig = serverLocations(root);
        nginx.reset(new NginxServer(dir.file("nginx"), options));
    }

    // A second nginx with another certificate or protocol set; its folder is
    // named after tag.
    std::unique_ptr<NginxServer> startOther(const std::string& tag, const QeraTest::TestCertificate& certificate,
                                            const std::string& protocols = "TLSv1.2 TLSv1.3",
                                            const std::string& ciphers = "") {
        Poco::File(dir.file(tag)).createDirectories();
        NginxServer::Options options;
        // This server shares the files of the main one but gets none of the extra locations, so
        // only plain paths such as /hello.txt work on it. The caller owns the result, and the
        // options point at the caller's certificate rather than at the fixture's.
        options.root = root;
        options.certificate = &certificate;
        options.sslProtocols = protocols;
        options.sslCiphers = ciphers;
        return std::unique_ptr<NginxServer>(new NginxServer(dir.file(tag), options));
    }

    // The settings' authority, proxy and language are the case's own.
    QeraTest::SavedNetworkSettings savedSettings;
    // Members are destroyed last to first, so nginx goes before the certificate and the folder it
    // works from. Keep dir above the members whose files lie in it.
    QeraTest::TempDir dir;
    std::unique_ptr<QeraTest::TestCA> ca;
    QeraTest::TestCertificate cert;
    std::string root;
    std::unique_ptr<NginxServer> nginx;
};

} // namespace

TEST_F(WebRequestPocoTest, GetSendsTheEngineHeadersAndNoBodyHeaders) {
    // The name and version end up joined by a slash at the end of the User-Agent, after the
    // engine's fixed part.
    settings().setAppInformation("QeraTest_Linux", "1.0.0.7");
    {
        Poco::FastMutex::ScopedLock lock(settings().mutex);
        settings().language = "en-gb";
    }
    Poco::Net::HTTPResponse response;
    EXPECT_EQ("Hello, world\n", fetch(nginx->url("/hello.txt"), &response));
    EXPECT_EQ(200, response.getStatus());

    {
        // nginx logs a request with a body once the client has closed.
        WebRequestPoco post(URI(nginx->url("/sink-proxy")));
        // A body that is not empty is what turns the request into a POST. This one has 3 + 4 + 4 =
        // 11 bytes, the Content-Length expected below.
        post.body = "<x>body</x>";
        post.contentType = "text/xml; charset=utf-8";
        EXPECT_EQ("sunk", readAll(post.receive()));
    }

    // Three lines for two requests: the GET, the POST to /sink-proxy, and the request to /sink
    // that nginx makes to itself when it passes the POST on.
    auto log = nginx->log(3);
    auto get = entriesFor(log, "/hello.txt");
    ASSERT_EQ(1u, get.size());
    EXPECT_EQ("GET", get[0]["method"]);
    EXPECT_EQ("Mozilla/5.0 (compatible; VellContent) QeraTest_Linux/1.0.0.7", get[0]["user_agent"]);
    EXPECT_EQ("*/*", get[0]["accept"]);
    EXPECT_EQ("gzip, deflate", get[0]["accept_encoding"]);
    EXPECT_EQ("en-gb", get[0]["accept_language"]);
    EXPECT_EQ("", get[0]["content_type"]);
    EXPECT_EQ("", get[0]["content_length"]);

    auto posted = entriesFor(log, "/sink-proxy");
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ("POST", posted[0]["method"]);
    EXPECT_EQ("text/xml; charset=utf-8", posted[0]["content_type"]);
    EXPECT_EQ("11", posted[0]["content_length"]);
    EXPECT_EQ("<x>body</x>", posted[0]["body"]);
    {
        Poco::FastMutex::ScopedLock lock(settings().mutex);
        settings().language.clear();
    }
}

TEST_F(WebRequestPocoTest, FollowsTwentyNineRedirectsAndRefusesThirty) {
    // Starting at /chain/2 meets the redirects 2 to 30, which are 29, and then /end. That makes 30
    // requests, the number the log is checked for.
    WebRequestPoco request(URI(nginx->url("/chain/2")));
    Poco::Net::HTTPResponse response;
    EXPECT_EQ("end of chain", readAll(request.receive(response)));
    EXPECT_EQ(200, response.getStatus());
    // A followed redirect changes the request's own uri, so afterwards it names the page that
    // really answered.
    EXPECT_EQ(nginx->url("/end"), request.uri.toString());
    EXPECT_EQ(CHAIN_LENGTH, static_cast<int>(nginx->log(CHAIN_LENGTH).size()));

    // From /chain/1 the thirtieth redirect, sent by /chain/30, is the one refused. The exception
    // names the address it pointed to, so /end appears in its text although it was not requested
    // this time.
    WebRequestPoco tooMany(URI(nginx->url("/chain/1")));
    try {
        tooMany.receive();
        FAIL() << "thirty redirects were followed";
    } catch (const Poco::Net::HTTPException& e) {
        EXPECT_EQ("Too many redirects", e.message().substr(0, 18));
        EXPECT_NE(std::string::npos, e.displayText().find(nginx->url("/end"))) << e.displayText();
    }
    // The thirtieth redirect answer ended it: /end was never asked for again.
    EXPECT_EQ(1u, entriesFor(nginx->log(CHAIN_LENGTH * 2), "/end").size());
}

TEST_F(WebRequestPocoTest, RedirectsKeepMethodAndBody) {
    // Many clients turn a POST into a GET after 301, 302 or 303. This layer repeats the POST with
    // its body, content type and extra headers for all four statuses, as SOAP calls need.
    for (const char* status : CHAIN_STATUSES) {
        WebRequestPoco request(URI(nginx->url(std::string("/m/") + status)));
        request.body = std::string("payload for ") + status;
        request.contentType = "application/soap+xml; charset=utf-8";
        request.headers.add("X-Extra", "kept");
        Poco::Net::HTTPResponse response;
        EXPECT_EQ("sunk", readAll(request.receive(response))) << status;
        // The header is checked as it arrived at the end of the redirect: /sink-proxy echoes it in
        // brackets, so a lost one would read "[]".
        EXPECT_EQ("[kept]", response.get("X-Seen-Extra", "")) << status << ": the extra header was lost";
    }
    // Each of the four statuses leaves three lines, for /m/<status>, /sink-proxy and nginx's own
    // request to /sink, so 4 * 3 = 12. The requests ran one after another, which is why index i
    // fits CHAIN_STATUSES[i].
    auto sunk = entriesFor(nginx->log(12), "/sink-proxy");
    ASSERT_EQ(4u, sunk.size());
    for (std::size_t i = 0; i < sunk.size(); ++i) {
        const std::string status = CHAIN_STATUSES[i];
        EXPECT_EQ("from=" + status, sunk[i]["args"]);
        EXPECT_EQ("POST", sunk[i]["method"]) << status;
        EXPECT_EQ("payload for " + status, sunk[i]["body"]) << status;
        EXPECT_EQ("application/soap+xml; charset=utf-8", sunk[i]["content_type"]) << status;
    }
}

// nginx sends an empty "Location" for a bare "return 302".
TEST_F(WebRequestPocoTest, RedirectWithoutLocationFails) {
    WebRequestPoco request(URI(nginx->url("/nolocation")));
    // This exception is not a kind of HTTPException, so a caller that catches only HTTPException
    // does not catch it.
    EXPECT_THROW(request.receive(), Poco::NotFoundException);
}

TEST_F(WebRequestPocoTest, ErrorStatusRaisesUnlessAllowed) {
    WebRequestPoco request(URI(nginx->url("/missing")));
    try {
        request.receive();
        FAIL() << "404 gave no exception";
    } catch (const Poco::Net::HTTPException& e) {
        // The message is the reason phrase and the code is the status, so callers can tell a 404
        // from other failures without reading text.
        EXPECT_EQ("Not Found", e.message());
        EXPECT_EQ(404, e.code());
        EXPECT_EQ("HTTP Exception: Not Found", e.displayText());
    }
    WebRequestPoco allowed(URI(nginx->url("/missing")));
    // With this flag an error status is an answer like any other: receive() returns, the status is
    // in the response, and the body is the server's error page.
    allowed.allowErrors = true;
    Poco::Net::HTTPResponse response;
    std::string body = readAll(allowed.receive(response));
    EXPECT_EQ(404, response.getStatus());
    EXPECT_NE(std::string::npos, body.find("404 Not Found"));
}

TEST_F(WebRequestPocoTest, DecodesCompressedBodiesInAnyLetterCase) {
    const std::string text = QeraTest::readFile(root + "/big.txt");
    const std::string gzipped = QeraTest::readFile(root + "/text.gz");
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/big.txt", text},       {"/enc/gzip", text},    {"/enc/GZIP", text},
        {"/enc/deflate", text},   {"/enc/DeFlate", text},
        // Codings we do not know hand the bytes over as they came.
        {"/enc/x-Gzip", gzipped}, {"/enc/br", gzipped},
    };
    for (const auto& c : cases) {
        Poco::Net::HTTPResponse response;
        EXPECT_EQ(c.expected, fetch(nginx->url(c.path), &response)) << c.path;
        // Decoding leaves the header in place. Its presence therefore does not tell a caller that
        // the body it reads is still compressed.
        EXPECT_TRUE(response.has("Content-Encoding")) << c.path;
    }
    // nginx really compressed /big.txt on the fly.
    auto big = entriesFor(nginx->log(7), "/big.txt");
    ASSERT_EQ(1u, big.size());
    // The bytes sent include the response headers and still stay below a quarter of the text,
    // which a body sent uncompressed could not do.
    EXPECT_LT(std::stoul(big[0]["bytes_sent"]), text.size() / 4);
}

TEST_F(WebRequestPocoTest, PartialContentStoresCookiesAndReturnsTheBody) {
    WebDataStorePoco store;
    WebRequestPoco request(URI(nginx->url("/range.bin")));
    request.dataStore = &store;
    // Both ends of a range count, so 0-1 asks for two bytes. The answer is a 206, which passes as
    // a success without allowErrors.
    request.headers.set("Range", "bytes=0-1");
    Poco::Net::HTTPResponse response;
    std::string body = readAll(request.receive(response));
    EXPECT_EQ(206, response.getStatus());
    EXPECT_EQ("bytes 0-1/4096", response.get("Content-Range"));
    // The length is given because the first byte is zero, and a plain literal would end there as
    // an empty string.
    EXPECT_EQ(std::string("\x00\x07", 2), body);
    EXPECT_EQ("1", store.getCookie("ranged", "127.0.0.1"));
    EXPECT_EQ("bytes=0-1", nginx->log(1)[0]["range"]);
}

TEST_F(WebRequestPocoTest, CookiesGoBackOnlyToTheirHost) {
    WebDataStorePoco store;
    fetch(nginx->url("/setcookie"), nullptr, &store);
    fetch(nginx->url("/show"), nullptr, &store);
    fetch(nginx->url("/show", "127.0.0.2"), nullptr, &store);
    // Set again with another letter case: replaces, and adds a second one.
    fetch(nginx->url("/setcookie2"), nullptr, &store);
    fetch(nginx->url("/show?again"), nullptr, &store);

    auto shown = entriesFor(nginx->log(5), "/show");
    ASSERT_EQ(3u, shown.size());
    EXPECT_EQ("127.0.0.1", shown[0]["host"]);
    EXPECT_EQ("sid=abc123", shown[0]["cookie"]);
    EXPECT_EQ("127.0.0.2", shown[1]["host"]);
    EXPECT_EQ("", shown[1]["cookie"]) << "a cookie went to a host that did not set it";
    // "SID" took the place of "sid" and kept its position at the front, with the new spelling and
    // value. That leaves two cookies in the store, not three.
    EXPECT_EQ("SID=second; other=2", shown[2]["cookie"]);
    EXPECT_EQ(2u, store.size());
}

TEST_F(WebRequestPocoTest, CookiesFromHttpsNeverGoOverHttp) {
    WebDataStorePoco store;
    // This cookie carries no Secure attribute. That it came over https is enough for the store to
    // hold it back from http.
    fetch(nginx->sslUrl("/setcookie"), nullptr, &store);
    fetch(nginx->sslUrl("/show"), nullptr, &store);
    fetch(nginx->url("/show"), nullptr, &store);
    auto shown = entriesFor(nginx->log(3), "/show");
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ("https", shown[0]["scheme"]);
    EXPECT_EQ("sid=abc123", shown[0]["cookie"]);
    EXPECT_EQ("http", shown[1]["scheme"]);
    EXPECT_EQ("", shown[1]["cookie"]) << "a cookie set over https went out in the clear";
}

TEST_F(WebRequestPocoTest, CookiesMarkedSecureNeverGoOverHttp) {
    WebDataStorePoco store;
    // The cookies arrive over plain http, one of them marked Secure. That one is stored all the
    // same, but it is sent only to https, while the other goes to both.
    fetch(nginx->url("/setcookie-secure"), nullptr, &store);
    fetch(nginx->url("/show"), nullptr, &store);
    fetch(nginx->sslUrl("/show"), nullptr, &store);
    auto shown = entriesFor(nginx->log(3), "/show");
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ("http", shown[0]["scheme"]);
    EXPECT_EQ("plain=2", shown[0]["cookie"]) << "a cookie marked Secure went out in the clear";
    EXPECT_EQ("https", shown[1]["scheme"]);
    EXPECT_EQ("sec=1; plain=2", shown[1]["cookie"]);
}

TEST_F(WebRequestPocoTest, CookiesOfRedirectsAndErrorsAreNotStored) {
    WebDataStorePoco store;
    // The redirect is followed to /show, and the cookie that came with the 302 itself is dropped
    // on the way.
    EXPECT_EQ("shown", fetch(nginx->url("/redirect-setcookie"), nullptr, &store));
    WebRequestPoco error(URI(nginx->url("/error-setcookie")));
    error.dataStore = &store;
    error.allowErrors = true;
    Poco::Net::HTTPResponse response;
    error.receive(response);
    EXPECT_EQ(500, response.getStatus());
    // The caller does see the cookie of the error answer in the response, so the empty store shows
    // that it was passed over and not that the server failed to send it.
    EXPECT_TRUE(response.has("Set-Cookie"));
    EXPECT_EQ(0u, store.size());
}

TEST_F(WebRequestPocoTest, SessionCookiesServeWithoutAStore) {
    std::unique_ptr<WebSessionPoco> session(WebRequestPoco::createSession(URI(nginx->url("/")), true));
    // With no store given, the session itself remembers the cookie and sends it on the next
    // request. The last request below has neither, runs on a session of its own and so sends none.
    fetch(nginx->url("/setcookie"), nullptr, nullptr, session.get());
    fetch(nginx->url("/show"), nullptr, nullptr, session.get());
    fetch(nginx->url("/show?fresh"), nullptr, nullptr, nullptr);
    auto shown = entriesFor(nginx->log(3), "/show");
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ("sid=abc123", shown[0]["cookie"]);
    EXPECT_EQ("", shown[1]["cookie"]);
}

TEST_F(WebRequestPocoTest, RedirectToAnotherHostDropsCookiesAndCredentials) {
    WebDataStorePoco store;
    fetch(nginx->url("/setcookie"), nullptr, &store);
    WebRequestPoco request(URI(nginx->url("/cross")));
    request.dataStore = &store;
    request.headers.set("Authorization", "Basic dXNlcjpzZWNyZXQ=");
    request.headers.set("Cookie", "caller=1");
    request.headers.set("X-Other", "stays");
    EXPECT_EQ("shown", readAll(request.receive()));
    EXPECT_EQ(nginx->url("/show", "127.0.0.2"), request.uri.toString());

    auto log = nginx->log(3);
    auto cross = entriesFor(log, "/cross");
    ASSERT_EQ(1u, cross.size());
    EXPECT_EQ("Basic dXNlcjpzZWNyZXQ=", cross[0]["authorization"]);
    // The caller's own cookies come first, and those of the store are added to the same header, so
    // neither replaces the other.
    EXPECT_EQ("caller=1; sid=abc123", cross[0]["cookie"]);
    auto shown = entriesFor(log, "/show");
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ("127.0.0.2", shown[0]["host"]);
    EXPECT_EQ("", shown[0]["authorization"]);
    // Empty here means that the caller's header went as well as the cookie from the store.
    EXPECT_EQ("", shown[0]["cookie"]);
}

namespace {

// The paths nginx logged, once the marker request that the caller makes
// after everything else has been logged too. A request that went out before
// the marker was answered before it, so it is in the log by then.
std::vector<std::string> pathsUpToMarker(const NginxServer& server) {
    EXPECT_EQ("Hello, world\n", fetch(server.url("/hello.txt?marker")));
    std::vector<std::string> paths;
    // The log is read afresh in each round, so the list is emptied first, or paths would be
    // counted twice. Should the marker not turn up in time, the list lacks it and the caller's
    // comparison fails. Callers must expect "/hello.txt" as the last path.
    QeraTest::waitUntil([&] {
        paths.clear();
        bool marked = false;
        for (const auto& entry : server.log()) {
            paths.push_back(entry["uri"]);
            marked = marked || entry["args"] == "marker";
        }
        return marked;
    });
    return paths;
}

} // namespace

TEST_F(WebRequestPocoTest, RedirectFromHttpsToHttpIsRefused) {
    {
        // The request is gone before the marker is sent. nginx logs a request with a body when its
        // connection closes, so one still open could be missing from the log or come after the
        // marker.
        WebRequestPoco request(URI(nginx->sslUrl("/tohttp")));
        request.body = "password=secret";
        request.contentType = "application/x-www-form-urlencoded";
        EXPECT_THROW(request.receive(), Poco::Net::HTTPException);
    }
    // /show is not in the list: the redirect was refused before anything, the password in the body
    // included, went out over http.
    EXPECT_EQ((std::vector<std::string>{"/tohttp", "/hello.txt"}), pathsUpToMarker(*nginx));
}

TEST_F(WebRequestPocoTest, RedirectToAnotherSchemeIsRefused) {
    std::vector<std::string> expected;
    for (const char* scheme : UNSUPPORTED_SCHEMES) {
        const std::string path = std::string("/to/") + scheme;
        expected.push_back(path);
        // Each request ends with its round of the loop, which closes its connection, so nginx logs
        // the paths in the order of the schemes.
        WebRequestPoco request(URI(nginx->url(path)));
        request.body = "password=secret";
        request.contentType = "application/x-www-form-urlencoded";
        try {
            request.receive();
            ADD_FAILURE() << scheme << ": the redirect was followed";
        } catch (const Poco::Net::HTTPException& e) {
            EXPECT_EQ("Redirect to an unsupported scheme refused", e.message().substr(0, 41)) << e.displayText();
            // The message also names the refused address, so it can be told which redirect was at
            // fault.
            EXPECT_NE(std::string::npos, e.displayText().find(std::string(scheme) + "://")) << e.displayText();
        }
    }
    // Nothing went to the redirect's host and port as an HTTP request.
    expected.push_back("/hello.txt");
    EXPECT_EQ(expected, pathsUpToMarker(*nginx));
}

TEST_F(WebRequestPocoTest, RedirectFromHttpToHttpsChangesTransport) {
    // Also on a caller's plain session: the https part runs on a TLS
    // session of the request's own.
    std::unique_ptr<WebSessionPoco> plain(WebRequestPoco::createSession(URI(nginx->url("/")), true));
    // The first round lets the request make its own sessions, the second lends it a plain one. The
    // casts give both elements the one type that the braces need.
    for (YEX::WebSession* session : {static_cast<YEX::WebSession*>(nullptr), static_cast<YEX::WebSession*>(plain.get())}) {
        WebRequestPoco request(URI(nginx->url("/tohttps")), nullptr, session);
        EXPECT_EQ("shown", readAll(request.receive()));
    }
    // Two rounds with two requests each, /tohttps over http and /show over https.
    auto shown = entriesFor(nginx->log(4), "/show");
    ASSERT_EQ(2u, shown.size());
    for (const auto& entry : shown)
        EXPECT_EQ("https", entry["scheme"]);
}

// A second receive on one request, after the first changed to a TLS session
// of the request's own: that session must not be left behind (the leak
// checker of the sanitizer build sees it otherwise).
TEST_F(WebRequestPocoTest, ReceivingAgainAfterATransportChangeFreesTheOwnSession) {
    std::unique_ptr<WebSessionPoco> plain(WebRequestPoco::createSession(URI(nginx->url("/")), true));
    WebRequestPoco request(URI(nginx->url("/tohttps")), nullptr, plain.get());
    EXPECT_EQ("shown", readAll(request.receive()));
    // The caller's plain session cannot carry TLS, so after the redirect the request points to
    // another session, which it owns. The caller's session stays with the caller.
    EXPECT_NE(plain.get(), request.session);
    // Setting a new http address and receiving again brings the request back to the caller's
    // session, as the last check shows, and not to the TLS session of the first run.
    request.uri = Poco::URI(nginx->url("/hello.txt"));
    EXPECT_EQ("Hello, world\n", readAll(request.receive()));
    EXPECT_EQ(plain.get(), request.session);
}

TEST_F(WebRequestPocoTest, KeepAliveSessionReusesItsConnection) {
    std::unique_ptr<WebSessionPoco> session(WebRequestPoco::createSession(URI(nginx->url("/")), true));
    fetch(nginx->url("/hello.txt?1"), nullptr, nullptr, session.get());
    fetch(nginx->url("/hello.txt?2"), nullptr, nullptr, session.get());
    fetch(nginx->url("/hello.txt?3", "127.0.0.2"), nullptr, nullptr, session.get());
    fetch(nginx->url("/hello.txt?4"), nullptr, nullptr, nullptr);
    fetch(nginx->url("/hello.txt?5"), nullptr, nullptr, nullptr);
    auto log = nginx->log(5);
    ASSERT_EQ(5u, log.size());
    // nginx numbers its connections and counts the requests on each. The first two share a
    // connection, so the second is request "2" on it. The third goes to the other address and
    // needs a new connection, although the session is the same.
    EXPECT_EQ(log[0]["connection"], log[1]["connection"]);
    EXPECT_EQ("2", log[1]["requests"]);
    EXPECT_NE(log[1]["connection"], log[2]["connection"]) << "another host must reset the session";
    EXPECT_NE(log[3]["connection"], log[4]["connection"]) << "own sessions are not kept";
}

TEST_F(WebRequestPocoTest, ErrorOnAKeptSessionLeavesItUsable) {
    std::unique_ptr<WebSessionPoco> session(WebRequestPoco::createSession(URI(nginx->url("/")), true));
    // The 404 comes with an error page. If its body were left unread on a connection used again,
    // the next request would take the rest of that page for its answer.
    EXPECT_THROW(fetch(nginx->url("/missing"), nullptr, nullptr, session.get()), Poco::Net::HTTPException);
    EXPECT_EQ("Hello, world\n", fetch(nginx->url("/hello.txt"), nullptr, nullptr, session.get()));
}

TEST_F(WebRequestPocoTest, HttpsWithTheTrustedAuthority) {
    // The address decides the kind of session: an https one gives a TLS session. The two requests
    // then run on one connection, so the second needs no new handshake.
    std::unique_ptr<WebSessionPoco> session(WebRequestPoco::createSession(URI(nginx->sslUrl("/")), true));
    EXPECT_TRUE(session->isSecure());
    EXPECT_EQ("Hello, world\n", fetch(nginx->sslUrl("/hello.txt"), nullptr, nullptr, session.get()));
    EXPECT_EQ("Hello, world\n", fetch(nginx->sslUrl("/hello.txt"), nullptr, nullptr, session.get()));
    auto log = nginx->log(2);
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("https", log[0]["scheme"]);
    EXPECT_TRUE(log[0]["ssl_protocol"] == "TLSv1.2" || log[0]["ssl_protocol"] == "TLSv1.3") << log[0]["ssl_protocol"];
    EXPECT_EQ(log[0]["connection"], log[1]["connection"]);
}

TEST_F(WebRequestPocoTest, UntrustedWrongHostAndOldTlsServersAreRefused) {
    QeraTest::TempDir otherDir;
    QeraTest::TestCA otherCA(otherDir.path(), "Someone Else's CA");
    QeraTest::TestCertificate untrusted = otherCA.issueLoopback("untrusted");
    // The trusted authority signs this one, so the name is the only thing wrong with it. A client
    // that checked the chain alone would accept it.
    QeraTest::TestCertificate wrongHost = ca->issue("wronghost", {"DNS:wrong.invalid"});
    // The certificate of the other authority, signed with its own key, serves as the server's
    // certificate here.
    QeraTest::TestCertificate selfSigned;
    selfSigned.certFile = otherCA.certificate().certFile;
    selfSigned.keyFile = otherCA.certificate().keyFile;

    struct Case {
        const char* what;
        std::unique_ptr<NginxServer> server;
    };
    // The last server has the good certificate and differs in the protocol. OpenSSL 3 does not
    // offer TLS 1.1 at its usual security level, so the cipher string lowers the level for this
    // server.
    Case cases[] = {
        {"certificate of an unknown authority", startOther("untrusted", untrusted)},
        {"certificate for another host", startOther("wronghost", wrongHost)},
        {"self-signed certificate", startOther("selfsigned", selfSigned)},
        {"TLS 1.1 only", startOther("tls11", cert, "TLSv1.1", "DEFAULT:@SECLEVEL=0")},
    };
    for (auto& c : cases) {
        WebRequestPoco request(URI(c.server->sslUrl("/hello.txt")));
        try {
            request.receive();
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const Poco::Net::SSLException&) {
        } catch (const Poco::Exception& e) {
            ADD_FAILURE() << c.what << ": unexpected " << e.displayText();
        }
        // The handshake comes before the request, so an empty log shows that no headers or body
        // reached the server.
        EXPECT_TRUE(c.server->log().empty()) << c.what << ": a request went out";
    }
}

// On the plain hop the HTTP library adds the proxy's credentials to the
// request; the https hop after a redirect goes through a CONNECT tunnel, and
// whatever is left of them would reach the origin inside it.
TEST_F(WebRequestPocoTest, ProxyCredentialsDoNotFollowARedirectIntoTheTunnel) {
    ASSERT_TRUE(QeraTest::TinyproxyServer::available()) << "tinyproxy is missing (scripts/setup installs it)";
    Poco::File(dir.file("proxy")).createDirectories();
    QeraTest::TinyproxyServer proxy(dir.file("proxy"), "qera", "pr0xy-secret");
    {
        // The whole group of proxy settings is written under one lock, so a reader that takes the
        // mutex sees a matching host, port and login.
        Poco::FastMutex::ScopedLock lock(settings().mutex);
        settings().useProxy = true;
        settings().proxyHost = "127.0.0.1";
        settings().proxyPort = static_cast<Poco::UInt16>(proxy.port());
        settings().proxyLogin = "qera";
        settings().proxyPassword = "pr0xy-secret";
    }
    // Fresh sessions of the request's own, and a caller's keep-alive one
    // (which also makes the library add "Proxy-Connection").
    std::unique_ptr<WebSessionPoco> kept(WebRequestPoco::createSession(URI(nginx->url("/")), true));
    for (YEX::WebSession* session : {static_cast<YEX::WebSession*>(nullptr), static_cast<YEX::WebSession*>(kept.get())}) {
        WebRequestPoco request(URI(nginx->url("/tohttps-echo")), nullptr, session);
        // The page puts Proxy-Authorization before the bar and Proxy-Connection after it, so "[|]"
        // means that neither header reached the origin.
        EXPECT_EQ("[|]", readAll(request.receive())) << (session ? "caller's session" : "own sessions");
        EXPECT_EQ(nginx->sslUrl("/echo-proxy"), request.uri.toString());
    }
    {
        Poco::FastMutex::ScopedLock lock(settings().mutex);
        settings().useProxy = false;
    }
    // Both hops really went through the proxy.
    EXPECT_NE(std::string::npos, proxy.log().find("CONNECT 127.0.0.1:" + std::to_string(nginx->sslPort())))
        << proxy.log();
    // Two rounds with two requests each give four lines, and half of them are for the page after
    // the redirect.
    EXPECT_EQ(2u, entriesFor(nginx->log(4), "/echo-proxy").size());
}

TEST_F(WebRequestPocoTest, ProxyWithBasicAuthentication) {
    ASSERT_TRUE(QeraTest::TinyproxyServer::available()) << "tinyproxy is missing (scripts/setup installs it)";
    Poco::File(dir.file("proxy")).createDirectories();
    QeraTest::TinyproxyServer proxy(dir.file("proxy"), "qera", "pr0xy-secret");
    // All five fields are set on each call, so no step depends on what an earlier one left. The
    // lock ends with the lambda, before the next request runs.
    auto configure = [&](bool use, const std::string& password) {
        Poco::FastMutex::ScopedLock lock(settings().mutex);
        settings().useProxy = use;
        settings().proxyHost = "127.0.0.1";
        settings().proxyPort = static_cast<Poco::UInt16>(proxy.port());
        settings().proxyLogin = "qera";
        settings().proxyPassword = password;
    };

    configure(true, "pr0xy-secret");
    EXPECT_EQ("Hello, world\n", fetch(nginx->url("/hello.txt?viaproxy")));
    EXPECT_EQ("Hello, world\n", fetch(nginx->sslUrl("/hello.txt?viaconnect")));
    // A plain request names the full address in its request line, so the proxy's log shows the
    // path. For https the proxy sees only CONNECT with host and port, and the path travels inside
    // the tunnel.
    EXPECT_NE(std::string::npos, proxy.log().find("GET http://127.0.0.1:" + std::to_string(nginx->port()) +
                                                  "/hello.txt?viaproxy"))
        << proxy.log();
    EXPECT_NE(std::string::npos, proxy.log().find("CONNECT 127.0.0.1:" + std::to_string(nginx->sslPort())))
        << proxy.log();

    configure(true, "wrong");
    // tinyproxy answers 407 without credentials and 401 for wrong ones.
    try {
        fetch(nginx->url("/hello.txt?wrongpassword"));
        ADD_FAILURE() << "the proxy let a wrong password through";
    } catch (const Poco::Net::HTTPException& e) {
        EXPECT_TRUE(e.code() == 401 || e.code() == 407) << e.displayText();
    }

    // Proxy off: straight to the server, the proxy sees nothing.
    configure(false, "pr0xy-secret");
    // The log is compared as a whole, so any line that the direct request caused at the proxy
    // would show.
    std::string before = proxy.log();
    EXPECT_EQ("Hello, world\n", fetch(nginx->url("/hello.txt?direct")));
    EXPECT_EQ(before, proxy.log());

    std::vector<std::string> args;
    for (const auto& entry : nginx->log(3))
        args.push_back(entry["args"]);
    // "wrongpassword" is absent: the proxy answered that request itself and it did not reach
    // nginx. The https request is in the list although the proxy could not see its path.
    EXPECT_EQ((std::vector<std::string>{"viaproxy", "viaconnect", "direct"}), args);
}

// nginx stands as the proxy here: it answers the request in proxy form
// itself and shows which credentials came with it. A proxy login left empty
// is no login: "Basic Og==" (an empty user and password) is refused by
// proxies that ask for none and tells them nothing.
TEST_F(WebRequestPocoTest, ProxyCredentialsGoOnlyWithALoginOrPassword) {
    struct Case {
        std::string login, password, seen;
    };
    // The third member is what the server saw, in brackets. With both fields empty there must be
    // no header at all, while a login without a password is still sent.
    const Case cases[] = {
        {"", "", "[]"},
        {"qera", "", "[Basic cWVyYTo=]"},
        {"qera", "pr0xy-secret", "[Basic cWVyYTpwcjB4eS1zZWNyZXQ=]"},
    };
    for (const Case& c : cases) {
        {
            Poco::FastMutex::ScopedLock lock(settings().mutex);
            settings().useProxy = true;
            settings().proxyHost = "127.0.0.1";
            settings().proxyPort = static_cast<Poco::UInt16>(nginx->port());
            settings().proxyLogin = c.login;
            settings().proxyPassword = c.password;
        }
        std::string seen = fetch(nginx->url("/echo-proxy"));
        // The page answers "[authorization|connection]", and only the first half matters here. The
        // text is cut at the bar and the bracket closed again, so "[|]" becomes "[]".
        seen = seen.substr(0, seen.find('|')) + "]";
        EXPECT_EQ(c.seen, seen) << "login \"" << c.login << "\", password \"" << c.password << "\"";
    }
    {
        Poco::FastMutex::ScopedLock lock(settings().mutex);
        settings().useProxy = false;
    }
    // Each request came in proxy form.
    EXPECT_EQ(3u, entriesFor(nginx->log(3), "/echo-proxy").size());
}

// tinyproxy answers in HTTP/1.1 without "Connection: close" and then closes
// the client's connection: a caller's keep-alive session must not send the
// next request on it (that ended in "No message received").
TEST_F(WebRequestPocoTest, AKeptConnectionThatTheProxyClosedIsMadeAnewForTheNextRequest) {
    ASSERT_TRUE(QeraTest::TinyproxyServer::available()) << "tinyproxy is missing (scripts/setup installs it)";
    Poco::File(dir.file("proxy")).createDirectories();
    QeraTest::TinyproxyServer proxy(dir.file("proxy"), "qera", "pr0xy-secret");
    {
        Poco::FastMutex::ScopedLock lock(settings().mutex);
        settings().useProxy = true;
        settings().proxyHost = "127.0.0.1";
        settings().proxyPort = static_cast<Poco::UInt16>(proxy.port());
        settings().proxyLogin = "qera";
        settings().proxyPassword = "pr0xy-secret";
    }
    // Counts the connections the proxy has logged as closed. Its log only grows, so a higher count
    // than before means that another one has closed since.
    auto closedConnections = [&] {
        const std::string log = proxy.log();
        size_t n = 0;
        for (size_t at = log.find("Closed connection"); at != std::string::npos; at = log.find("Closed connection", at + 1))
            ++n;
        return n;
    };
    std::unique_ptr<WebSessionPoco> kept(WebRequestPoco::createSession(URI(nginx->url("/")), true));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The count is taken before the request. Taken afterwards, it might already include this
        // request's connection, and the wait below would look for a close that does not come.
        const size_t closedBefore = closedConnections();
        EXPECT_EQ("Hello, world\n", fetch(nginx->url("/hello.txt?kept" + std::to_string(i)), nullptr, nullptr,
                                           kept.get()));
        // The proxy has closed its side before the next request goes.
        ASSERT_TRUE(QeraTest::waitUntil([&] { return closedConnections() > closedBefore; })) << proxy.log();
    }
    {
        Poco::FastMutex::ScopedLock lock(settings().mutex);
        settings().useProxy = false;
    }
    // Each of the three requests reached nginx exactly once: none was lost on a closed connection,
    // and none was sent twice.
    EXPECT_EQ(3u, entriesFor(nginx->log(3), "/hello.txt").size());
}

TEST(WebDataStorePocoTest, StoresPerHostAndSecurity) {
    WebDataStorePoco store;
    // The last argument tells whether the cookie came securely. In cookieHeader() it tells whether
    // the request is secure, and a cookie stored with true is given out only for true.
    store.setCookie("sid", "1", "service.example", true);
    store.setCookie("lang", "de", "service.example", false);
    store.setCookie("sid", "other", "cdn.example", false);
    // The host matches in any letter case, and the cookies come in the order in which they were
    // stored.
    EXPECT_EQ("sid=1; lang=de", store.cookieHeader("SERVICE.example", true));
    EXPECT_EQ("lang=de", store.cookieHeader("service.example", false));
    EXPECT_EQ("sid=other", store.cookieHeader("cdn.example", false));
    EXPECT_EQ("", store.cookieHeader("elsewhere.example", true));

    // Names compare without letter case; a cookie that came in the clear
    // does not replace one that came securely.
    store.setCookie("SID", "2", "service.example", true);
    // The cookie in the store came securely, so this one is dropped without an error. Were it
    // taken, an answer over http could change what is later sent over https.
    store.setCookie("sid", "plain", "service.example", false);
    EXPECT_EQ("2", store.getCookie("sid", "service.example"));
    EXPECT_EQ("SID=2; lang=de", store.cookieHeader("service.example", true));
    // The three are "SID" and "lang" for the service and "sid" for the other host. The same name
    // on two hosts makes two cookies.
    EXPECT_EQ(3u, store.size());

    store.reset();
    EXPECT_EQ(0u, store.size());
    EXPECT_EQ("", store.cookieHeader("service.example", true));
}

TEST(WebRequestPocoConstructionTest, ReservedPointerMustBeNull) {
    int something = 0;
    try {
        WebRequestPoco request(URI("http://127.0.0.1/"), &something, nullptr);
        FAIL() << "a reserved pointer was accepted";
    } catch (const Poco::AssertionViolationException& e) {
        // The message holds the text of the condition that failed, so renaming the constructor's
        // parameter changes it and this check with it.
        EXPECT_NE(std::string::npos, e.message().find("pParams == NULL")) << e.message();
    }
}

// A server that accepts and never answers: the settings' receive time-out
// ends the request (the library's own would wait a minute).
TEST(WebRequestPocoStall, TheSettingsReceiveTimeOutEndsARequestToAStalledServer) {
    QeraTest::SilentServer server;
    NetworkSettings& settings = NetworkSettings::defaultSettings();
    // This case has no fixture to look after the settings, so the old time-out is kept here and
    // put back by hand. EXPECT_THROW lets the test go on even if it fails, so that step is still
    // reached.
    Poco::Timespan receive;
    {
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        receive = settings.receiveTimeout;
        // The arguments are seconds and microseconds, so this is 0.2 s.
        settings.receiveTimeout = Poco::Timespan(0, 200000);
    }
    WebRequestPoco request(URI(server.url("/stalled")));
    EXPECT_THROW(request.receive(), Poco::TimeoutException);
    {
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.receiveTimeout = receive;
    }
    // The server was reached once, so the time ran out in waiting for the answer and not in
    // connecting, and the request was not tried again.
    EXPECT_EQ(server.connections(), 1u);
}

// The cancel of the thread a request runs on shuts the request's connection
// down while it waits for the answer, and a request that starts after the
// cancel fails at once with "Canceled", without connecting.
TEST(WebRequestPocoStall, ACancelShutsTheRequestDownAndRefusesTheNextOne) {
    QeraTest::SilentServer server;
    QeraTest::FarTimeouts timeouts;
    YEX::NetworkCancel cancel;
    // The main thread polls this flag while the other one sets it, so it is atomic. The plain
    // string beside it needs no guard, because it is read only after join().
    std::atomic<bool> failed{false};
    std::string second;
    std::thread caller([&] {
        // The scope ties the cancel to this thread for both requests. The second one is therefore
        // started under a cancel that has already been given.
        YEX::NetworkCancel::Scope scope(cancel);
        try {
            WebRequestPoco request(URI(server.url("/stalled")));
            request.receive();
        } catch (const Poco::Exception&) {
            failed = true;
        }
        try {
            WebRequestPoco request(URI(server.url("/next")));
            request.receive();
        } catch (const Poco::Exception& e) {
            second = e.message();
        }
    });
    // The cancel has to wait for the connection. Given earlier, it would refuse the first request
    // at its start, and the shutdown of a waiting connection would not be tested.
    ASSERT_TRUE(server.waitForConnections(1));
    cancel.cancel();
    const bool ended = QeraTest::waitUntil([&] { return failed.load(); });
    // If the cancel had no effect, the caller would still be waiting for the server and join()
    // would hang. Letting the server go first turns that into an ordinary failure.
    if (!ended)
        server.release();
    caller.join();
    EXPECT_TRUE(ended) << "the request waited for the stalled server";
    EXPECT_TRUE(server.clientEnded(0));
    EXPECT_EQ(second, "Canceled");
    // Still one connection after both requests, so /next was refused before it reached the
    // network.
    EXPECT_EQ(server.connections(), 1u);
}
