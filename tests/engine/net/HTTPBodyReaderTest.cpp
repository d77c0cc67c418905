// Bodies read past the HTTP library's stream, against Debian's nginx over
// plain HTTP and TLS: the bytes, the kept connection (nginx's log shows
// every request on one connection, so nothing was read beyond a body), and
// a body cut short by the peer.
#include "net/HTTPBodyReader.h"

#include "base/URI.h"
#include "fakes/FaultyRangeServer.h"
#include "net/NetworkSettings.h"
#include "net/WebRequestPoco.h"
#include "net/WebSessionPoco.h"
#include "support/NginxServer.h"
#include "support/SavedNetworkSettings.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

using QeraTest::NginxServer;
using YEX::HTTPBodyReader;
using YEX::NetworkSettings;
using YEX::URI;
using YEX::WebRequestPoco;
using YEX::WebSessionPoco;

namespace {

const std::size_t FILE_SIZE = 300000;

// Reads the body with reads of the given sizes in turn (the last repeats)
// until a read gives nothing.
std::string readBody(HTTPBodyReader& reader, const std::vector<std::size_t>& sizes) {
    std::string body;
    for (std::size_t i = 0;; ++i) {
        // The sizes {4, 100} give reads of 4, 100, 100 and so on. The list must not be empty,
        // since size() - 1 would wrap, and a size of 0 would end the loop at once.
        std::vector<char> buffer(sizes[std::min(i, sizes.size() - 1)]);
        const std::size_t n = reader.read(buffer.data(), buffer.size());
        // Zero comes both at the end of a whole body and after a cut connection. Callers tell the
        // two apart with isDone() and remaining().
        if (n == 0)
            return body;
        body.append(buffer.data(), n);
    }
}

// The parameter chooses the transport: true for TLS, false for plain HTTP. Members are destroyed
// in reverse order, so nginx goes before the certificate and the folder it was given, and the
// saved settings go last.
class HTTPBodyReaderTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(NginxServer::available()) << "nginx is missing (scripts/setup installs nginx-light)";
        ca.reset(new QeraTest::TestCA(dir.path()));
        cert = ca->issueLoopback();
        {
            // The default settings are shared, so they are changed under their mutex, and the
            // block releases it before the server starts. The test's own authority has to be set
            // for the client to accept the certificate issued above.
            Poco::FastMutex::ScopedLock lock(NetworkSettings::defaultSettings().mutex);
            NetworkSettings::defaultSettings().caLocation = ca->certFile();
            NetworkSettings::defaultSettings().useProxy = false;
        }
        Poco::File(dir.file("www")).createDirectories();
        Poco::File(dir.file("nginx")).createDirectories();
        bytes = QeraTest::randomBytes(FILE_SIZE, 27);
        QeraTest::writeFile(dir.file("www/data.bin"), bytes);
        NginxServer::Options options;
        options.root = dir.file("www");
        // Only a pointer is handed over. The certificate is a member declared before nginx, so it
        // outlives the server.
        options.certificate = &cert;
        nginx.reset(new NginxServer(dir.file("nginx"), options));
    }

    std::string url() const { return GetParam() ? nginx->sslUrl("/data.bin") : nginx->url("/data.bin"); }

    // The settings' authority is the case's own.
    QeraTest::SavedNetworkSettings savedSettings;
    QeraTest::TempDir dir;
    std::unique_ptr<QeraTest::TestCA> ca;
    QeraTest::TestCertificate cert;
    std::string bytes;
    std::unique_ptr<NginxServer> nginx;
};

TEST_P(HTTPBodyReaderTest, RangedBodiesArriveWholeAndTheConnectionCarriesTheNextRequest) {
    struct Case {
        Poco::UInt64 first;
        Poco::UInt64 last;
        std::vector<std::size_t> reads;
    };
    // Both ends of a range are inclusive. 1000 to 200999 is 200000 bytes: after reads of 1 and up
    // to 65536 bytes, at least 134463 are left for the 1 MiB reads, which ask for more than that.
    const std::vector<Case> cases = {
        {0, 9, {4, 100}},                      // all of it read ahead with the header
        {1000, 200999, {1, 65536, 1u << 20}},  // a byte, then blocks, then more than is left
        {0, FILE_SIZE - 1, {1u << 20}},        // the whole file in one read
        {FILE_SIZE - 3, FILE_SIZE - 1, {1}},   // byte by byte at the end
    };
    // One session serves all the cases. A new one for each would open new connections and break
    // the log check at the end.
    std::unique_ptr<WebSessionPoco> session(WebRequestPoco::createSession(URI(url()), true));
    for (const Case& c : cases) {
        SCOPED_TRACE(Poco::format("bytes=%Lu-%Lu", c.first, c.last));
        WebRequestPoco request(URI(url()), nullptr, session.get());
        request.headers.set("Range", Poco::format("bytes=%Lu-%Lu", c.first, c.last));
        Poco::Net::HTTPResponse response;
        request.receive(response);
        ASSERT_EQ(Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT, response.getStatus());
        ASSERT_TRUE(HTTPBodyReader::canRead(response));
        const Poco::UInt64 length = c.last - c.first + 1;
        // The reader takes the body from the session itself, not from a response stream, so
        // receive must have consumed the header first. The length is its only sign of where the
        // body ends.
        HTTPBodyReader reader(*session->httpSession, length);
        const std::string body = readBody(reader, c.reads);
        EXPECT_EQ(length, body.size());
        // Compared inside EXPECT_TRUE, so a mismatch does not print the binary bodies.
        EXPECT_TRUE(body == bytes.substr(static_cast<std::size_t>(c.first), static_cast<std::size_t>(length)));
        EXPECT_TRUE(reader.isDone());
        char more[16];
        // A read after the end must return 0 at once. On a kept connection, waiting for more bytes
        // would hang or take those of the next response.
        EXPECT_EQ(0u, reader.read(more, sizeof(more)));
    }
    const auto log = nginx->log(cases.size());
    ASSERT_EQ(cases.size(), log.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[0]["connection"], log[i]["connection"]) << "request " << i;
        // The count of requests on the connection runs 1, 2, 3, 4. A reconnect would start it at 1
        // again and change the connection number.
        EXPECT_EQ(std::to_string(i + 1), log[i]["requests"]);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, HTTPBodyReaderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Https" : "Http"; });

TEST(HTTPBodyReader, BodyCutShortByThePeerEndsTheReadsEarly) {
    QeraTest::TempDir dir;
    const std::string bytes = QeraTest::randomBytes(100000, 3);
    QeraTest::writeFile(dir.file("data.bin"), bytes);
    QeraTest::FaultyRangeServer server(dir.file("data.bin"));
    QeraTest::FaultyRangeServer::Faults faults;
    // The client asks for 100000 bytes but gets the first 5000 before the connection ends.
    faults.cutAfter = 5000;
    server.setFaults(faults);

    std::unique_ptr<WebSessionPoco> session(WebRequestPoco::createSession(URI(server.url()), true));
    WebRequestPoco request(URI(server.url()), nullptr, session.get());
    request.headers.set("Range", "bytes=0-99999");
    Poco::Net::HTTPResponse response;
    request.receive(response);
    ASSERT_TRUE(HTTPBodyReader::canRead(response));
    HTTPBodyReader reader(*session->httpSession, 100000);
    // The cut shows as a read of 0, not as an exception, so readBody returns normally with what
    // arrived.
    const std::string body = readBody(reader, {1u << 20});
    EXPECT_TRUE(body == bytes.substr(0, 5000)) << body.size();
    // 100000 announced less 5000 received. This remainder is how a caller learns that the body is
    // incomplete.
    EXPECT_EQ(95000u, reader.remaining());
    EXPECT_FALSE(reader.isDone());
}

TEST(HTTPBodyReader, OnlyBodiesFramedByTheirLengthAloneAreReadPastTheStream) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> headers;
        bool readable;
    };
    // Raw reads suit only a body whose length counts the very bytes wanted. Chunked bodies carry
    // chunk sizes between the data, even with a length beside them, and a gzip length counts
    // compressed bytes. " Identity " shows that case and surrounding spaces do not matter.
    const std::vector<Case> cases = {
        {"Content-Length", {{"Content-Length", "10"}}, true},
        {"identity coding", {{"Content-Length", "10"}, {"Content-Encoding", " Identity "}}, true},
        {"no length (ends with the connection)", {}, false},
        {"chunked", {{"Transfer-Encoding", "chunked"}}, false},
        {"chunked beside a length", {{"Content-Length", "10"}, {"Transfer-Encoding", "chunked"}}, false},
        {"gzip", {{"Content-Length", "10"}, {"Content-Encoding", "gzip"}}, false},
    };
    for (const Case& c : cases) {
        // Built without a connection: canRead decides from the response's headers alone.
        Poco::Net::HTTPResponse response(Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT);
        for (const auto& h : c.headers)
            response.set(h.first, h.second);
        EXPECT_EQ(c.readable, HTTPBodyReader::canRead(response)) << c.name;
    }
}

} // namespace
