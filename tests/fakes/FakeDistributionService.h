// A stateful stand-in for the distribution service's SOAP 1.2 web service,
// on loopback over HTTP and (with a test certificate) HTTPS.
//
// Wire: POST to the endpoint path with "application/soap+xml"; the request
// envelope must be SOAP 1.2 with the action element in the service's
// namespace. Answers use the envelope prefix "soap" and unprefixed action
// elements: <ActionResponse xmlns=NS><ActionResult>...</ActionResult>
// further output elements...</ActionResponse>, where the lists of some
// actions have their own result element ("Content" of GetContent, "Shops"
// of GetShopsEx, ...). Faults are HTTP 500 with
// soap:Fault/soap:Reason/soap:Text. Every answer carries a "Date" header.
//
// Behaviour is data-driven: the built-in actions read and change a
// ServiceState (accounts, titles, item lists, cloud data, codes, ...), and
// setHandler replaces or adds the behaviour of any action. Every request is
// recorded. Switches inject faults, wrong content types, HTTP errors,
// redirect chains, skewed or broken dates and slow answers.
//
// Strict by default, as the real service: the parameters of an action it
// knows must come in the order of its interface, each at most once, none
// unknown and none empty (a list may be an empty element; the fields of
// its records may not); account-bound actions need the session cookie of
// a Login. A call that breaks a rule is answered with a fault and keeps
// the rule it broke in ReceivedCall::protocolError.
#pragma once

#include "support/TestCertificates.h"

#include <Poco/Timestamp.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QeraFake {

// One element of a SOAP message as the fake reads and writes it: a name,
// its text and its child elements.
struct SoapNode {
    std::string name;
    std::string text;
    std::vector<SoapNode> children;

    SoapNode() = default;
    explicit SoapNode(std::string name, std::string text = "");

    // Appends a child; returns *this so that records can be chained.
    SoapNode& add(const SoapNode& child);
    SoapNode& add(const std::string& childName, const std::string& childText);

    const SoapNode* child(const std::string& childName) const;
    bool has(const std::string& childName) const { return child(childName) != nullptr; }
    // The text of the first child of that name; fallback when there is none.
    std::string value(const std::string& childName, const std::string& fallback = "") const;
    std::vector<const SoapNode*> all(const std::string& childName) const;
    // Names of the children, in order.
    std::vector<std::string> childNames() const;
};

// One request as the service received it.
struct ReceivedCall {
    std::string method;
    std::string path;
    bool secure = false;
    std::string contentType;
    std::string cookie;
    std::string userAgent;
    std::string acceptEncoding;
    std::string envelope;        // the request body as received
    std::string action;          // local name of the action element; "" when unreadable
    std::string actionNamespace; // its namespace URI
    SoapNode params;             // the action element and its parameters
    std::string account;         // e-mail of the signed-in session, "" none
    std::string protocolError;   // the rule of the interface it broke, "" none
};

// What the service answers to one call.
struct SoapAnswer {
    std::string resultElement;           // name of the result element; "" for
                                         // the action's name + "Result"
    std::string result;                  // text of the result element
    std::vector<SoapNode> resultItems;   // children of <ActionResult> (lists, records)
    bool withResult = true;              // false: no <ActionResult> at all
    std::vector<SoapNode> outputs;       // further children of <ActionResponse>
    std::string fault;                   // not empty: a SOAP fault with this text
    bool rawFault = false;               // the fault text as it is, without the
                                         // service's "... ---> " lead-in
    std::vector<std::pair<std::string, std::string>> cookies; // Set-Cookie name, value

    static SoapAnswer text(const std::string& result);
    static SoapAnswer items(const std::vector<SoapNode>& items);
    static SoapAnswer failure(const std::string& message, bool raw = false);
    static SoapAnswer none(); // a response element without result
    SoapAnswer& output(const std::string& name, const std::string& text);
    SoapAnswer& output(const SoapNode& node);
    SoapAnswer& named(const std::string& element);
};

// A title of the account's cloud library.
struct CloudTitle {
    SoapNode record;                 // the "MyContent" element as sent
    std::string contentType;         // its "eContentType" (filtering)
    Poco::Timestamp changed;         // compared with "dtNewerThen"
    bool invalid = false;            // listed by GetInvalidContent instead
};

// The fields of a "MyContent" record; an empty text leaves its element out.
struct TitleRecord {
    std::string longProjectId;
    std::string projectId;
    std::string contentType = "vellDVD_HD";
    std::string serverXML;
    std::string shopId;
    std::string title;
    std::string orderDate;   // ISO 8601
    std::string releaseDate; // ISO 8601
    std::string pictureURL;
    std::string description;
    std::string year;
    std::vector<std::pair<std::string, std::string>> entries;  // Tagging/Entries/Entry: Type, Name
    std::vector<std::string> categories;                       // Categories/Category
    std::vector<std::pair<std::string, std::string>> chapters; // ChapterDetail: Name, Runtime

    SoapNode node() const;
    CloudTitle cloudTitle(const Poco::Timestamp& changed = Poco::Timestamp(), bool invalid = false) const;
};

// One synchronised per-user value.
struct CloudValue {
    std::string content;
    Poco::Timestamp modified;
};

// What the built-in actions work on. Later features add their data here;
// anything an action lists as items can also come from `lists`.
struct ServiceState {
    std::map<std::string, std::string> accounts; // e-mail -> password
    std::string requiredUpdateMessage;           // CheckVersion's result
    int libraryVersion = 1;                      // "iVersion" of GetContent
    std::vector<CloudTitle> titles;
    // Item lists by item element name: "stShops", "stSubscription",
    // "ShopCategory", "BlogArticle", ...
    std::map<std::string, std::vector<SoapNode>> lists;
    // GetDownloadURL: "iProjectID" -> (URL, "FileType").
    std::map<std::string, std::pair<std::string, std::string>> downloads;
    // UnlockCode: code -> (accepted, "sMessage").
    std::map<std::string, std::pair<bool, std::string>> codes;
    std::map<std::string, CloudValue> cloudData;          // "ID" -> value
    std::map<std::string, std::map<std::string, std::string>> actionTokens;
    // GetDialogFields: dialog id -> node with "sTitle", "sIconURL",
    // "sButtonText" and "clsFieldItem" children.
    std::map<std::string, SoapNode> dialogs;
    // ExecuteDialog: dialog id -> its "sMessage". "Register" opens the
    // account of its EMail and Password fields, "RequestResetPassword"
    // starts a reset for its EMail field, "ExecuteResetPassword" gives that
    // account the Password field's value (faults when none was started).
    std::map<std::string, std::string> dialogMessages;
    std::string resetEmail; // the address of the reset started last
    SoapNode shareInformation{"GetShareInformationResult"}; // its children
    std::map<std::string, std::string> tagging;             // "iProjectID" -> text
    std::string supportResult = "OK";
    std::string supportURL;
    std::string purchaseResult;
    SoapNode hello{"Hello"}; // "sMessage", "sURL", "sPicURL", "MessageType"
    // Records of what callers sent.
    std::map<std::string, std::string> devices; // "sGUID" -> "sMachineName"
    std::vector<SoapNode> reports;              // ReportEx2 / ReportEx
    // The number ReportEx2 answers, by "Status" ("0" for the others).
    std::map<std::string, std::string> reportResults;
    std::vector<SoapNode> syncRequests;         // SyncCloudData, as received
    // SendSupportRequest, as received; an attachment also as
    // "DecodedAttachment". Its Base64 text must come in lines of 72
    // characters ending in CR LF (the last may be shorter), else a fault.
    std::vector<SoapNode> supportRequests;
    std::vector<SoapNode> purchases;            // AuthenticatePurchase
    std::vector<SoapNode> executedDialogs;      // ExecuteDialog
    // Open sessions: cookie value -> e-mail.
    std::map<std::string, std::string> sessions;
};

class FakeDistributionService {
public:
    static const std::string DEFAULT_NAMESPACE;
    static const std::string ENDPOINT_PATH;  // "/MobileHelper.asmx"
    static const std::string SESSION_COOKIE; // name of the sign-in cookie
    static const std::string CONTENT_TYPE;   // "application/soap+xml; charset=utf-8"
    static const std::string NS_SOAP12;

    struct Options {
        // Also serve HTTPS with this certificate.
        const QeraTest::TestCertificate* certificate = nullptr;
        std::string serviceNamespace = DEFAULT_NAMESPACE;
    };

    // A handler sees the call and the state (locked while it runs).
    using Handler = std::function<SoapAnswer(const ReceivedCall&, ServiceState&)>;

    FakeDistributionService();
    explicit FakeDistributionService(const Options& options);
    ~FakeDistributionService();
    FakeDistributionService(const FakeDistributionService&) = delete;
    FakeDistributionService& operator=(const FakeDistributionService&) = delete;

    std::string url() const;      // http://127.0.0.1:<port>/MobileHelper.asmx
    std::string httpsUrl() const; // the same over HTTPS; "" without certificate
    int port() const;
    int sslPort() const;
    const std::string& serviceNamespace() const { return _namespace; }

    // Runs f with the state locked (handlers run under the same lock).
    void withState(const std::function<void(ServiceState&)>& f);

    // Behaviour of one action: a handler, a fixed answer, or a fault every
    // time (an empty text removes the fault).
    void setHandler(const std::string& action, Handler handler);
    void setAnswer(const std::string& action, const SoapAnswer& answer);
    void failAction(const std::string& action, const std::string& message, bool raw = false);

    // Account-bound actions need the session cookie of a Login (default on).
    void setRequireSignIn(bool require);
    // The parameter rules of the interface (default on).
    void setStrict(bool strict);
    // Every call that broke a rule of the interface, as "Action: rule".
    std::vector<std::string> protocolErrors() const;

    // Content-Type of SOAP answers; "" sends none.
    void setContentType(const std::string& contentType);
    // Every request gets this HTTP status with this body (contentType ""
    // sends no Content-Type); 0 ends it.
    void setHttpFailure(int status, const std::string& contentType = "text/html; charset=utf-8",
                        const std::string& body = "<html><body>failure</body></html>");
    // The endpoint answers with count redirects of the given status before it
    // serves; the hops are "<base>/redirect/<n>/MobileHelper.asmx" with base
    // "" (relative) or e.g. the plain URL of this service for https -> http.
    void setRedirects(int count, int status = 307, const std::string& base = "");

    enum class DateMode { Normal, Skewed, Unparsable, Missing };
    // Date header of every answer; Skewed adds skewSeconds to the clock,
    // Unparsable sends unparsableText.
    void setDate(DateMode mode, long skewSeconds = 0, const std::string& unparsableText = "the day after tomorrow");

    // Waits this long before answering (stopped early by destruction).
    void setDelay(int milliseconds);
    // Holds the answers to the action ("": to every action) back (the call
    // is received and listed first) until releaseAnswers() or the service's
    // end: a test that needs a call to be still under way when it acts
    // makes it last so, however slow the machine.
    void holdAnswers(const std::string& action = "");
    void releaseAnswers();

    // Stops serving: its ports are closed (connections are refused) until
    // the service is destroyed.
    void close();

    std::vector<ReceivedCall> calls() const;
    std::vector<ReceivedCall> callsTo(const std::string& action) const;
    ReceivedCall lastCall() const; // throws std::runtime_error when none
    void clearCalls();

    class Impl;

private:
    std::unique_ptr<Impl> _impl;
    std::string _namespace;
};

} // namespace QeraFake
