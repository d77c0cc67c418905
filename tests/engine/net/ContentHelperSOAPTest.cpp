// Every action of the typed service client against the fake service: the
// parameters as the service receives them (names, order, left-out empties),
// the results as the client reads them, and every envelope through xmllint.
#include "net/ContentHelperSOAP.h"

#include "fakes/FakeDistributionService.h"
#include "net/ShareInformation.h"
#include "net/SOAPException.h"
#include "net/SOAPRequest.h"
#include "net/WebDataStorePoco.h"
#include "support/TestSupport.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using QeraFake::CloudTitle;
using QeraFake::FakeDistributionService;
using QeraFake::ReceivedCall;
using QeraFake::ServiceState;
using QeraFake::SoapAnswer;
using QeraFake::SoapNode;
using YEX::ContentHelperSOAP;
using YEX::SOAPRequest;

namespace {

using Names = std::vector<std::string>;

const char* const EMAIL = "reader@example.org";
// The markup characters are there on purpose: the sign-in in SetUp works only if the client
// escapes them and the service gets the same text back.
const char* const PASSWORD = "s3cret <&>";

// Collects one field of every item in the order of the answer, so a test can compare selection and
// order in one step.
std::vector<std::string> itemValues(SOAPRequest& request, const std::string& path) {
    std::vector<std::string> values;
    for (YEX::XMLEnum items = request.getResultEnum(); !items.done(); items.next())
        values.push_back(items.get(path));
    return values;
}

class ContentHelperSOAPTest : public ::testing::Test {
protected:
    // The account has to exist before the login. The calls are cleared afterwards, so each test
    // counts just its own and the login does not show up in them.
    void SetUp() override {
        service.withState([](ServiceState& s) { s.accounts[EMAIL] = PASSWORD; });
        client.reset(newClient());
        client->Login(EMAIL, PASSWORD);
        service.clearCalls();
    }

    // Every envelope the client sent is well-formed XML to xmllint.
    void TearDown() override {
        int index = 0;
        for (const auto& call : service.calls()) {
            // The files are numbered because one test may call the same action several times. The
            // check runs after each test of the fixture, including those that look at nothing but
            // results.
            std::string file = dir.file("envelope" + std::to_string(index++) + ".xml");
            QeraTest::writeFile(file, call.envelope);
            QeraTest::CommandResult lint = QeraTest::runShell("xmllint --noout " + QeraTest::shellQuote(file));
            EXPECT_EQ(0, lint.exitCode) << call.action << ": " << lint.output << call.envelope;
        }
    }

    // The caller owns the new client. All clients made here share the fixture's cookie store,
    // which therefore has to outlive them.
    ContentHelperSOAP* newClient() {
        auto* c = new ContentHelperSOAP(service.url());
        c->soap.dataStore = &store;
        return c;
    }

    // Expects exactly one call of the action, so it also catches a request that was sent twice.
    // With no call it reports the failure and returns an empty record, which spares the test a
    // crash on back().
    ReceivedCall only(const std::string& action) {
        auto calls = service.callsTo(action);
        EXPECT_EQ(1u, calls.size()) << action;
        return calls.empty() ? ReceivedCall() : calls.back();
    }

    QeraTest::TempDir dir;
    FakeDistributionService service;
    YEX::WebDataStorePoco store;
    // Declared last and so destroyed first, while the store it points to and the service still
    // exist.
    std::unique_ptr<ContentHelperSOAP> client;
};

} // namespace

TEST(ContentHelperSOAPSetupTest, DefaultsAndVocabulary) {
    // An empty address selects the built-in endpoint.
    ContentHelperSOAP client("");
    EXPECT_EQ(YEX::ContentHelperSOAP_DefaultEndPoint, client.soap.url);
    // A position of 0 means that the address starts with this text; finding it further on would
    // not do.
    EXPECT_EQ(0u, client.soap.url.find("https://"));
    EXPECT_NE(std::string::npos, client.soap.url.find("/MobileHelper.asmx"));
    EXPECT_EQ(ContentHelperSOAP::SOAP_NAMESPACE, client.soap.serviceNamespace);
    EXPECT_EQ(0u, ContentHelperSOAP::SOAP_NAMESPACE.find("http://"));
    EXPECT_EQ('/', ContentHelperSOAP::SOAP_NAMESPACE.back());
    // The fake service has its own copy of the namespace. If the two drifted apart, the other
    // tests would be talking to a service unlike the one the client expects.
    EXPECT_EQ(FakeDistributionService::DEFAULT_NAMESPACE, ContentHelperSOAP::SOAP_NAMESPACE);
    // These constants travel as text in the requests, so their exact spelling and case are part of
    // the protocol, however odd they look.
    EXPECT_EQ("vellDVD_VR", ContentHelperSOAP::ContentTypeVR);
    EXPECT_EQ("Physisch", ContentHelperSOAP::ContentTypePhysisch);
    EXPECT_EQ("lutMovieSmartTV_HD", ContentHelperSOAP::lutMovieSmartTV_HD);
    EXPECT_EQ("ShareSocial", ContentHelperSOAP::ShareSocial);
    EXPECT_EQ("Speed", ContentHelperSOAP::ReportStatusSpeed);
    EXPECT_EQ("RequestResetPassword", ContentHelperSOAP::DialogRequestResetPassword);
}

TEST_F(ContentHelperSOAPTest, SignInTravelsInTheSharedCookieStore) {
    // Set up signed in; a second client on the same store is signed in too.
    std::unique_ptr<ContentHelperSOAP> second(newClient());
    std::unique_ptr<SOAPRequest> subscriptions(second->GetSubscriptions());
    // The second client never called Login; the service recognised the account from the cookie
    // that the first one left in the store.
    EXPECT_EQ(EMAIL, service.lastCall().account);

    // Emptying the store signs out both clients, as neither keeps a session elsewhere.
    store.reset();
    try {
        // The temporary owner frees the request if the call should succeed against expectation.
        std::unique_ptr<SOAPRequest>(client->GetSubscriptions());
        ADD_FAILURE() << "signed out, yet served";
    } catch (const YEX::SOAPException& e) {
        EXPECT_EQ("Not signed in", e.message());
    }
    try {
        client->Login(EMAIL, "wrong");
        ADD_FAILURE() << "wrong password accepted";
    } catch (const YEX::SOAPException& e) {
        EXPECT_EQ("Invalid e-mail address or password", e.message());
    }
    // The login from SetUp was cleared, so this is the attempt with the wrong password.
    auto login = service.callsTo("Login").back();
    EXPECT_EQ((Names{"sEMail", "sPassword"}), login.params.childNames());
    EXPECT_EQ(EMAIL, login.params.value("sEMail"));
    EXPECT_EQ("wrong", login.params.value("sPassword"));
}

TEST_F(ContentHelperSOAPTest, CheckVersionGivesTheTextAndTheServerTime) {
    service.withState([](ServiceState& s) { s.requiredUpdateMessage = "Please update to 2.0"; });
    // The service's clock is set one hour ahead, so the client's own time cannot pass for the
    // server's.
    service.setDate(FakeDistributionService::DateMode::Skewed, 3600);
    // Starts at 0, far from any expected value, so a call that leaves it untouched fails the check
    // below.
    Poco::Timestamp serverTime(0);
    EXPECT_EQ("Please update to 2.0", client->CheckVersion(serverTime));
    // The difference of two timestamps is in microseconds and resolution() is 1000000, so
    // 3600000000 becomes 3600 seconds. Three seconds of tolerance cover the time the call takes.
    EXPECT_NEAR(3600, (serverTime - Poco::Timestamp()) / Poco::Timestamp::resolution(), 3);
    EXPECT_TRUE(only("CheckVersion").params.children.empty());

    // Without a date from the service the client falls back to its own clock, so the result has to
    // lie between the moments before and after the call. One second of slack is allowed at the
    // lower end.
    service.setDate(FakeDistributionService::DateMode::Missing);
    service.withState([](ServiceState& s) { s.requiredUpdateMessage.clear(); });
    Poco::Timestamp before;
    EXPECT_EQ("", client->CheckVersion(serverTime));
    EXPECT_GE(serverTime, before - Poco::Timespan(1, 0));
    EXPECT_LE(serverTime, Poco::Timestamp());
}

TEST_F(ContentHelperSOAPTest, GetContentPagesTheLibrary) {
    Poco::Timestamp since = Poco::DateTime(2020, 1, 1).timestamp();
    service.withState([&](ServiceState& s) {
        s.libraryVersion = 17;
        // Five titles, each changed one more day after "since", so the date excludes none of them.
        // Number 3 has a type that is not asked for.
        for (int i = 0; i < 5; ++i) {
            CloudTitle title;
            title.record = SoapNode("MyContent").add("LongProjectID", "id-" + std::to_string(i)).add("Title", "T" + std::to_string(i));
            title.contentType = i == 3 ? "Software" : "vellDVD";
            title.changed = since + Poco::Timespan(i + 1, 0, 0, 0, 0);
            s.titles.push_back(title);
        }
        CloudTitle gone;
        gone.record = SoapNode("MyContent").add("ProjectID", "99");
        // An invalid title must stay out of the page and turn up in GetInvalidContent instead.
        gone.invalid = true;
        s.titles.push_back(gone);
    });
    // The version goes both ways: 4 is sent as the one the client has, and the call overwrites it
    // with the service's 17.
    int version = 4;
    std::unique_ptr<SOAPRequest> page(client->GetContent({"vellDVD", "eBook"}, 1, 3, since, 120, 90, version));
    EXPECT_EQ(17, version);
    EXPECT_EQ("Content", page->resultName);
    EXPECT_EQ("MyContent", page->itemName);
    // After the type filter id-0, id-1, id-2 and id-4 are left. The range from 1 to 3 leaves out
    // its end, so it gives the second and third of them.
    EXPECT_EQ((Names{"id-1", "id-2"}), itemValues(*page, "LongProjectID"));

    auto call = only("GetContent");
    EXPECT_EQ((Names{"ContentTypes", "iStartIndex", "iEndIndex", "dtNewerThen", "iPicWidth", "iPicHeight", "iVersion"}),
              call.params.childNames());
    // The list repeats one element name for each type, in the order given.
    EXPECT_EQ((Names{"eContentType", "eContentType"}), call.params.child("ContentTypes")->childNames());
    EXPECT_EQ("eBook", call.params.child("ContentTypes")->children[1].text);
    EXPECT_EQ("2020-01-01T00:00:00Z", call.params.value("dtNewerThen"));
    EXPECT_EQ("4", call.params.value("iVersion"));

    // No types and a time of 0 are still sent, the latter as the start of 1970, not left out like
    // an empty text.
    std::unique_ptr<SOAPRequest> invalid(client->GetInvalidContent({}, Poco::Timestamp(0)));
    EXPECT_EQ((Names{"99"}), itemValues(*invalid, "ProjectID"));
    EXPECT_EQ((Names{"ContentTypes", "dtNewerThen"}), only("GetInvalidContent").params.childNames());
    EXPECT_EQ("1970-01-01T00:00:00Z", only("GetInvalidContent").params.value("dtNewerThen"));
}

TEST_F(ContentHelperSOAPTest, GetContentWithoutVersionFails) {
    // This answer has the items but no version.
    service.setAnswer("GetContent", SoapAnswer::items({}).named("Content"));
    int version = 3;
    EXPECT_THROW(client->GetContent({"vellDVD"}, 0, 1500, Poco::Timestamp(0), 0, 0, version), Poco::SyntaxException);
    // The caller's version must survive the failure; a changed one would make the next request
    // claim a state that was never received.
    EXPECT_EQ(3, version);
}

TEST_F(ContentHelperSOAPTest, ListActionsHandOverTheirItems) {
    service.withState([](ServiceState& s) {
        s.lists["stShops"] = {SoapNode("stShops").add("ShopID", "1"), SoapNode("stShops").add("ShopID", "2")};
        s.lists["stSubscription"] = {SoapNode("stSubscription").add("ID", "s1")};
        // Three categories, so that a start of 1 and a count of 2 leave out the first and return
        // c2 and c3.
        s.lists["ShopCategory"] = {SoapNode("ShopCategory").add("ID", "c1"), SoapNode("ShopCategory").add("ID", "c2"),
                                   SoapNode("ShopCategory").add("ID", "c3")};
        // Two articles against a requested count of one, which shows that numItems is passed on.
        s.lists["BlogArticle"] = {SoapNode("BlogArticle").add("ID", "b1"), SoapNode("BlogArticle").add("ID", "b2")};
    });
    // One row for each list action: the call, the names under which the client looks for the list
    // and its items, the field to compare, and the expected items and parameters. A new list
    // action needs a row here and its records above.
    struct Case {
        const char* action;
        std::function<SOAPRequest*()> call;
        const char* resultName;
        const char* itemName;
        const char* field;
        Names expectedItems;
        Names expectedParams;
    } cases[] = {
        {"GetShopsEx", [&] { return client->GetShopsEx(ContentHelperSOAP::VendorTypeWeb); }, "Shops", "stShops",
         "ShopID", {"1", "2"}, {"vendorType"}},
        {"GetShops", [&] { return client->GetShops(); }, "Shops", "stShops", "ShopID", {"1", "2"}, {}},
        {"GetSubscriptions", [&] { return client->GetSubscriptions(); }, "Subscription", "stSubscription", "ID",
         {"s1"}, {}},
        {"GetShopItems", [&] { return client->GetShopItems("Web", 7, -1, "", 1, 2, "space opera"); }, "shopCategory",
         "ShopCategory", "ID", {"c2", "c3"},
         {"vendorType", "ShopID", "CategoryID", "StartIndex", "MaxCount", "SearchQuery"}},
        {"GetBlogArticles", [&] { return client->GetBlogArticles(7, Poco::Timestamp(0), 1); }, "shopArticles",
         "BlogArticle", "ID", {"b1"}, {"shopID", "dateTime", "numItems"}},
    };
    for (auto& c : cases) {
        std::unique_ptr<SOAPRequest> request(c.call());
        EXPECT_EQ(c.resultName, request->resultName) << c.action;
        EXPECT_EQ(c.itemName, request->itemName) << c.action;
        EXPECT_EQ(c.expectedItems, itemValues(*request, c.field)) << c.action;
        // Each action is called once in the table, which is what only() relies on.
        EXPECT_EQ(c.expectedParams, only(c.action).params.childNames()) << c.action;
    }
    // -1 is sent as a number; it is not treated as an empty value, while the empty text next to it
    // would be a case of its own.
    EXPECT_EQ("-1", only("GetShopItems").params.value("CategoryID"));
    EXPECT_EQ("space opera", only("GetShopItems").params.value("SearchQuery"));
}

TEST_F(ContentHelperSOAPTest, GetShareInformationReadsFiveTexts) {
    service.withState([](ServiceState& s) {
        s.shareInformation.add("URL", "https://example.org/t/1")
            .add("ImageURL", "https://example.org/t/1.jpg")
            .add("DefaultText", "Watch this")
            .add("DefaultSubject", "A film")
            .add("PostURL", "https://example.org/post");
    });
    // The project id 5000000000 does not fit into 32 bits, so any narrowing on the way would
    // change the text the service receives.
    std::unique_ptr<YEX::ShareInformation> share(
        client->GetShareInformation(ContentHelperSOAP::ShareSocial, 5000000000ULL, "<xml/>", 4));
    EXPECT_EQ("https://example.org/t/1", share->url);
    EXPECT_EQ("https://example.org/t/1.jpg", share->imageURL);
    EXPECT_EQ("Watch this", share->defaultText);
    EXPECT_EQ("A film", share->defaultSubject);
    EXPECT_EQ("https://example.org/post", share->postURL);
    auto call = only("GetShareInformation");
    EXPECT_EQ((Names{"shareType", "iProjectID", "sServerXML", "iRating"}), call.params.childNames());
    EXPECT_EQ("5000000000", call.params.value("iProjectID"));
    // The XML is passed as text: it has to arrive as the same characters and not as a child
    // element of the request.
    EXPECT_EQ("<xml/>", call.params.value("sServerXML"));
}

TEST_F(ContentHelperSOAPTest, GetDownloadURLAndReports) {
    service.withState([](ServiceState& s) {
        // 4294967301 is 2^32 + 5; cut to 32 bits it would become 5 and no download would be found.
        s.downloads["4294967301"] = {"http://downloads.example.org/f.velldvd", ContentHelperSOAP::lutDVD};
    });
    std::string fileType;
    EXPECT_EQ("http://downloads.example.org/f.velldvd",
              client->GetDownloadURL(4294967301ULL, ContentHelperSOAP::lutMovie, 0, "<server/>",
                                     ContentHelperSOAP::LicenseTypePlay, fileType));
    EXPECT_EQ("lutDVD", fileType);
    auto download = only("GetDownloadURL");
    EXPECT_EQ((Names{"iProjectID", "LocalUploadType", "iScreenSize", "sServerXML", "LicenseType"}),
              download.params.childNames());
    EXPECT_EQ("4294967301", download.params.value("iProjectID"));
    // A screen size of 0 is sent; numbers are not left out the way empty texts are.
    EXPECT_EQ("0", download.params.value("iScreenSize"));
    // Project 1 has no download stored, so the service answers with a fault and not with an empty
    // address.
    EXPECT_THROW(client->GetDownloadURL(1, "lutMovie", 0, "", "Play", fileType), YEX::SOAPException);

    // 4000000000 is above 2147483647, the largest signed 32-bit number, so the size has to stay
    // unsigned up to the wire.
    EXPECT_EQ(0, client->ReportEx2(4294967301ULL, "lutMovie", 4000000000u, "", "guid-1",
                                   ContentHelperSOAP::ReportStatusComplete, "", 512, "http://d.example.org/f"));
    // The two empty texts of the call are left out and the other parameters keep their order.
    EXPECT_EQ((Names{"iProjectID", "LocalUploadType", "lDownloadSize", "sGUID", "Status", "lSpeed", "sURL"}),
              only("ReportEx2").params.childNames());
    EXPECT_EQ("4000000000", only("ReportEx2").params.value("lDownloadSize"));
    client->ReportEx(7, "lutMovie", 10, "Machine", "guid-1", "Failed", "<s/>");
    EXPECT_EQ((Names{"iProjectID", "LocalUploadType", "lDownloadSize", "sMachineName", "sGUID", "Status",
                     "sServerXML"}),
              only("ReportEx").params.childNames());
    // Counted before the prepared answers below come into play: one report from each of the two
    // actions.
    service.withState([](ServiceState& s) { EXPECT_EQ(2u, s.reports.size()); });

    // A result that is missing or no number.
    for (const SoapAnswer& answer : {SoapAnswer::none(), SoapAnswer::text("many")}) {
        service.setAnswer("ReportEx2", answer);
        // Neither a missing result nor "many" may be read as 0, which is the value a successful
        // report returned above.
        EXPECT_THROW(client->ReportEx2(1, "lutMovie", 1, "", "g", "Speed", "", 1, ""), Poco::SyntaxException);
    }
}

TEST_F(ContentHelperSOAPTest, RegisterDeviceLeavesOutAnEmptyMachineName) {
    // The last argument decides between adding and removing: true stores the device under its
    // GUID, and the second call with false takes it away again.
    client->RegisterDevice("Living room", "None", "guid-7", true);
    service.withState([](ServiceState& s) { EXPECT_EQ("Living room", s.devices["guid-7"]); });
    client->RegisterDevice("", "None", "guid-7", false);
    auto calls = service.callsTo("RegisterDevice");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ((Names{"sMachineName", "CloudType", "sGUID", "Register"}), calls[0].params.childNames());
    EXPECT_EQ("true", calls[0].params.value("Register"));
    // The empty name drops out while false is still written as text, so the service can tell a
    // removal from a missing flag.
    EXPECT_EQ((Names{"CloudType", "sGUID", "Register"}), calls[1].params.childNames());
    EXPECT_EQ("false", calls[1].params.value("Register"));
    service.withState([](ServiceState& s) { EXPECT_EQ(0u, s.devices.count("guid-7")); });
}

TEST_F(ContentHelperSOAPTest, GetDialogFieldsGivesTextsAndFields) {
    service.withState([](ServiceState& s) {
        s.dialogs["Register"] = SoapNode("Register")
                                    .add("sTitle", "Create an account")
                                    .add("sIconURL", "https://example.org/icon.png")
                                    .add("sButtonText", "Register")
                                    .add(SoapNode("clsFieldItem").add("Name", "email"))
                                    .add(SoapNode("clsFieldItem").add("Name", "password"));
    });
    std::string title, icon, button;
    // The three texts come back through the reference arguments and the fields through the
    // request, which the caller owns.
    std::unique_ptr<SOAPRequest> fields(client->GetDialogFields(ContentHelperSOAP::DialogRegister, title, icon, button));
    EXPECT_EQ("Create an account", title);
    EXPECT_EQ("https://example.org/icon.png", icon);
    EXPECT_EQ("Register", button);
    EXPECT_EQ("FieldItem", fields->resultName);
    // The texts stand beside the fields in the same answer, yet the enumeration yields just the
    // two fields.
    EXPECT_EQ((Names{"email", "password"}), itemValues(*fields, "Name"));
    EXPECT_EQ("Register", only("GetDialogFields").params.value("Dialog"));
}

TEST_F(ContentHelperSOAPTest, UnlockCodeAnswers) {
    service.withState([](ServiceState& s) {
        // A code maps to whether it is accepted and to the message for the user. A code missing
        // from this table is refused with the service's own text.
        s.codes["GOOD-CODE"] = {true, "Enjoy your film"};
        s.codes["USED-CODE"] = {false, "Already redeemed"};
    });
    struct Case {
        const char* code;
        bool accepted;
        const char* message;
    } cases[] = {
        {"GOOD-CODE", true, "Enjoy your film"},
        {"USED-CODE", false, "Already redeemed"},
        {"UNKNOWN", false, "This code is not valid."},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(c.accepted, client->UnlockCode(c.code, message, "")) << c.code;
        // The message is handed over on refusal too, so the user can be told why.
        EXPECT_EQ(c.message, message) << c.code;
    }
    // An empty result counts as refused and must not throw; the message beside it is still read.
    service.setAnswer("UnlockCode", SoapAnswer::text("").output("sMessage", "Try later"));
    std::string message;
    EXPECT_FALSE(client->UnlockCode("X", message, "pid-1"));
    EXPECT_EQ("Try later", message);
    EXPECT_EQ((Names{"sCode", "PID"}), service.callsTo("UnlockCode").back().params.childNames());
    // The first call came from the table with an empty third argument, so PID is missing there,
    // while the last call has it.
    EXPECT_EQ((Names{"sCode"}), service.callsTo("UnlockCode").front().params.childNames());
}

TEST_F(ContentHelperSOAPTest, SyncCloudDataExchangesValues) {
    Poco::Timestamp t1 = Poco::DateTime(2021, 3, 4, 5, 6, 7).timestamp();
    // The quarter second at the end shows whether fractions survive the way from the service to
    // the client.
    Poco::Timestamp t2 = Poco::DateTime(2022, 1, 2, 3, 4, 5, 250).timestamp();
    service.withState([&](ServiceState& s) { s.cloudData["__global/volume"] = {"0.5", t2}; });

    // Nothing to send: an empty "data" element, then "since".
    auto values = client->SyncCloudData({}, Poco::Timestamp(0));
    ASSERT_EQ(1u, values.size());
    EXPECT_EQ("__global/volume", values[0].name);
    EXPECT_EQ("0.5", values[0].content);
    EXPECT_EQ(t2, values[0].modified);
    auto first = only("SyncCloudData");
    // "data" stays in the request even with nothing in it, unlike an empty text.
    EXPECT_EQ((Names{"data", "since"}), first.params.childNames());
    EXPECT_TRUE(first.params.child("data")->children.empty());

    std::vector<ContentHelperSOAP::CloudData> changed = {{"item-1/rating", "4", t1}, {"item-1/note", "", t1}};
    // The service keeps fractions of seconds, "since" goes in whole seconds.
    values = client->SyncCloudData(changed, t2 + Poco::Timespan(1, 0));
    EXPECT_TRUE(values.empty());
    auto second = service.callsTo("SyncCloudData").back();
    const SoapNode* data = second.params.child("data");
    ASSERT_TRUE(data);
    ASSERT_EQ(2u, data->children.size());
    EXPECT_EQ((Names{"ID", "data", "date"}), data->children[0].childNames());
    EXPECT_EQ("2021-03-04T05:06:07Z", data->children[0].value("date"));
    EXPECT_EQ((Names{"ID", "date"}), data->children[1].childNames()) << "an empty value is left out";
    // Values are sent and fetched in the same call, so the new rating is already stored by the
    // time the empty list returns.
    service.withState([&](ServiceState& s) { EXPECT_EQ("4", s.cloudData["item-1/rating"].content); });

    client->RemoveCloudData("item-1/rating");
    // The removal names the value by its full id, with the item in front of the slash.
    EXPECT_EQ("item-1/rating", only("RemoveCloudData").params.value("searchID"));
    service.withState([&](ServiceState& s) { EXPECT_EQ(0u, s.cloudData.count("item-1/rating")); });
}

TEST_F(ContentHelperSOAPTest, SendSupportRequestWithAndWithoutAttachment) {
    service.withState([](ServiceState& s) {
        s.supportResult = "Ticket 12";
        s.supportURL = "https://example.org/ticket/12";
    });
    std::string report(5000, '\0');
    // As 31 is odd, i * 31 runs through all 256 byte values, zero included, before it repeats. A
    // transfer that treats the attachment as text would damage it.
    for (std::size_t i = 0; i < report.size(); ++i)
        report[i] = static_cast<char>(i * 31);
    std::istringstream attachment(report);
    std::string url;
    EXPECT_EQ("Ticket 12", client->SendSupportRequest(EMAIL, "Playback", "It stops", &attachment, "report.zip", url));
    EXPECT_EQ("https://example.org/ticket/12", url);
    // A null stream stands for no attachment. Message, attachment and file name then all drop out
    // of the request.
    EXPECT_EQ("Ticket 12", client->SendSupportRequest(EMAIL, "Again", "", nullptr, "", url));

    auto calls = service.callsTo("SendSupportRequest");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ((Names{"sEMail", "sSubject", "sMessage", "Attachment", "sAttachmentFilename"}),
              calls[0].params.childNames());
    EXPECT_EQ((Names{"sEMail", "sSubject"}), calls[1].params.childNames());
    service.withState([&](ServiceState& s) {
        ASSERT_EQ(2u, s.supportRequests.size());
        // Compares the attachment after the service has decoded it, so line breaks in the encoded
        // text must not harm the content.
        EXPECT_EQ(report, s.supportRequests[0].value("DecodedAttachment"));
    });
    // 72 characters a line on the wire.
    const std::string& envelope = calls[0].envelope;
    // The 12 is the length of "<Attachment>", so the text starts right after the tag. The first
    // line ends at a carriage return, or at the "&" that begins one written as a character
    // reference.
    std::string text = envelope.substr(envelope.find("<Attachment>") + 12);
    std::string firstLine = text.substr(0, text.find_first_of("\r&"));
    EXPECT_EQ(72u, firstLine.size()) << text.substr(0, 200);
}

TEST_F(ContentHelperSOAPTest, ActivateActionTokenGivesNamesAndValues) {
    service.withState([](ServiceState& s) {
        s.actionTokens["ABC123"] = {{"action", "signin"}, {"email", "new@example.org"}, {"updateShops", "1"}};
    });
    auto values = client->ActivateActionToken("ABC123");
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"action", "signin"}, {"email", "new@example.org"}, {"updateShops", "1"}}),
              values);
    // An unknown token is an exception, not an empty map, so a caller can tell it from a token
    // without values.
    EXPECT_THROW(client->ActivateActionToken("NOPE"), YEX::SOAPException);

    // The same name twice in one answer: the map holds one entry for it, and the later value
    // replaces the earlier one.
    service.setAnswer("ActivateActionToken",
                      SoapAnswer::items({SoapNode("NameValue").add("Name", "action").add("Value", "first"),
                                         SoapNode("NameValue").add("Name", "action").add("Value", "second")}));
    EXPECT_EQ("second", client->ActivateActionToken("ABC123")["action"]);
}

TEST_F(ContentHelperSOAPTest, AuthenticatePurchaseSendsRecords) {
    service.withState([](ServiceState& s) { s.purchaseResult = "accepted"; });
    // The first record is complete, the second has neither vendor id nor signature, so both forms
    // are checked in one request.
    std::vector<ContentHelperSOAP::PurchaseAuthentification> purchases(2);
    purchases[0].projectId = "p-1";
    purchases[0].licenseId = 12;
    purchases[0].vendorId = "web.product.1";
    purchases[0].signature = "c2lnbmF0dXJl";
    purchases[1].projectId = "p-2";
    purchases[1].licenseId = -3;
    EXPECT_EQ("accepted", client->AuthenticatePurchase(ContentHelperSOAP::VendorTypeWeb, 7, purchases));
    auto call = only("AuthenticatePurchase");
    EXPECT_EQ((Names{"vendorType", "shopID", "purchases"}), call.params.childNames());
    const SoapNode* list = call.params.child("purchases");
    ASSERT_EQ(2u, list->children.size());
    EXPECT_EQ((Names{"ProjectID", "LicenseID", "VendorID", "Signature"}), list->children[0].childNames());
    EXPECT_EQ("12", list->children[0].value("LicenseID"));
    // The empty texts are left out for each record separately; the full record before it does not
    // matter.
    EXPECT_EQ((Names{"ProjectID", "LicenseID"}), list->children[1].childNames());
    // A negative licence id keeps its sign and is not taken for a missing one.
    EXPECT_EQ("-3", list->children[1].value("LicenseID"));
}

TEST_F(ContentHelperSOAPTest, RarelyUsedActions) {
    service.withState([](ServiceState& s) {
        // The tagging is stored under a negative id, so the number has to be sent with its sign to
        // be found.
        s.tagging["-5"] = "<Tagging/>";
        s.hello.add("sMessage", "Welcome").add("sURL", "https://example.org/news").add("sPicURL", "").add("MessageType", "2");
    });
    EXPECT_EQ("<Tagging/>", client->GetTagging(-5));
    std::string message, url, picture, type;
    client->Hello(true, Poco::DateTime(2023, 6, 7, 8, 9, 10).timestamp(), "1.0.0.1", message, url, picture, type);
    EXPECT_EQ("Welcome", message);
    EXPECT_EQ("https://example.org/news", url);
    // An element that is present but empty reads as an empty text and does not fail.
    EXPECT_EQ("", picture);
    EXPECT_EQ("2", type);
    auto hello = only("Hello");
    EXPECT_EQ((Names{"bFirstStart", "dtDate", "sPrevVersion"}), hello.params.childNames());
    // This flag travels as "1", whereas Register in RegisterDevice travels as "true"; the two
    // forms must not be made alike.
    EXPECT_EQ("1", hello.params.value("bFirstStart"));
    EXPECT_EQ("2023-06-07T08:09:10Z", hello.params.value("dtDate"));
}
