/*
 * Runs a SOAP 1.2 service on a local HTTP port, and on an HTTPS port when a certificate is given,
 * answering from an in-memory state that tests can read and change. Each request becomes a
 * ReceivedCall, is logged, passes the configured disturbances and checks, and then goes to a
 * test's handler or a built-in action, whose SoapAnswer is written back as XML. SoapNode is the
 * tree used for parameters, records and answers alike. One recursive mutex guards state and
 * settings, while held answers wait under a second one. Closing or destroying the service must
 * first wake waiting requests.
 */
#include "fakes/FakeDistributionService.h"

#include <Poco/Base64Decoder.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/DOM/Text.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/Event.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPCookie.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/NumberParser.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>
#include <Poco/UUIDGenerator.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace QeraFake {

const std::string FakeDistributionService::DEFAULT_NAMESPACE = "http://services.qera-player.example/";
// Compared exactly with the request path once a redirect prefix has been cut off, so any other
// path gets a 404.
const std::string FakeDistributionService::ENDPOINT_PATH = "/MobileHelper.asmx";
// Login issues the cookie under this name and handle() looks the session up by the same name, so
// both sides must share it.
const std::string FakeDistributionService::SESSION_COOKIE = "QeraServiceSession";
// The initial Content-Type of answers and faults; setContentType() replaces it for one service
// without touching this constant.
const std::string FakeDistributionService::CONTENT_TYPE = "application/soap+xml; charset=utf-8";
// Serves both directions: handle() demands it on the request's envelope and body, and the answers
// declare it.
const std::string FakeDistributionService::NS_SOAP12 = "http://www.w3.org/2003/05/soap-envelope";

// ---------------------------------------------------------------- SoapNode

SoapNode::SoapNode(std::string name_, std::string text_) : name(std::move(name_)), text(std::move(text_)) {}

// Stores a copy, so a child must be complete before it is added; later changes to the original do
// not show here. Returning the parent lets calls chain, each adding a sibling:
// SoapNode("Entry").add("Type", t).add("Name", n) yields one Entry with two children.
SoapNode& SoapNode::add(const SoapNode& childNode) {
    children.push_back(childNode);
    return *this;
}

SoapNode& SoapNode::add(const std::string& childName, const std::string& childText) {
    return add(SoapNode(childName, childText));
}

// Returns the first child of that name, or null. The pointer refers into the children list, so it
// must not be kept across an add() to this node.
const SoapNode* SoapNode::child(const std::string& childName) const {
    for (const auto& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

// The fallback stands in only for a missing child. A child that is present but empty yields its
// empty text, so callers that must tell the two apart use child().
std::string SoapNode::value(const std::string& childName, const std::string& fallback) const {
    const SoapNode* c = child(childName);
    return c ? c->text : fallback;
}

// Keeps document order and returns pointers into this node, which has to outlive the result and
// stay unchanged meanwhile.
std::vector<const SoapNode*> SoapNode::all(const std::string& childName) const {
    std::vector<const SoapNode*> out;
    for (const auto& c : children)
        if (c.name == childName)
            out.push_back(&c);
    return out;
}

// Names come in document order with repeats kept, so a test can check both the order and the
// number of elements.
std::vector<std::string> SoapNode::childNames() const {
    std::vector<std::string> names;
    for (const auto& c : children)
        names.push_back(c.name);
    return names;
}

// ------------------------------------------------------------- TitleRecord

SoapNode TitleRecord::node() const {
    // Empty fields are left out instead of being written as empty elements, so a record shows only
    // what was filled in. The order of the calls below is the order of the elements in the XML.
    SoapNode record("MyContent");
    auto field = [&record](const std::string& name, const std::string& text) {
        if (!text.empty())
            record.add(name, text);
    };
    field("LongProjectID", longProjectId);
    field("ProjectID", projectId);
    field("ContentType", contentType);
    field("ServerXML", serverXML);
    field("ShopID", shopId);
    field("Title", title);
    field("OrderDate", orderDate);
    field("ReleaseDate", releaseDate);
    field("PictureURL", pictureURL);
    field("Description", description);
    // Tagging collects year, entries and chapters and is attached at the end only if it received
    // something; add() copies, so attaching it earlier would lose the children.
    SoapNode tagging("Tagging");
    if (!year.empty())
        tagging.add("Year", year);
    if (!entries.empty()) {
        SoapNode list("Entries");
        // Each pair gives one Entry: first is written as Type, second as Name.
        for (const auto& entry : entries)
            list.add(SoapNode("Entry").add("Type", entry.first).add("Name", entry.second));
        tagging.add(list);
    }
    if (!chapters.empty()) {
        SoapNode list("ChapterDetails");
        for (const auto& chapter : chapters) {
            SoapNode detail("ChapterDetail");
            detail.add("Name", chapter.first);
            // A chapter without a running time keeps its Name and simply has no Runtime element.
            if (!chapter.second.empty())
                detail.add("Runtime", chapter.second);
            list.add(detail);
        }
        tagging.add(list);
    }
    if (!tagging.children.empty())
        record.add(tagging);
    if (!categories.empty()) {
        SoapNode list("Categories");
        for (const auto& category : categories)
            list.add("Category", category);
        record.add(list);
    }
    return record;
}

// The content type is repeated beside the record because GetContent and GetInvalidContent filter
// on the CloudTitle's own field and never look inside the record. The invalid flag decides which
// of these two actions lists the title.
CloudTitle TitleRecord::cloudTitle(const Poco::Timestamp& changed, bool invalid) const {
    CloudTitle title;
    title.record = node();
    title.contentType = contentType;
    title.changed = changed;
    title.invalid = invalid;
    return title;
}

// -------------------------------------------------------------- SoapAnswer

SoapAnswer SoapAnswer::text(const std::string& result) {
    // The text becomes the content of the result element, which answerSoap() names after the
    // action unless named() sets another name.
    SoapAnswer a;
    a.result = result;
    return a;
}

SoapAnswer SoapAnswer::items(const std::vector<SoapNode>& items) {
    SoapAnswer a;
    a.resultItems = items;
    return a;
}

// The message is also the mark of a fault: answerSoap() sends one only when it is not empty, so
// failure("") would go out as an ordinary answer. With raw set, the message is sent without the
// prefix that answerFault() otherwise puts before it.
SoapAnswer SoapAnswer::failure(const std::string& message, bool raw) {
    SoapAnswer a;
    a.fault = message;
    a.rawFault = raw;
    return a;
}

// For actions without a return value: the response element then holds only the outputs, if there
// are some.
SoapAnswer SoapAnswer::none() {
    SoapAnswer a;
    a.withResult = false;
    return a;
}

// Outputs are written after the result element in the order they were added. Returning the answer
// itself allows chaining onto text(), items() or none().
SoapAnswer& SoapAnswer::output(const std::string& name, const std::string& value) {
    outputs.emplace_back(name, value);
    return *this;
}

SoapAnswer& SoapAnswer::output(const SoapNode& node) {
    outputs.push_back(node);
    return *this;
}

// Replaces the default element name, which is the action followed by "Result". GetContent, for
// instance, answers in "Content" and not in "GetContentResult".
SoapAnswer& SoapAnswer::named(const std::string& element) {
    resultElement = element;
    return *this;
}

namespace {

// A parameter the service cannot read: answered with a fault, as a real
// service does for malformed input.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Works character by character, so the ampersand of an inserted entity is not escaped again: "a&b"
// becomes "a&amp;b". Double quotes are covered because answerSoap() also uses this for an
// attribute value.
std::string escapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Recursively writes a node as XML, its text first and its children after it. Only the text is
// escaped; names are written as they are and must be valid XML names. A node with neither text nor
// children becomes a self-closing element.
void writeNode(std::ostream& out, const SoapNode& node) {
    if (node.text.empty() && node.children.empty()) {
        out << "<" << node.name << " />";
        return;
    }
    out << "<" << node.name << ">" << escapeXml(node.text);
    for (const auto& c : node.children)
        writeNode(out, c);
    out << "</" << node.name << ">";
}

// Copies an element with everything below it, so the result stays usable after the DOM document is
// gone. Namespace prefixes are dropped. All direct text and CDATA pieces are joined, which means
// that the whitespace between child elements ends up in the node's text; protocolError() allows
// for that.
SoapNode readElement(const Poco::XML::Element* element) {
    SoapNode node(element->localName().empty() ? element->nodeName() : element->localName());
    for (Poco::XML::Node* c = element->firstChild(); c; c = c->nextSibling()) {
        if (c->nodeType() == Poco::XML::Node::ELEMENT_NODE)
            node.children.push_back(readElement(static_cast<Poco::XML::Element*>(c)));
        else if (c->nodeType() == Poco::XML::Node::TEXT_NODE || c->nodeType() == Poco::XML::Node::CDATA_SECTION_NODE)
            node.text += c->nodeValue();
    }
    return node;
}

// Steps over whitespace, comments and other nodes that are not elements. A null parent gives null,
// as does a parent without child elements.
Poco::XML::Element* firstChildElement(Poco::XML::Node* parent) {
    for (Poco::XML::Node* c = parent ? parent->firstChild() : nullptr; c; c = c->nextSibling())
        if (c->nodeType() == Poco::XML::Node::ELEMENT_NODE)
            return static_cast<Poco::XML::Element*>(c);
    return nullptr;
}

// Parameter readers that hold the client to the service's types.
std::string param(const ReceivedCall& call, const std::string& name) { return call.params.value(name); }

// The fallback applies only when the parameter is absent. One that is present but empty or not a
// number throws BadRequest, which handle() turns into a fault. Several actions call this and drop
// the result, purely for that check.
long long intParam(const ReceivedCall& call, const std::string& name, long long fallback = 0) {
    const SoapNode* node = call.params.child(name);
    if (!node)
        return fallback;
    Poco::Int64 value;
    if (!Poco::NumberParser::tryParse64(node->text, value))
        throw BadRequest("Input string was not in a correct format: " + name);
    return value;
}

// Accepts exactly "true" and "false"; "True", "1" or an empty element throws. An absent parameter
// counts as false.
bool boolParam(const ReceivedCall& call, const std::string& name) {
    const SoapNode* node = call.params.child(name);
    if (!node)
        return false;
    if (node->text == "true")
        return true;
    if (node->text == "false")
        return false;
    throw BadRequest("The string '" + node->text + "' is not a valid Boolean value: " + name);
}

// Accepts only whole seconds in UTC, such as "2024-01-31T12:00:00Z", which is 20 characters long.
// The length and the final Z are tested as well because the parser alone would let through other
// forms, for example a numeric zone offset.
Poco::Timestamp parseDate(const std::string& text, const std::string& name) {
    Poco::DateTime dateTime;
    int zone = 0;
    if (!Poco::DateTimeParser::tryParse(Poco::DateTimeFormat::ISO8601_FORMAT, text, dateTime, zone) ||
        text.size() != 20 || text.back() != 'Z')
        throw BadRequest("The string '" + text + "' is not a valid date and time in UTC: " + name);
    dateTime.makeUTC(zone);
    return dateTime.timestamp();
}

// The default fallback is the epoch, so a call without a date asks for everything changed since
// then.
Poco::Timestamp dateParam(const ReceivedCall& call, const std::string& name, Poco::Timestamp fallback = 0) {
    const SoapNode* node = call.params.child(name);
    return node ? parseDate(node->text, name) : fallback;
}

// Writes fractions of a second, so values that differ by less than a second keep their order on
// the wire. This form is longer than the 20 characters parseDate() accepts and cannot be fed back
// to it unchanged.
std::string formatDate(const Poco::Timestamp& t) {
    return Poco::DateTimeFormatter::format(t, Poco::DateTimeFormat::ISO8601_FRAC_FORMAT);
}

// Uses find() so that asking for an unknown list gives an empty result without creating an entry
// in the state.
std::vector<SoapNode> list(const ServiceState& state, const std::string& itemName) {
    auto it = state.lists.find(itemName);
    return it == state.lists.end() ? std::vector<SoapNode>() : it->second;
}

// These actions need a signed-in account as long as requireSignIn is set. handle() tests the name
// before it picks the handler, so a test's own handler for one of them is held to the same
// condition.
const char* const ACCOUNT_ACTIONS[] = {"GetContent",      "GetInvalidContent", "GetSubscriptions", "GetDownloadURL",
                                       "ReportEx2",       "ReportEx",          "RegisterDevice",   "UnlockCode",
                                       "SyncCloudData",   "RemoveCloudData",   "AuthenticatePurchase",
                                       "GetBlogArticles"};

// The parameters of each action in the order of the interface.
const std::map<std::string, std::vector<std::string>>& parameterOrder() {
    // Built once, on first use. An action with an empty list refuses every parameter as unknown,
    // whereas an action that is not listed at all is not checked, which lets tests add actions of
    // their own.
    static const std::map<std::string, std::vector<std::string>> order = {
        {"CheckVersion", {}},
        {"Login", {"sEMail", "sPassword"}},
        {"GetContent", {"ContentTypes", "iStartIndex", "iEndIndex", "dtNewerThen", "iPicWidth", "iPicHeight", "iVersion"}},
        {"GetInvalidContent", {"ContentTypes", "dtNewerThen"}},
        {"GetShopsEx", {"vendorType"}},
        {"GetSubscriptions", {}},
        {"GetShareInformation", {"shareType", "iProjectID", "sServerXML", "iRating"}},
        {"GetDownloadURL", {"iProjectID", "LocalUploadType", "iScreenSize", "sServerXML", "LicenseType"}},
        {"ReportEx2",
         {"iProjectID", "LocalUploadType", "lDownloadSize", "sMachineName", "sGUID", "Status", "sServerXML", "lSpeed",
          "sURL"}},
        {"ReportEx", {"iProjectID", "LocalUploadType", "lDownloadSize", "sMachineName", "sGUID", "Status", "sServerXML"}},
        {"RegisterDevice", {"sMachineName", "CloudType", "sGUID", "Register"}},
        {"GetDialogFields", {"Dialog"}},
        {"ExecuteDialog", {"Dialog", "FieldItems"}},
        {"UnlockCode", {"sCode", "PID"}},
        {"SyncCloudData", {"data", "since"}},
        {"SendSupportRequest", {"sEMail", "sSubject", "sMessage", "Attachment", "sAttachmentFilename"}},
        {"ActivateActionToken", {"sActionToken"}},
        {"GetShopItems", {"vendorType", "ShopID", "CategoryID", "ProjectID", "StartIndex", "MaxCount", "SearchQuery"}},
        {"AuthenticatePurchase", {"vendorType", "shopID", "purchases"}},
        {"GetBlogArticles", {"shopID", "dateTime", "numItems"}},
        {"GetTagging", {"iProjectID"}},
        {"GetShops", {}},
        {"Hello", {"bFirstStart", "dtDate", "sPrevVersion"}},
        {"RemoveCloudData", {"searchID"}},
    };
    return order;
}

// List parameters: the element of each item and the fields of a record
// item in order (none: the item is a text).
struct ListRule {
    // The one element name allowed inside the list parameter; it may occur repeatedly or not at
    // all.
    std::string item;
    std::vector<std::string> fields;
};

const std::map<std::string, ListRule>& listRules() {
    // Keyed by parameter name alone, so a rule holds for that name in every action. checkOrder()
    // also consults these names to decide which elements may be empty.
    static const std::map<std::string, ListRule> rules = {
        {"ContentTypes", {"eContentType", {}}},
        {"data", {"CloudData", {"ID", "data", "date"}}},
        {"purchases", {"PurchaseAuthentification", {"ProjectID", "LicenseID", "VendorID", "Signature"}}},
        {"FieldItems", {"clsFieldItem", {"Type", "ID", "Name", "Values"}}},
    };
    return rules;
}

// Children in the given order, each at most once, none unknown, none empty.
std::string checkOrder(const SoapNode& node, const std::vector<std::string>& order, const std::string& where) {
    // The search for each child starts behind the match of the previous one, so going back or
    // repeating fails while skipping optional parameters is fine. With the order shareType,
    // iProjectID, sServerXML, iRating, a call sending iProjectID moves next to 2; a shareType
    // after it is no longer found and is reported as out of order.
    std::size_t next = 0;
    for (const SoapNode& child : node.children) {
        auto it = std::find(order.begin() + static_cast<std::ptrdiff_t>(next), order.end(), child.name);
        if (it == order.end()) {
            // Searching the whole list again separates a misplaced or repeated element from one
            // the interface does not have.
            bool known = std::find(order.begin(), order.end(), child.name) != order.end();
            return known ? where + ": " + child.name + " out of order or repeated" : where + ": unknown element " + child.name;
        }
        next = static_cast<std::size_t>(it - order.begin()) + 1;
        // An empty list is a valid value, so names with a list rule are exempt. The test goes by
        // name only, which means the "data" field inside a CloudData item may be empty too.
        if (child.text.empty() && child.children.empty() && !listRules().count(child.name))
            return where + ": empty element " + child.name;
    }
    return std::string();
}

// The rule of the interface that the call breaks; "" when it keeps them.
std::string protocolError(const ReceivedCall& call) {
    // First checks the order of the parameters, then the content of each: plain ones must not hold
    // elements, and list ones may hold only their item element. It returns at the first violation,
    // so a call reports one error at most.
    auto order = parameterOrder().find(call.action);
    if (order == parameterOrder().end())
        return std::string(); // an action of a test
    std::string error = checkOrder(call.params, order->second, call.action);
    if (!error.empty())
        return error;
    for (const SoapNode& param : call.params.children) {
        auto rule = listRules().find(param.name);
        if (rule == listRules().end()) {
            if (!param.children.empty())
                return call.action + ": " + param.name + " holds elements";
            continue;
        }
        // Indentation between the items arrives as text of the parameter, so whitespace is
        // tolerated and only other characters count as text.
        if (!param.text.empty() && param.text.find_first_not_of(" \t\r\n") != std::string::npos)
            return call.action + ": " + param.name + " holds text";
        for (const SoapNode& item : param.children) {
            if (item.name != rule->second.item)
                return call.action + ": " + param.name + " holds " + item.name;
            // Without fields the item is a plain text such as a content type, and an empty one is
            // refused. Otherwise its fields go through the same order check as parameters, with a
            // longer path in the message.
            if (rule->second.fields.empty()) {
                if (item.text.empty())
                    return call.action + ": empty element " + item.name;
                continue;
            }
            error = checkOrder(item, rule->second.fields, call.action + "/" + param.name + "/" + item.name);
            if (!error.empty())
                return error;
        }
    }
    return std::string();
}

// Builds the default behaviour of the service, one function per action name. handle() runs these
// functions with the service's mutex held, so they use the state without locking. A BadRequest
// thrown in one becomes a fault, but changes it made to the state before that remain.
std::map<std::string, FakeDistributionService::Handler> builtInActions() {
    using Handler = FakeDistributionService::Handler;
    std::map<std::string, Handler> a;

    a["CheckVersion"] = [](const ReceivedCall&, ServiceState& s) { return SoapAnswer::text(s.requiredUpdateMessage); };

    a["Login"] = [](const ReceivedCall& call, ServiceState& s) {
        auto account = s.accounts.find(param(call, "sEMail"));
        if (account == s.accounts.end() || account->second != param(call, "sPassword"))
            return SoapAnswer::failure("Invalid e-mail address or password");
        // A random token maps to the account in the state and travels back as the session cookie.
        // Later calls that carry it get their account from that map, which is what the sign-in
        // check looks at.
        std::string token = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
        s.sessions[token] = account->first;
        SoapAnswer answer = SoapAnswer::text("");
        answer.cookies.emplace_back(FakeDistributionService::SESSION_COOKIE, token);
        return answer;
    };

    // Returns the requested types, or an empty list when the parameter is missing or has no items;
    // wanted() reads an empty list as no restriction.
    auto contentTypes = [](const ReceivedCall& call) {
        std::vector<std::string> types;
        if (const SoapNode* list = call.params.child("ContentTypes"))
            for (const SoapNode* item : list->all("eContentType"))
                types.push_back(item->text);
        return types;
    };
    // A title without a content type matches every request, and a request without types matches
    // every title.
    auto wanted = [](const std::vector<std::string>& types, const CloudTitle& title) {
        return types.empty() || title.contentType.empty() ||
               std::find(types.begin(), types.end(), title.contentType) != types.end();
    };

    // Captures by value, because contentTypes and wanted are locals that are gone by the time the
    // action is called.
    a["GetContent"] = [=](const ReceivedCall& call, ServiceState& s) {
        std::vector<std::string> types = contentTypes(call);
        long long start = intParam(call, "iStartIndex");
        // The end index is exclusive, and without one practically everything from the start on is
        // returned.
        long long end = intParam(call, "iEndIndex", 1 << 30);
        Poco::Timestamp since = dateParam(call, "dtNewerThen");
        // The picture sizes and the version do not influence the answer; they are read so that a
        // malformed number is refused.
        intParam(call, "iPicWidth");
        intParam(call, "iPicHeight");
        intParam(call, "iVersion");
        std::vector<SoapNode> records;
        long long index = 0;
        for (const auto& title : s.titles) {
            // The comparison is strict: a title changed exactly at the given time counts as
            // already known and is left out.
            if (title.invalid || !wanted(types, title) || title.changed <= since)
                continue;
            if (index >= start && index < end)
                records.push_back(title.record);
            // Counts only titles that passed the filters, so the page refers to the filtered list.
            // With five matching titles, start 2 and end 4 return the third and the fourth.
            ++index;
        }
        return SoapAnswer::items(records).named("Content").output("iVersion", std::to_string(s.libraryVersion));
    };

    a["GetInvalidContent"] = [=](const ReceivedCall& call, ServiceState& s) {
        std::vector<std::string> types = contentTypes(call);
        Poco::Timestamp since = dateParam(call, "dtNewerThen");
        std::vector<SoapNode> records;
        // The counterpart of GetContent: the same filters, but for titles marked invalid, and
        // without paging.
        for (const auto& title : s.titles)
            if (title.invalid && wanted(types, title) && title.changed > since)
                records.push_back(title.record);
        return SoapAnswer::items(records).named("Content");
    };

    a["GetShopsEx"] = [](const ReceivedCall&, ServiceState& s) {
        return SoapAnswer::items(list(s, "stShops")).named("Shops");
    };
    // Both names share one behaviour, since the function ignores its parameters. The order check
    // still differs: GetShopsEx may carry vendorType, GetShops nothing.
    a["GetShops"] = a["GetShopsEx"];
    a["GetSubscriptions"] = [](const ReceivedCall&, ServiceState& s) {
        return SoapAnswer::items(list(s, "stSubscription")).named("Subscription");
    };

    a["GetShareInformation"] = [](const ReceivedCall& call, ServiceState& s) {
        intParam(call, "iProjectID");
        intParam(call, "iRating");
        return SoapAnswer::items(s.shareInformation.children);
    };

    a["GetDownloadURL"] = [](const ReceivedCall& call, ServiceState& s) {
        // Going through a number normalises the key, so "007" finds the download stored under "7".
        // A missing id is looked up as "0".
        std::string id = std::to_string(intParam(call, "iProjectID"));
        intParam(call, "iScreenSize");
        auto it = s.downloads.find(id);
        if (it == s.downloads.end())
            return SoapAnswer::failure("No download for project " + id);
        // The pair holds the address first and the file type second.
        return SoapAnswer::text(it->second.first).output("FileType", it->second.second);
    };

    a["ReportEx2"] = [](const ReceivedCall& call, ServiceState& s) {
        intParam(call, "iProjectID");
        intParam(call, "lDownloadSize");
        intParam(call, "lSpeed");
        // The whole parameter tree is kept for tests to inspect, but only once the numbers above
        // have proved readable. The answer depends on the reported Status alone and is "0" unless
        // the state holds a result for it.
        s.reports.push_back(call.params);
        auto result = s.reportResults.find(param(call, "Status"));
        return SoapAnswer::text(result != s.reportResults.end() ? result->second : "0");
    };
    a["ReportEx"] = [](const ReceivedCall& call, ServiceState& s) {
        intParam(call, "iProjectID");
        s.reports.push_back(call.params);
        return SoapAnswer::none();
    };

    a["RegisterDevice"] = [](const ReceivedCall& call, ServiceState& s) {
        if (param(call, "sGUID").empty())
            return SoapAnswer::failure("A device id is required");
        // Without a Register parameter the call removes the device. Registering a known id
        // overwrites its machine name, and removing an unknown one does nothing.
        if (boolParam(call, "Register"))
            s.devices[param(call, "sGUID")] = param(call, "sMachineName");
        else
            s.devices.erase(param(call, "sGUID"));
        return SoapAnswer::none();
    };

    a["GetDialogFields"] = [](const ReceivedCall& call, ServiceState& s) {
        auto it = s.dialogs.find(param(call, "Dialog"));
        if (it == s.dialogs.end())
            return SoapAnswer::failure("Unknown dialog " + param(call, "Dialog"));
        std::vector<SoapNode> fields;
        for (const SoapNode* field : it->second.all("clsFieldItem"))
            fields.push_back(*field);
        SoapAnswer answer = SoapAnswer::items(fields).named("FieldItem");
        // These outputs are written even when the dialog has no value for them, in which case they
        // appear as empty elements.
        for (const char* name : {"sTitle", "sIconURL", "sButtonText"})
            answer.output(name, it->second.value(name));
        return answer;
    };
    a["ExecuteDialog"] = [](const ReceivedCall& call, ServiceState& s) {
        // Recorded before any check, so attempts that end in a fault are seen by tests as well.
        s.executedDialogs.push_back(call.params);
        // The value of the first field of a type ("" when none has one).
        auto fieldValue = [&](const std::string& type) {
            if (const SoapNode* items = call.params.child("FieldItems"))
                for (const SoapNode* item : items->all("clsFieldItem"))
                    if (item->value("Type") == type)
                        return item->value("Values");
            return std::string();
        };
        const std::string dialog = param(call, "Dialog");
        if (dialog == "Register") {
            const std::string email = fieldValue("EMail");
            if (email.empty())
                return SoapAnswer::failure("An e-mail address is required");
            if (s.accounts.count(email))
                return SoapAnswer::failure("An account with this e-mail address exists already");
            // Registering without a password succeeds but creates no account, so a later Login
            // with that address fails.
            if (!fieldValue("Password").empty())
                s.accounts[email] = fieldValue("Password");
        } else if (dialog == "RequestResetPassword") {
            // Only remembers the address and does not say whether an account exists.
            // ExecuteResetPassword relies on it, so the two dialogs have to be executed in this
            // order.
            s.resetEmail = fieldValue("EMail");
        } else if (dialog == "ExecuteResetPassword") {
            if (s.resetEmail.empty() || !s.accounts.count(s.resetEmail))
                return SoapAnswer::failure("No password reset was requested");
            s.accounts[s.resetEmail] = fieldValue("Password");
        }
        // Every dialog that did not fail ends here, including names without a branch above; those
        // just return their message, or an empty one.
        auto message = s.dialogMessages.find(dialog);
        return SoapAnswer::text("").output("sMessage", message != s.dialogMessages.end() ? message->second : "");
    };

    a["UnlockCode"] = [](const ReceivedCall& call, ServiceState& s) {
        auto it = s.codes.find(param(call, "sCode"));
        if (it == s.codes.end())
            return SoapAnswer::text("false").output("sMessage", "This code is not valid.");
        // The pair holds whether the code is accepted and the message to show. The verdict is sent
        // as text, so a refused code is an ordinary answer and not a fault.
        return SoapAnswer::text(it->second.first ? "true" : "false").output("sMessage", it->second.second);
    };

    a["SyncCloudData"] = [](const ReceivedCall& call, ServiceState& s) {
        // Logged first, so the request is on record even if a date or an ID in it turns out to be
        // unreadable.
        s.syncRequests.push_back(call.params);
        Poco::Timestamp since = dateParam(call, "since");
        std::vector<std::string> received;
        if (const SoapNode* data = call.params.child("data")) {
            for (const SoapNode* value : data->all("CloudData")) {
                std::string id = value->value("ID");
                if (id.empty())
                    throw BadRequest("A cloud value needs an ID");
                // A value sent without a date counts as modified now, so it replaces a stored
                // value with an earlier date.
                Poco::Timestamp modified = value->has("date") ? parseDate(value->value("date"), "date") : Poco::Timestamp();
                auto it = s.cloudData.find(id);
                // The later modification wins and a tie keeps the stored value. Suppose the state
                // holds a value from 10:00 and the client sends one from 09:00 with since at
                // 08:00: the stored value stays, its ID is not added to received, and the loop
                // below returns it to the client.
                if (it == s.cloudData.end() || it->second.modified < modified) {
                    s.cloudData[id] = CloudValue{value->value("data"), modified};
                    received.push_back(id);
                }
            }
        }
        std::vector<SoapNode> changed;
        for (const auto& entry : s.cloudData) {
            // Values just taken from this client are not sent back to it; of the rest, only those
            // modified strictly after since are.
            if (entry.second.modified <= since ||
                std::find(received.begin(), received.end(), entry.first) != received.end())
                continue;
            changed.push_back(SoapNode("CloudData")
                                  .add("ID", entry.first)
                                  .add("data", entry.second.content)
                                  .add("date", formatDate(entry.second.modified)));
        }
        return SoapAnswer::items(changed);
    };
    a["RemoveCloudData"] = [](const ReceivedCall& call, ServiceState& s) {
        s.cloudData.erase(param(call, "searchID"));
        return SoapAnswer::none();
    };

    a["SendSupportRequest"] = [](const ReceivedCall& call, ServiceState& s) {
        SoapNode request = call.params;
        if (const SoapNode* attachment = call.params.child("Attachment")) {
            // The wire form of the service's Base64: lines of 72 characters,
            // each ending in CR LF (written as a character reference, since
            // a bare CR would be read as a line feed), the last one shorter.
            const std::string& envelope = call.envelope;
            // Works on the raw envelope, because the XML parser has already resolved character
            // references and line ends in the parsed text. The start tag must appear literally,
            // without prefix or attributes; the 12 used below is its length.
            const std::string::size_type start = envelope.find("<Attachment>");
            const std::string::size_type end = envelope.find("</Attachment>");
            if (start == std::string::npos || end == std::string::npos)
                throw BadRequest("Attachment: not readable");
            std::string wire = envelope.substr(start + 12, end - start - 12);
            // Both spellings of the reference, decimal and hexadecimal, become a real CR, so that
            // the loop needs to look for only one kind of line end.
            Poco::replaceInPlace(wire, std::string("&#13;"), std::string("\r"));
            Poco::replaceInPlace(wire, std::string("&#xD;"), std::string("\r"));
            std::string::size_type pos = 0;
            for (;;) {
                const std::string::size_type eol = wire.find("\r\n", pos);
                if (eol == std::string::npos) {
                    // No further line end: the remainder is the last line, which may have up to 72
                    // characters but no stray CR or LF. For 100 characters of Base64, the first
                    // pass takes 72 and the line end, and the 28 left over are accepted here.
                    if (wire.size() - pos > 72 || wire.find_first_of("\r\n", pos) != std::string::npos)
                        throw BadRequest("Attachment: a Base64 line is not 72 characters ending in CR LF");
                    break;
                }
                if (eol - pos != 72)
                    throw BadRequest("Attachment: a Base64 line is not 72 characters ending in CR LF");
                pos = eol + 2;
            }
            // Decodes the parsed text, in which the references are already resolved; the decoder
            // skips the line ends.
            std::istringstream in(attachment->text);
            Poco::Base64Decoder decoder(in);
            std::string bytes;
            Poco::StreamCopier::copyToString(decoder, bytes);
            // An additional child that the client did not send: it lets tests compare the
            // attachment's bytes without decoding them. The original Attachment element stays in
            // the request.
            request.add("DecodedAttachment", bytes);
        }
        s.supportRequests.push_back(request);
        return SoapAnswer::text(s.supportResult).output("sURL", s.supportURL);
    };

    a["ActivateActionToken"] = [](const ReceivedCall& call, ServiceState& s) {
        auto it = s.actionTokens.find(param(call, "sActionToken"));
        if (it == s.actionTokens.end())
            return SoapAnswer::failure("Unknown action token");
        std::vector<SoapNode> items;
        for (const auto& entry : it->second)
            items.push_back(SoapNode("NameValue").add("Name", entry.first).add("Value", entry.second));
        return SoapAnswer::items(items);
    };

    a["GetShopItems"] = [](const ReceivedCall& call, ServiceState& s) {
        intParam(call, "ShopID");
        intParam(call, "CategoryID");
        long long start = intParam(call, "StartIndex");
        long long count = intParam(call, "MaxCount", 1 << 30);
        std::vector<SoapNode> all = list(s, "ShopCategory");
        std::vector<SoapNode> page;
        // The page is the half-open range from start to start + count, cut to the list. Start 3
        // and count 2 give the items at 3 and 4. A negative start begins at item 0 but keeps its
        // upper bound, so start -2 with count 5 gives items 0 to 2.
        for (long long i = std::max(0LL, start); i < static_cast<long long>(all.size()) && i < start + count; ++i)
            page.push_back(all[static_cast<std::size_t>(i)]);
        // The element in the answer begins with a lower-case letter, unlike the key under which
        // the state keeps the list; the two must not be unified.
        return SoapAnswer::items(page).named("shopCategory");
    };

    a["AuthenticatePurchase"] = [](const ReceivedCall& call, ServiceState& s) {
        intParam(call, "shopID");
        if (const SoapNode* purchases = call.params.child("purchases"))
            for (const SoapNode* p : purchases->all("PurchaseAuthentification")) {
                // A purchase may lack a LicenseID, but one that is present has to be a number.
                // Purchases in front of a refused one have already been recorded.
                if (const SoapNode* license = p->child("LicenseID")) {
                    Poco::Int64 value;
                    if (!Poco::NumberParser::tryParse64(license->text, value))
                        throw BadRequest("Input string was not in a correct format: LicenseID");
                }
                s.purchases.push_back(*p);
            }
        return SoapAnswer::text(s.purchaseResult);
    };

    a["GetBlogArticles"] = [](const ReceivedCall& call, ServiceState& s) {
        intParam(call, "shopID");
        dateParam(call, "dateTime");
        long long count = intParam(call, "numItems", 1 << 30);
        std::vector<SoapNode> all = list(s, "BlogArticle");
        // Cuts only when there are more articles than asked for; zero gives an empty list and a
        // negative number gives all of them.
        if (count >= 0 && static_cast<std::size_t>(count) < all.size())
            all.resize(static_cast<std::size_t>(count));
        return SoapAnswer::items(all).named("shopArticles");
    };

    a["GetTagging"] = [](const ReceivedCall& call, ServiceState& s) {
        std::string id = std::to_string(intParam(call, "iProjectID"));
        // The count() test keeps the index operator from adding an empty entry for an unknown
        // project.
        return SoapAnswer::text(s.tagging.count(id) ? s.tagging[id] : std::string());
    };

    a["Hello"] = [](const ReceivedCall& call, ServiceState& s) {
        // Read as a number despite being a flag, so "1" passes and "true" is refused.
        intParam(call, "bFirstStart");
        dateParam(call, "dtDate");
        // There is no result element, only the four outputs; each one is written even if the state
        // has no value for it.
        SoapAnswer answer = SoapAnswer::none();
        for (const char* name : {"sMessage", "sURL", "sPicURL", "MessageType"})
            answer.output(name, s.hello.value(name));
        return answer;
    };
    return a;
}

} // namespace

// ------------------------------------------------------------------- Impl

class FakeDistributionService::Impl {
public:
    // The members all have their initial values before the body runs, which matters because a
    // server may take requests as soon as it is started.
    explicit Impl(const Options& options) : serviceNamespace(options.serviceNamespace), actions(builtInActions()) {
        // Paired with uninitializeSSL() in the destructor, which must run after the servers are
        // gone.
        Poco::Net::initializeSSL();
        auto params = new Poco::Net::HTTPServerParams;
        // A delayed or held answer occupies its thread, and so does an open keep-alive connection.
        // Several threads let other requests through meanwhile.
        params->setMaxThreads(8);
        params->setKeepAlive(true);
        // Port 0 lets the system choose a free port, so several services can run side by side;
        // port() reports the choice. The server takes ownership of the factory and the parameters.
        plainServer.reset(new Poco::Net::HTTPServer(newFactory(), plainPool,
                                                    Poco::Net::ServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0)),
                                                    params));
        plainServer->start();
        if (options.certificate) {
            Poco::Net::Context::Params tls;
            tls.certificateFile = options.certificate->certFile;
            tls.privateKeyFile = options.certificate->keyFile;
            // The server does not ask clients for a certificate. Whether the client accepts this
            // one is for the client to decide.
            tls.verificationMode = Poco::Net::Context::VERIFY_NONE;
            Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, tls);
            auto sslParams = new Poco::Net::HTTPServerParams;
            sslParams->setMaxThreads(8);
            sslParams->setKeepAlive(true);
            sslServer.reset(new Poco::Net::HTTPServer(
                newFactory(), sslPool, Poco::Net::SecureServerSocket(Poco::Net::SocketAddress("127.0.0.1", 0), 64, context),
                sslParams));
            sslServer->start();
        }
    }

    ~Impl() {
        // Wakes requests sleeping in the delay or the hold before the servers are stopped, so that
        // they return without an answer instead of delaying the teardown.
        stopping.set();
        endHolds();
        if (sslServer)
            sslServer->stopAll(true);
        plainServer->stopAll(true);
        // Destroyed here by hand: the mutex, the state and the handlers are declared after the
        // servers and would otherwise be destroyed before them, while a request might still use
        // them.
        sslServer.reset();
        plainServer.reset();
        Poco::Net::uninitializeSSL();
    }

    Poco::Net::HTTPRequestHandlerFactory* newFactory();
    void handle(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    std::string serviceNamespace;
    // Pools of their own: the engine's content manager waits, when it
    // goes, until Poco's default pool is idle, which a served keep-alive
    // connection or the server's dispatcher never is.
    Poco::ThreadPool plainPool{1, 9};
    // Declared before the servers, so the pools also outlive them.
    Poco::ThreadPool sslPool{1, 9};
    std::unique_ptr<Poco::Net::HTTPServer> plainServer;
    std::unique_ptr<Poco::Net::HTTPServer> sslServer;
    // Manual reset keeps it set once it has been set, so every waiting request sees it, and so
    // does each one that arrives later.
    Poco::Event stopping{Poco::Event::EVENT_MANUALRESET};

    // Recursive because the lock is taken again while held: handle() calls setDate() under it for
    // a configured failure, and a test's handler, which runs under it, may call the service's own
    // methods.
    mutable std::recursive_mutex mutex; // guards everything below
    ServiceState state;
    std::map<std::string, Handler> actions;
    std::map<std::string, Handler> handlers;
    std::map<std::string, SoapAnswer> faults;
    bool requireSignIn = true;
    bool strict = true;
    std::string contentType = CONTENT_TYPE;
    int failureStatus = 0;
    std::string failureContentType;
    std::string failureBody;
    int redirectCount = 0;
    int redirectStatus = 307;
    std::string redirectBase;
    DateMode dateMode = DateMode::Normal;
    long skewSeconds = 0;
    std::string unparsableDate;
    int delayMs = 0;
    std::vector<ReceivedCall> received;

    // Answers held back (holdAnswers) wait under holdMutex until released
    // or the service ends.
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool holding = false;
    std::string heldAction; // "": every action
    bool ending = false;
    // Wakes all waiting requests on every change so that each re-evaluates its condition.
    // Switching from one action to another therefore frees the requests held for the first.
    void setHolding(bool on, const std::string& action = "") {
        std::lock_guard<std::mutex> lock(holdMutex);
        holding = on;
        heldAction = action;
        holdChanged.notify_all();
    }
    void endHolds() {
        std::lock_guard<std::mutex> lock(holdMutex);
        ending = true;
        holdChanged.notify_all();
    }
    // False when the service ends meanwhile.
    bool waitWhileHeld(const std::string& action) {
        // Uses a mutex apart from the one for the state, so a waiting answer blocks neither the
        // tests' queries nor other requests. A request whose action could not be read has an empty
        // name and is held only when all actions are.
        std::unique_lock<std::mutex> lock(holdMutex);
        holdChanged.wait(lock, [&] { return ending || !holding || (!heldAction.empty() && heldAction != action); });
        return !ending;
    }

private:
    void answerSoap(Poco::Net::HTTPServerResponse& response, const ReceivedCall& call, const SoapAnswer& answer);
    void answerFault(Poco::Net::HTTPServerResponse& response, const std::string& text, bool raw,
                     const std::string& code = "soap:Receiver");
    void setDate(Poco::Net::HTTPServerResponse& response);
};

namespace {

// Forwards to the shared Impl, which it does not own; the Impl must outlive the servers that
// create these objects.
class Handler : public Poco::Net::HTTPRequestHandler {
public:
    explicit Handler(FakeDistributionService::Impl& impl) : _impl(impl) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        _impl.handle(request, response);
    }

private:
    FakeDistributionService::Impl& _impl;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit Factory(FakeDistributionService::Impl& impl) : _impl(impl) {}
    // Creates one handler per request, which Poco's server deletes once the request is done.
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        return new Handler(_impl);
    }

private:
    FakeDistributionService::Impl& _impl;
};

} // namespace

// Defined only here because it needs the complete Factory. Every server gets an instance of its
// own, since each takes ownership of the one it is given.
Poco::Net::HTTPRequestHandlerFactory* FakeDistributionService::Impl::newFactory() { return new Factory(*this); }

// Has to run before the answer is sent, as it works on the headers. It takes the mutex itself and
// may also be called with it held.
void FakeDistributionService::Impl::setDate(Poco::Net::HTTPServerResponse& response) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    switch (dateMode) {
    case DateMode::Normal:
        response.set("Date", Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::HTTP_FORMAT));
        break;
    case DateMode::Skewed:
        // The offset is added to the current time, so a negative one puts the service's clock in
        // the past.
        response.set("Date",
                     Poco::DateTimeFormatter::format(Poco::Timestamp() + Poco::Timespan(skewSeconds, 0),
                                                     Poco::DateTimeFormat::HTTP_FORMAT));
        break;
    case DateMode::Unparsable:
        response.set("Date", unparsableDate);
        break;
    case DateMode::Missing:
        // Poco's server sets a Date on each response before the handler runs, so leaving it out
        // takes an explicit removal.
        response.erase("Date");
        break;
    }
}

void FakeDistributionService::Impl::answerFault(Poco::Net::HTTPServerResponse& response, const std::string& text,
                                                bool raw, const std::string& code) {
    // With "Not signed in" and raw unset, the reason reads "Server was unable to process request.
    // ---> Not signed in".
    std::string reason = raw ? text : "Server was unable to process request. ---> " + text;
    std::ostringstream body;
    body << "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         << "<soap:Envelope xmlns:soap=\"" << NS_SOAP12
         << "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
         << "<soap:Body><soap:Fault><soap:Code><soap:Value>" << code << "</soap:Value></soap:Code>"
         << "<soap:Reason><soap:Text xml:lang=\"en\">" << escapeXml(reason) << "</soap:Text></soap:Reason>"
         << "<soap:Detail /></soap:Fault></soap:Body></soap:Envelope>";
    std::string ct;
    {
        // Copied in a short scope so that the mutex is not held while the answer is written to the
        // network.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        ct = contentType;
    }
    response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
    if (!ct.empty())
        response.setContentType(ct);
    setDate(response);
    response.sendBuffer(body.str().data(), body.str().size());
}

void FakeDistributionService::Impl::answerSoap(Poco::Net::HTTPServerResponse& response, const ReceivedCall& call,
                                               const SoapAnswer& answer) {
    if (!answer.fault.empty()) {
        answerFault(response, answer.fault, answer.rawFault);
        return;
    }
    std::ostringstream body;
    body << "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         << "<soap:Envelope xmlns:soap=\"" << NS_SOAP12
         << "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
         << "<soap:Body><" << call.action << "Response xmlns=\"" << escapeXml(serviceNamespace) << "\">";
    // The result comes first and the outputs follow. For GetContent this gives Content with its
    // records and then iVersion, both inside GetContentResponse.
    if (answer.withResult) {
        SoapNode result(answer.resultElement.empty() ? call.action + "Result" : answer.resultElement, answer.result);
        result.children = answer.resultItems;
        writeNode(body, result);
    }
    for (const auto& output : answer.outputs)
        writeNode(body, output);
    body << "</" << call.action << "Response></soap:Body></soap:Envelope>";

    std::string ct;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        ct = contentType;
    }
    for (const auto& cookie : answer.cookies) {
        Poco::Net::HTTPCookie c(cookie.first, cookie.second);
        c.setPath("/");
        c.setHttpOnly(true);
        // A cookie marked secure would not be returned over plain HTTP, so the mark follows the
        // connection the call came in on.
        c.setSecure(call.secure);
        response.addCookie(c);
    }
    response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_OK);
    if (!ct.empty())
        response.setContentType(ct);
    setDate(response);
    response.sendBuffer(body.str().data(), body.str().size());
}

void FakeDistributionService::Impl::handle(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response) {
    ReceivedCall call;
    call.method = request.getMethod();
    call.path = request.getURI();
    call.secure = request.secure();
    call.contentType = request.get("Content-Type", "");
    call.cookie = request.get("Cookie", "");
    call.userAgent = request.get("User-Agent", "");
    call.acceptEncoding = request.get("Accept-Encoding", "");
    // The body is read completely whatever the answer will be, so nothing of it is left on a
    // keep-alive connection.
    Poco::StreamCopier::copyToString(request.stream(), call.envelope);

    // Read the envelope: SOAP 1.2, one action element in the service's
    // namespace.
    std::string envelopeError;
    // An unreadable envelope is only noted here and answered much later, because the HTTP-level
    // answers take precedence: a GET with an empty body fails to parse but is still answered with
    // 405, and one to another path with 404.
    try {
        Poco::XML::DOMParser parser;
        // Without this feature, the local names and namespace addresses compared below would not
        // be available.
        parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
        Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(call.envelope);
        Poco::XML::Element* root = document->documentElement();
        if (!root || root->namespaceURI() != NS_SOAP12 || root->localName() != "Envelope")
            throw BadRequest("The root element is not a SOAP 1.2 envelope");
        Poco::XML::Element* bodyElement = firstChildElement(root);
        if (bodyElement && bodyElement->localName() == "Header")
            bodyElement = static_cast<Poco::XML::Element*>(bodyElement->nextSibling());
        if (!bodyElement || bodyElement->namespaceURI() != NS_SOAP12 || bodyElement->localName() != "Body")
            throw BadRequest("The envelope has no SOAP 1.2 body");
        Poco::XML::Element* actionElement = firstChildElement(bodyElement);
        if (!actionElement)
            throw BadRequest("The body holds no action");
        call.action = actionElement->localName();
        call.actionNamespace = actionElement->namespaceURI();
        call.params = readElement(actionElement);
    } catch (const BadRequest& e) {
        // BadRequest comes from the standard library's exceptions and the parser's errors from
        // Poco's, so each needs its own catch.
        envelopeError = e.what();
    } catch (const Poco::Exception& e) {
        envelopeError = "The request is not well-formed XML: " + e.displayText();
    }

    Poco::Net::NameValueCollection cookies;
    request.getCookies(cookies);

    // Copies of the settings at the time of arrival. Changing the delay, the failure status or the
    // redirects while this call waits does not affect it.
    int delay;
    int failure;
    int redirects;
    int redirectCode;
    std::string base;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // A missing or unknown token leaves the account empty, which the sign-in check later
        // treats as not signed in.
        auto session = state.sessions.find(cookies.get(SESSION_COOKIE, ""));
        if (session != state.sessions.end())
            call.account = session->second;
        if (strict && envelopeError.empty())
            call.protocolError = protocolError(call);
        // Logged before the waits and every check, so a test sees the call while its answer is
        // still held back, and also sees calls that end in an error.
        received.push_back(call);
        delay = delayMs;
        failure = failureStatus;
        redirects = redirectCount;
        redirectCode = redirectStatus;
        base = redirectBase;
    }
    // Waits without holding the mutex. True means that the service is closing, and the request
    // ends without an answer; a delay that simply runs out lets it continue.
    if (delay > 0 && stopping.tryWait(delay))
        return;
    if (!waitWhileHeld(call.action))
        return;

    // Comes before the path, method and content checks, so a configured failure hits every request
    // and no action runs.
    if (failure) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(failure));
        if (!failureContentType.empty())
            response.setContentType(failureContentType);
        setDate(response);
        response.sendBuffer(failureBody.data(), failureBody.size());
        return;
    }

    // Redirect hops: /redirect/<n>/MobileHelper.asmx.
    std::string path = Poco::URI(call.path).getPath();
    int hop = 0;
    // For "/redirect/2/MobileHelper.asmx" the number starts at 10 and the next slash is at 11, so
    // hop becomes 2 and path the endpoint. If there is no number, path stays as it is and ends in
    // the 404 below.
    if (path.compare(0, 10, "/redirect/") == 0) {
        std::string::size_type slash = path.find('/', 10);
        if (slash != std::string::npos && Poco::NumberParser::tryParse(path.substr(10, slash - 10), hop))
            path = path.substr(slash);
    }
    if (path != ENDPOINT_PATH) {
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
        response.setContentType("text/html");
        setDate(response);
        response.send() << "<html><body>Not Found</body></html>";
        return;
    }
    // With three redirects, the plain address is hop 0 and leads to 1, then 2, then 3; hop 3 is no
    // longer below the limit and is served.
    if (hop < redirects) {
        response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(redirectCode));
        response.setReason(Poco::Net::HTTPResponse::getReasonForStatus(response.getStatus()));
        response.set("Location", base + "/redirect/" + std::to_string(hop + 1) + ENDPOINT_PATH);
        response.setContentLength(0);
        setDate(response);
        response.send();
        return;
    }
    if (call.method != "POST") {
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
        setDate(response);
        response.send() << "Only POST is served here";
        return;
    }
    // Compares only the first 20 characters, the length of the media type, so a charset or other
    // parameter may follow.
    if (call.contentType.compare(0, 20, "application/soap+xml") != 0) {
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_UNSUPPORTEDMEDIATYPE);
        setDate(response);
        response.send() << "Unsupported media type";
        return;
    }
    // The Sender code says that the fault lies with the request; faults raised by actions use the
    // default Receiver code.
    if (!envelopeError.empty()) {
        answerFault(response, envelopeError, true, "soap:Sender");
        return;
    }
    if (call.actionNamespace != serviceNamespace) {
        answerFault(response, "Unknown action element {" + call.actionNamespace + "}" + call.action, true,
                    "soap:Sender");
        return;
    }

    SoapAnswer answer;
    {
        // Held while the action runs, so actions execute one at a time and see a consistent state.
        // A handler that blocks here also blocks every other request and every query by the test.
        std::lock_guard<std::recursive_mutex> lock(mutex);
        auto fault = faults.find(call.action);
        auto handler = handlers.find(call.action);
        auto action = actions.find(call.action);
        bool accountBound = std::find(std::begin(ACCOUNT_ACTIONS), std::end(ACCOUNT_ACTIONS), call.action) !=
                            std::end(ACCOUNT_ACTIONS);
        try {
            // The order decides which answer wins: a broken protocol rule beats a fault set by
            // failAction(), which beats an unknown action and the missing sign-in. Only then is a
            // handler called, with a test's own preferred to the built-in one.
            if (!call.protocolError.empty())
                answer = SoapAnswer::failure(call.protocolError);
            else if (fault != faults.end())
                answer = fault->second;
            else if (handler == handlers.end() && action == actions.end())
                answer = SoapAnswer::failure("Unknown action " + call.action, true);
            else if (accountBound && requireSignIn && call.account.empty())
                answer = SoapAnswer::failure("Not signed in");
            else
                answer = (handler != handlers.end() ? handler->second : action->second)(call, state);
        } catch (const BadRequest& e) {
            answer = SoapAnswer::failure(e.what());
        }
    }
    // The answer is a copy of its own by now, so it is sent without the mutex.
    answerSoap(response, call, answer);
}

// --------------------------------------------------------------- service

FakeDistributionService::FakeDistributionService() : FakeDistributionService(Options()) {}

FakeDistributionService::FakeDistributionService(const Options& options)
    : _impl(new Impl(options)), _namespace(options.serviceNamespace) {}

FakeDistributionService::~FakeDistributionService() = default;

int FakeDistributionService::port() const { return _impl->plainServer->port(); }

// Gives 0 when the service was created without a certificate; httpsUrl() is empty in that case.
int FakeDistributionService::sslPort() const { return _impl->sslServer ? _impl->sslServer->port() : 0; }

std::string FakeDistributionService::url() const {
    return "http://127.0.0.1:" + std::to_string(port()) + ENDPOINT_PATH;
}

std::string FakeDistributionService::httpsUrl() const {
    return _impl->sslServer ? "https://127.0.0.1:" + std::to_string(sslPort()) + ENDPOINT_PATH : std::string();
}

// The function runs under the same mutex as the actions, so its changes appear to them as one
// step. It must not wait for a call to be answered, since that call would be waiting for the
// mutex, and must not keep the reference.
void FakeDistributionService::withState(const std::function<void(ServiceState&)>& f) {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    f(_impl->state);
}

// Takes precedence over the built-in action of the same name or adds a new one. The handler runs
// with the service's mutex held and is reached only after the protocol and sign-in checks.
void FakeDistributionService::setHandler(const std::string& action, Handler handler) {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    _impl->handlers[action] = std::move(handler);
}

void FakeDistributionService::setAnswer(const std::string& action, const SoapAnswer& answer) {
    // The handler keeps its own copy of the answer and returns it for every call, whatever the
    // parameters, leaving the state unchanged.
    setHandler(action, [answer](const ReceivedCall&, ServiceState&) { return answer; });
}

void FakeDistributionService::failAction(const std::string& action, const std::string& message, bool raw) {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    // An empty message removes the fault, and the action works normally again.
    if (message.empty())
        _impl->faults.erase(action);
    else
        _impl->faults[action] = SoapAnswer::failure(message, raw);
}

void FakeDistributionService::setRequireSignIn(bool require) {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    _impl->requireSignIn = require;
}

void FakeDistributionService::setStrict(bool strict) {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    // Affects only calls that arrive later; the errors already stored with received calls remain.
    _impl->strict = strict;
}

std::vector<std::string> FakeDistributionService::protocolErrors() const {
    std::vector<std::string> errors;
    // Works on the copy that calls() returns, so the mutex is not held during the loop.
    for (const auto& call : calls())
        if (!call.protocolError.empty())
            errors.push_back(call.protocolError);
    return errors;
}

void FakeDistributionService::setContentType(const std::string& contentType) {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    // An empty string makes SOAP answers and faults go out without this header being set. The
    // plain HTTP errors do not use it.
    _impl->contentType = contentType;
}

void FakeDistributionService::setHttpFailure(int status, const std::string& contentType, const std::string& body) {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    // A status of 0 switches the failure off, since handle() acts only on other values.
    _impl->failureStatus = status;
    _impl->failureContentType = contentType;
    _impl->failureBody = body;
}

void FakeDistributionService::setRedirects(int count, int status, const std::string& base) {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    // A count of 0 turns redirection off. Paths that carry a hop number are then served directly.
    _impl->redirectCount = count;
    _impl->redirectStatus = status;
    _impl->redirectBase = base;
}

void FakeDistributionService::setDate(DateMode mode, long skewSeconds, const std::string& unparsableText) {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    _impl->dateMode = mode;
    _impl->skewSeconds = skewSeconds;
    _impl->unparsableDate = unparsableText;
}

void FakeDistributionService::setDelay(int milliseconds) {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    // Applies to calls that arrive from now on; those already waiting keep the delay they started
    // with.
    _impl->delayMs = milliseconds;
}

// Unlike the delay, this also takes effect on calls that have arrived but not yet reached the
// hold.
void FakeDistributionService::holdAnswers(const std::string& action) { _impl->setHolding(true, action); }

void FakeDistributionService::releaseAnswers() { _impl->setHolding(false); }

void FakeDistributionService::close() {
    // Neither of these two marks is ever taken back, so a closed service cannot be started again.
    // They come first so that waiting requests end before the servers are stopped.
    _impl->stopping.set();
    _impl->endHolds();
    for (Poco::Net::HTTPServer* server : {_impl->sslServer.get(), _impl->plainServer.get()}) {
        if (server == nullptr)
            continue;
        server->stopAll(true);
        // A stopped server keeps listening (its backlog would take and hold
        // connections); a copy of its socket shares the descriptor.
        Poco::Net::ServerSocket listening = server->socket();
        listening.close();
    }
}

std::vector<ReceivedCall> FakeDistributionService::calls() const {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    // Returns a copy, so the caller can go through it while further calls arrive.
    return _impl->received;
}

std::vector<ReceivedCall> FakeDistributionService::callsTo(const std::string& action) const {
    std::vector<ReceivedCall> out;
    for (auto& call : calls())
        if (call.action == action)
            out.push_back(call);
    return out;
}

ReceivedCall FakeDistributionService::lastCall() const {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    // Test and access happen under one lock, so clearCalls() on another thread cannot empty the
    // list in between.
    if (_impl->received.empty())
        throw std::runtime_error("the service received no call");
    return _impl->received.back();
}

void FakeDistributionService::clearCalls() {
    std::lock_guard<std::recursive_mutex> lock(_impl->mutex);
    // Forgets the received calls only; sessions and what the actions recorded in the state, such
    // as reports, are kept.
    _impl->received.clear();
}

} // namespace QeraFake
