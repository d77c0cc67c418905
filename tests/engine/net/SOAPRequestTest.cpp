// The SOAP 1.2 client: envelopes checked with xmllint and Python's XML
// parser, answers classified against the fake service over real HTTP(S).
#include "net/SOAPRequest.h"

#include "base/SimpleXMLDoc.h"
#include "fakes/FakeDistributionService.h"
#include "net/NetworkSettings.h"
#include "net/SOAPException.h"
#include "net/SOAPObject.h"
#include "net/WebDataStorePoco.h"
#include "net/WebSessionPoco.h"
#include "support/NginxServer.h"
#include "support/SavedNetworkSettings.h"
#include "support/SilentServer.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/NetException.h>

#include <gtest/gtest.h>

#include <Poco/Thread.h>

#include <memory>
#include <sstream>

using QeraFake::FakeDistributionService;
using QeraFake::ServiceState;
using QeraFake::SoapAnswer;
using QeraFake::SoapNode;
using YEX::SOAPException;
using YEX::SOAPObject;
using YEX::SOAPRequest;

namespace {

// Checks an envelope with xmllint and lists its structure with Python's
// namespace-aware parser: one line per element below the action element,
// "{namespace}name=text".
std::string describeWithPython(const std::string& dir, const std::string& envelope) {
    // The envelope goes through a file because both tools read it by path. Failed checks here are
    // recorded but do not stop the helper, so the caller still gets whatever Python printed.
    QeraTest::writeFile(dir + "/envelope.xml", envelope);
    QeraTest::CommandResult lint = QeraTest::runShell("xmllint --noout " + QeraTest::shellQuote(dir + "/envelope.xml"));
    EXPECT_EQ(0, lint.exitCode) << lint.output << envelope;
    // Splitting the tag at "}" also serves as a check: an element without a namespace has no such
    // character, so Python would raise and exit with an error. Elements that have children print
    // an empty text, which hides the indentation between them.
    QeraTest::CommandResult result = QeraTest::runPython(dir,
                                                         "import sys, xml.etree.ElementTree as ET\n"
                                                         "root = ET.parse(sys.argv[1]).getroot()\n"
                                                         "print(root.tag)\n"
                                                         "body = list(root)\n"
                                                         "print(len(body), body[0].tag)\n"
                                                         "action = list(body[0])\n"
                                                         "print(len(action), action[0].tag)\n"
                                                         "for e in action[0].iter():\n"
                                                         "    if e is not action[0]:\n"
                                                         "        print(e.tag.split('}')[1] + '=' + repr('' if len(e) else (e.text or '')))\n",
                                                         {dir + "/envelope.xml"});
    EXPECT_EQ(0, result.exitCode) << result.output;
    return result.output;
}

// Gives each test its own fake service and a SOAPObject pointing at it, so recorded calls and
// prepared answers do not carry over from one test to the next.
class SOAPRequestTest : public ::testing::Test {
protected:
    // soap takes its address from service.url(), so service has to stay declared before soap:
    // members are built in the order of declaration, whatever the order written here.
    SOAPRequestTest() : soap(service.url(), FakeDistributionService::DEFAULT_NAMESPACE) {
        // The tests of this fixture call actions such as CheckVersion and GetItems with no Login
        // before them.
        service.setRequireSignIn(false);
    }

    QeraTest::TempDir dir;
    FakeDistributionService service;
    SOAPObject soap;
};

} // namespace

TEST_F(SOAPRequestTest, BuildsTheEnvelope) {
    SOAPRequest request(soap, "Sample");
    // The same name is set again further down. The later value replaces this one but keeps its
    // place, so sText is still the first parameter in the expected list.
    request.addParam("sText", std::string("a < b & \"c\""));
    request.addParam("sEmpty", std::string());
    request.addParam("iNegative", -42);
    // Too large for a signed 32-bit integer, whose limit is 2147483647. Passed on as signed it
    // would come out as -294967296.
    request.addParam("uCount", 4000000000u);
    request.addParam("iBig", Poco::Int64(-9000000000LL));
    request.addParam("iProjectID", Poco::UInt64(12345678901234ULL));
    request.addParam("dtEpoch", Poco::Timestamp(0));
    // The last argument is 500 milliseconds. The expected text ends in "30Z", so the fraction is
    // dropped and not rounded up.
    request.addParam("dtDate", Poco::DateTime(2016, 5, 4, 10, 20, 30, 500));
    request.addParamBool("bYes", true);
    request.addParamBool("bNo", false);
    // The empty entry in the middle must survive as an empty eContentType element, so that the
    // list keeps its three entries.
    request.addParam("Types", "eContentType", {"vellDVD", "", "eBook"});
    // An empty list still writes its outer element, whereas the null stream on the next line
    // writes nothing at all: NoTypes is in the expected output and NoAttachment is not.
    request.addParam("NoTypes", "eContentType", {});
    request.addParamBase64("NoAttachment", nullptr);
    request.addParam("sText", std::string("replaced"));
    {
        // addParamNode hands back the new element for the caller to fill, which is how nested
        // parameters are made. Both records and its child ID must appear in the output.
        auto node = request.addParamNode("records");
        YEX::setChildNodeValue(node, "ID", "7");
    }

    std::string envelope = request.toXML();
    EXPECT_EQ(0u, envelope.find("<?xml version=\"1.0\""));
    EXPECT_NE(std::string::npos, envelope.find("<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">"))
        << envelope;
    EXPECT_NE(std::string::npos, envelope.find("<Sample xmlns=\"" + FakeDistributionService::DEFAULT_NAMESPACE + "\">"))
        << envelope;
    EXPECT_NE(std::string::npos, envelope.find("\n\t\t<Sample")) << "not pretty printed: " << envelope;

    std::string described = describeWithPython(dir.path(), envelope);
    const std::string ns = "{" + FakeDistributionService::DEFAULT_NAMESPACE + "}";
    // The lines follow the order of the addParam calls, with nested elements listed right after
    // their parent. The leading 1 in the second and third lines says that Envelope and Body have
    // one child each.
    EXPECT_EQ("{http://www.w3.org/2003/05/soap-envelope}Envelope\n"
              "1 {http://www.w3.org/2003/05/soap-envelope}Body\n"
              "1 " + ns + "Sample\n"
              "sText='replaced'\n"
              "iNegative='-42'\n"
              "uCount='4000000000'\n"
              "iBig='-9000000000'\n"
              "iProjectID='12345678901234'\n"
              "dtEpoch='1970-01-01T00:00:00Z'\n"
              "dtDate='2016-05-04T10:20:30Z'\n"
              "bYes='true'\n"
              "bNo='false'\n"
              "Types=''\n"
              "eContentType='vellDVD'\n"
              "eContentType=''\n"
              "eContentType='eBook'\n"
              "NoTypes=''\n"
              "records=''\n"
              "ID='7'\n",
              described);
}

TEST_F(SOAPRequestTest, ActionWithoutParametersSendsAnEmptyElement) {
    SOAPRequest request(soap, "CheckVersion");
    // No parameters are added, yet the action element itself has to be sent, since the service
    // reads the action's name and namespace from it.
    request.execute();
    auto call = service.lastCall();
    EXPECT_EQ("CheckVersion", call.action);
    EXPECT_TRUE(call.params.children.empty());
    EXPECT_EQ(FakeDistributionService::DEFAULT_NAMESPACE, call.actionNamespace);
    EXPECT_EQ(FakeDistributionService::CONTENT_TYPE, call.contentType);
    EXPECT_EQ("POST", call.method);
}

TEST_F(SOAPRequestTest, Base64InLinesOf72) {
    std::string bytes;
    // 300 bytes cover every byte value once, zero included, and then start again. They make 400
    // Base64 characters: five full lines of 72 are 360, and the sixth holds the remaining 40.
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>(i);
    std::istringstream in(bytes);
    SOAPRequest request(soap, "Upload");
    request.addParamBase64("Attachment", &in);
    std::string envelope = request.toXML();
    // The script cuts the text out of the raw file instead of parsing it, because an XML parser
    // turns a plain CR LF into a single LF. A carriage return written as a character reference is
    // accepted as well.
    QeraTest::writeFile(dir.file("envelope.xml"), envelope);
    QeraTest::writeFile(dir.file("expected.bin"), bytes);
    // Python decodes what we wrote and checks the line structure.
    QeraTest::CommandResult checked = QeraTest::runPython(
        dir.path(),
        "import sys, base64, xml.etree.ElementTree as ET\n"
        "raw = open(sys.argv[1], 'rb').read().decode()\n"
        "text = raw[raw.index('<Attachment>') + 12 : raw.index('</Attachment>')]\n"
        "text = text.replace('&#13;', '\\r').replace('&#xD;', '\\r')\n"
        "lines = text.split('\\r\\n')\n"
        "assert all(len(l) == 72 for l in lines[:-1]), [len(l) for l in lines]\n"
        "assert 0 < len(lines[-1]) <= 72\n"
        "assert base64.b64decode(''.join(lines)) == open(sys.argv[2], 'rb').read()\n"
        "print('ok', len(lines))\n",
        {dir.file("envelope.xml"), dir.file("expected.bin")});
    EXPECT_EQ(0, checked.exitCode) << checked.output << envelope;
    // Six lines are the five full ones and the rest of 40 characters. The script reaches its print
    // only after the line lengths and the decoded bytes have passed their asserts.
    EXPECT_EQ("ok 6\n", checked.output);
}

TEST_F(SOAPRequestTest, FaultsBecomeSOAPExceptionsWithTheServiceText) {
    // The text after the first "--->" is taken and trimmed, so "Outer ---> inner ---> detail"
    // gives "inner ---> detail"; without an arrow the whole text is used. If only blanks are left
    // there is nothing to show the user, and the HTTP status is reported instead.
    struct Case {
        const char* reason;
        bool raw;
        const char* expected; // nullptr: HTTPException with the reason phrase
    } cases[] = {
        {"Wrong password", false, "Wrong password"}, // the service adds "... ---> "
        {"Outer ---> inner ---> detail  ", true, "inner ---> detail"},
        {"  A plain fault text\n", true, "A plain fault text"},
        {"   ", true, nullptr},
        {"lead-in --->   ", true, nullptr},
    };
    for (const auto& c : cases) {
        // Replaces the failure prepared by the previous row for the same action, so each request
        // meets its own reason.
        service.failAction("Login", c.reason, c.raw);
        SOAPRequest request(soap, "Login");
        request.addParam("sEMail", std::string("someone@example.org"));
        try {
            request.execute();
            ADD_FAILURE() << c.reason << ": no exception";
        } catch (const SOAPException& e) {
            // An ASSERT, because the following lines build a string from c.expected, which must
            // not be null there.
            ASSERT_TRUE(c.expected) << c.reason << ": " << e.displayText();
            EXPECT_EQ(c.expected, e.message());
            EXPECT_EQ(std::string("SOAP Error: ") + c.expected, e.displayText());
            EXPECT_EQ(0, e.code());
        } catch (const Poco::Net::HTTPException& e) {
            EXPECT_FALSE(c.expected) << c.reason << ": " << e.displayText();
            EXPECT_EQ("Internal Server Error", e.message());
        }
        // A refused call leaves no answer to read results from.
        EXPECT_FALSE(request.response) << c.reason;
        // With no response stored, asking for the result list raises an exception instead of
        // returning an empty list that could pass for a valid answer.
        EXPECT_THROW(request.getResultEnum(), Poco::NullPointerException) << c.reason;
    }
    // The exception keeps its type through clone and rethrow.
    SOAPException original("text");
    // clone returns a new object that the caller owns. A class that did not override clone and
    // rethrow would come back as its base class, and handlers for SOAPException would miss it.
    std::unique_ptr<Poco::Exception> copy(original.clone());
    EXPECT_THROW(copy->rethrow(), SOAPException);
    EXPECT_STREQ("SOAP Error", copy->name());
}

TEST_F(SOAPRequestTest, ClassifiesAnswersByStatusAndContentType) {
    struct Case {
        const char* contentType;
        bool accepted;
    } cases[] = {
        {"application/soap+xml; charset=utf-8", true},
        {"APPLICATION/SOAP+XML; Charset=UTF-8", true},
        {"application/soap+xml", true},
        {"application/soap+xml; charset=utf-8; action=\"x\"", true},
        {"", true},
        {"application/soap+xml;charset=utf-8", false},
        {"text/html", false},
        {"text/xml; charset=utf-8", false},
    };
    // The answer's body is the same valid message for every row, so the content type alone decides
    // whether the call succeeds.
    service.setAnswer("GetTagging", SoapAnswer::text("tags"));
    for (const auto& c : cases) {
        service.setContentType(c.contentType);
        SOAPRequest request(soap, "GetTagging");
        // Upper and lower case do not matter, further parameters may follow, and a missing type is
        // accepted. The separator does matter: with a blank after the semicolon the type passes,
        // without it the answer is refused.
        if (c.accepted) {
            EXPECT_NO_THROW(request.execute()) << c.contentType;
            EXPECT_EQ("tags", request.result()) << c.contentType;
        } else {
            try {
                request.execute();
                ADD_FAILURE() << c.contentType << " was taken for SOAP";
            } catch (const Poco::Net::HTTPException& e) {
                // Not the reason "OK" of the page's status.
                EXPECT_EQ("The service sent an answer that is not a web-service message (" +
                              std::string(c.contentType) + ")",
                          e.message())
                    << c.contentType;
            }
            EXPECT_FALSE(request.response) << c.contentType;
            // result() gives an empty text when there is no response, unlike getResultEnum, which
            // throws.
            EXPECT_EQ("", request.result());
        }
    }
}

TEST_F(SOAPRequestTest, HttpErrorsAndBrokenAnswers) {
    service.setHttpFailure(404);
    SOAPRequest notFound(soap, "CheckVersion");
    try {
        notFound.execute();
        ADD_FAILURE() << "404 accepted";
    } catch (const Poco::Net::HTTPException& e) {
        // For a status other than a SOAP fault the message is the reason phrase of the status
        // line.
        EXPECT_EQ("Not Found", e.message());
    }

    // 500 without Content-Type is read as SOAP: a body that is not XML.
    service.setHttpFailure(500, "", "Internal failure, no XML here");
    // The body goes to the XML parser, and its error must reach the caller as it is. The two
    // specific handlers come before the one for Poco::Exception, which would otherwise catch their
    // types too.
    SOAPRequest broken(soap, "CheckVersion");
    try {
        broken.execute();
        ADD_FAILURE() << "non-XML body accepted";
    } catch (const SOAPException&) {
        ADD_FAILURE() << "taken for a fault";
    } catch (const Poco::Net::HTTPException&) {
        ADD_FAILURE() << "taken for an HTTP error";
    } catch (const Poco::Exception& e) {
        EXPECT_EQ(0u, e.message().find("XML Error")) << e.message();
    }

    // The kept session serves the next call after all of these.
    service.setHttpFailure(0);
    // All three requests share the fixture's soap object, so a connection left in a bad state by
    // the 404 or by the unreadable body would make this call fail.
    SOAPRequest fine(soap, "CheckVersion");
    EXPECT_NO_THROW(fine.execute());
}

TEST_F(SOAPRequestTest, ServerTimeFromTheDateHeader) {
    using Mode = FakeDistributionService::DateMode;
    struct Case {
        Mode mode;
        long skew;
        const char* text;
        bool fromAnswer;
    } cases[] = {
        {Mode::Normal, 0, "", true},
        {Mode::Skewed, 7200, "", true},
        {Mode::Skewed, -86400, "", true},
        {Mode::Missing, 0, "", false},
        // An unreadable date keeps the call's success and no server time.
        {Mode::Unparsable, 0, "the day after tomorrow", false},
        {Mode::Unparsable, 0, "garbage 12", false},
        {Mode::Unparsable, 0, "Tue, 99 Foo 2026 03:46:09 GMT", false},
        {Mode::Unparsable, 0, "Mon, 15 Dec 2026 03:46:09 GMT", false}, // that day was a Tuesday
        {Mode::Unparsable, 0, "", false},
    };
    // A request starts with its construction time as serverTime, and only a readable Date header
    // replaces it. The unusable dates must not turn a successful call into an error.
    for (const auto& c : cases) {
        service.setDate(c.mode, c.skew, c.text);
        SOAPRequest request(soap, "CheckVersion");
        Poco::Timestamp built = request.serverTime;
        // The clock moves on first, so that a server time set by the call
        // could not equal the one of the construction.
        QeraTest::waitUntil([&] { return Poco::Timestamp() > built; });
        EXPECT_NO_THROW(request.execute());
        if (c.fromAnswer) {
            // The difference of two timestamps is in microseconds, so dividing by the resolution
            // of 1000000 gives seconds. A skew of 7200 then yields about 7200; the tolerance of 3
            // covers the time the call takes and the fraction cut from the header.
            Poco::Timestamp::TimeDiff offset = (request.serverTime - Poco::Timestamp()) / Poco::Timestamp::resolution();
            EXPECT_NEAR(c.skew, offset, 3) << c.skew;
            EXPECT_EQ(0, request.serverTime.epochMicroseconds() % 1000000) << "HTTP dates have whole seconds";
        } else {
            // Exact equality is possible because the value must be the untouched one from the
            // construction, not a fresh reading of the clock.
            EXPECT_EQ(built, request.serverTime) << c.text;
        }
    }
}

TEST_F(SOAPRequestTest, ReadsResultsByXPath) {
    service.setAnswer("GetItems",
                      SoapAnswer::items({SoapNode("Item").add("ID", "1").add("Name", "one"),
                                         SoapNode("Item").add("ID", "2").add("Name", "two")})
                          .output("iCount", "1,024")
                          .output("bFlag", "True")
                          .output("bOther", "true")
                          .output("sWord", "not a number"));
    SOAPRequest request(soap, "GetItems");
    // Names the elements that getResultEnum walks through; it matches the "Item" nodes of the
    // prepared answer.
    request.itemName = "Item";
    // Before execute there is no response: the list throws, while a single parameter reads as
    // empty text.
    EXPECT_THROW(request.getResultEnum(), Poco::NullPointerException);
    EXPECT_EQ("", request.getParam("iCount"));
    request.execute();
    EXPECT_EQ("GetItemsResult", request.resultName);
    // The path is made from the action's name with "Response" added, and the output parameters sit
    // beside the result element, not inside it.
    EXPECT_EQ("/soap:Envelope/soap:Body/GetItemsResponse/iCount", request.getResultXPath("iCount"));
    // The service's text is "1,024", so thousands separators have to be accepted.
    EXPECT_EQ(1024, request.getParamInt("iCount"));
    // Only the exact lower-case word counts as true. The service sent "True" here, which reads as
    // false without an error.
    EXPECT_FALSE(request.getParamBool("bFlag"));
    EXPECT_TRUE(request.getParamBool("bOther"));
    EXPECT_EQ("", request.getParam("sMissing"));
    // A missing parameter reads as empty text, and empty text is not a number. So the integer
    // getter throws where getParam just returns "".
    EXPECT_THROW(request.getParamInt("sMissing"), Poco::SyntaxException);
    EXPECT_THROW(request.getParamInt("sWord"), Poco::SyntaxException);
    std::vector<std::string> names;
    for (YEX::XMLEnum items = request.getResultEnum(); !items.done(); items.next())
        names.push_back(items.get("ID") + ":" + items.get("Name"));
    EXPECT_EQ((std::vector<std::string>{"1:one", "2:two"}), names);
}

TEST_F(SOAPRequestTest, FollowsRedirectsOfTheService) {
    // Status 307 asks for the same method and body at the new address, so the envelope must be
    // sent again at every hop.
    service.setRedirects(3, 307);
    SOAPRequest request(soap, "CheckVersion");
    EXPECT_NO_THROW(request.execute());
    auto calls = service.calls();
    // Three redirects make four calls: the first one and one for each hop. The ASSERT also
    // protects calls.back() below from an empty list.
    ASSERT_EQ(4u, calls.size());
    for (const auto& call : calls)
        EXPECT_EQ("CheckVersion", call.action) << call.path;
    EXPECT_EQ("/redirect/3/MobileHelper.asmx", calls.back().path);

    // Thirty hops exceed the client's limit. It must stop with an error of its own instead of
    // going round for as long as the service redirects.
    service.setRedirects(30, 302);
    SOAPRequest tooMany(soap, "CheckVersion");
    try {
        tooMany.execute();
        ADD_FAILURE() << "thirty redirects followed";
    } catch (const Poco::Net::HTTPException& e) {
        EXPECT_EQ(0u, e.message().find("Too many redirects")) << e.message();
    }
}

// A service that accepts and never answers is a network error like one that
// refuses the connection (callers offer a retry for those only).
TEST_F(SOAPRequestTest, SilentAndUnreachableServicesRaiseNetworkErrors) {
    QeraTest::SilentServer silent;
    SOAPObject hanging(silent.url("/MobileHelper.asmx"), FakeDistributionService::DEFAULT_NAMESPACE);
    // 0 seconds and 200000 microseconds, so the test waits a fifth of a second for the silent
    // server and not for the session's normal timeout.
    hanging.session->setTimeout(Poco::Timespan(0, 200000));
    SOAPRequest slow(hanging, "CheckVersion");
    try {
        slow.execute();
        ADD_FAILURE() << "a silent service answered";
    } catch (const Poco::Net::NetException& e) {
        EXPECT_NE(std::string::npos, e.displayText().find("did not answer in time")) << e.displayText();
    }
    EXPECT_FALSE(slow.response);

    // Nothing is meant to listen on this port, so the connection is refused at once. This is the
    // other half of the rule: both failures must be caught as NetException.
    int closedPort = QeraTest::freeLoopbackPort();
    SOAPObject nowhere("http://127.0.0.1:" + std::to_string(closedPort) + "/MobileHelper.asmx",
                       FakeDistributionService::DEFAULT_NAMESPACE);
    SOAPRequest unreachable(nowhere, "CheckVersion");
    EXPECT_THROW(unreachable.execute(), Poco::Net::NetException);
}

TEST(SOAPRequestHttpsTest, WorksOverTlsAndRefusesADowngrade) {
    // The test changes the process-wide default settings. This object is declared first, so its
    // destructor runs last, after the service and the client are gone.
    QeraTest::SavedNetworkSettings savedSettings;
    QeraTest::TempDir dir;
    QeraTest::TestCA ca(dir.path());
    QeraTest::TestCertificate cert = ca.issueLoopback();
    {
        YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        // Has to be set before the client connects: the service's certificate is issued by this
        // test authority, which the system's own list does not know.
        settings.caLocation = ca.certFile();
    }
    FakeDistributionService::Options options;
    // Only the address is stored in the options, so cert must outlive the service. Being declared
    // earlier, it is destroyed later.
    options.certificate = &cert;
    FakeDistributionService service(options);
    service.withState([](ServiceState& s) { s.accounts["someone@example.org"] = "secret"; });

    YEX::WebDataStorePoco store;
    SOAPObject soap(service.httpsUrl(), FakeDistributionService::DEFAULT_NAMESPACE);
    // The object refers to the store by pointer, so the store is declared before it and outlives
    // it.
    soap.dataStore = &store;
    SOAPRequest login(soap, "Login");
    login.addParam("sEMail", std::string("someone@example.org"));
    login.addParam("sPassword", std::string("secret"));
    login.execute();
    EXPECT_TRUE(service.lastCall().secure);
    // The cookie set by the Login answer must have reached the store, filed under the host without
    // scheme or port.
    EXPECT_FALSE(store.getCookie(FakeDistributionService::SESSION_COOKIE, "127.0.0.1").empty());

    // A redirect to the plain endpoint would carry the password in the clear.
    service.setRedirects(1, 307, "http://127.0.0.1:" + std::to_string(service.port()));
    SOAPRequest again(soap, "Login");
    again.addParam("sEMail", std::string("someone@example.org"));
    again.addParam("sPassword", std::string("secret"));
    EXPECT_THROW(again.execute(), Poco::Net::HTTPException);
    // The exception alone would not show whether the password had already left. The service
    // records its calls, and none of them may have come in over the plain port.
    for (const auto& call : service.calls())
        EXPECT_TRUE(call.secure) << call.path;
}

// An answer that breaks off while it is read (a gzip body that is corrupt
// right after its header) leaves the rest of its bytes on the kept
// connection; the next call must not read them as its own answer.
TEST(SOAPRequestNginxTest, ParseFailureDoesNotSpoilTheKeptSession) {
    ASSERT_TRUE(QeraTest::NginxServer::available()) << "nginx is missing (scripts/setup installs nginx-light)";
    QeraTest::TempDir dir;
    // A gzip header, then a deflate block of the reserved type 3 (the
    // inflater stops there), then far more than one read of padding.
    std::string corrupt("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x07", 11);
    corrupt += std::string(200000, 'x');
    // The folder must exist before the file is written into it, and nginx later serves it as its
    // root.
    Poco::File(dir.file("www")).createDirectories();
    QeraTest::writeFile(dir.file("www/corrupt.gz"), corrupt);

    QeraTest::NginxServer::Options options;
    options.root = dir.file("www");
    // nginx serves static files only to GET: the error page turns the POST
    // into one.
    options.serverConfig =
        "location = /corrupt.gz { error_page 405 =200 $uri; types { } "
        "default_type \"application/soap+xml; charset=utf-8\"; add_header Content-Encoding gzip; }\n"
        "location = /good { default_type \"application/soap+xml; charset=utf-8\"; return 200 "
        "'<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
        "<CheckVersionResponse xmlns=\"urn:test\"><CheckVersionResult>fine</CheckVersionResult>"
        "</CheckVersionResponse></soap:Body></soap:Envelope>'; }\n";
    Poco::File(dir.file("nginx")).createDirectories();
    QeraTest::NginxServer nginx(dir.file("nginx"), options);

    // Both requests go through this one object, because it holds the connection that is kept open
    // between calls.
    SOAPObject soap(nginx.url("/corrupt.gz"), "urn:test");
    SOAPRequest broken(soap, "CheckVersion");
    EXPECT_THROW(broken.execute(), Poco::Exception);
    EXPECT_FALSE(broken.response);

    // Only the address changes, host and port stay the same, so the next call could reuse the old
    // connection. A new SOAPObject would start with a fresh one and the test would show nothing.
    soap.url = nginx.url("/good");
    SOAPRequest next(soap, "CheckVersion");
    EXPECT_NO_THROW(next.execute());
    // The text proves that the call read its own answer and not what was left of the corrupt one.
    EXPECT_EQ("fine", next.result());
}
