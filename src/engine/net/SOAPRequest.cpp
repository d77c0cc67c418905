#include "net/SOAPRequest.h"

#include "base/SimpleXMLDoc.h"
#include "base/URI.h"
#include "net/SOAPException.h"
#include "net/SOAPObject.h"
#include "net/WebRequestPoco.h"
#include "net/WebSessionPoco.h"

#include <Poco/Base64Encoder.h>
#include <Poco/DOM/Text.h>
#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/NumberParser.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>

#include <sstream>

namespace YEX {

const std::string NS_SOAP12 = "http://www.w3.org/2003/05/soap-envelope";
const std::string NS_SOAP12_ID = "soap12";
const std::string SOAPRequest::CONTENT_TYPE_SOAP = "application/soap+xml; charset=utf-8";

namespace {

const char* const DATE_FORMAT = "%Y-%m-%dT%H:%M:%S%z";

// The answer's Content-Type agrees with ours over the shorter length,
// without regard to ASCII letter case (a missing one agrees).
bool isSoapContentType(const std::string& contentType) {
    const std::string& ours = SOAPRequest::CONTENT_TYPE_SOAP;
    std::size_t n = std::min(contentType.size(), ours.size());
    return Poco::icompare(contentType.substr(0, n), ours.substr(0, n)) == 0;
}

// An HTTP date in one of its three forms. Poco's parser skips what it does
// not understand ("tomorrow" reads as the year 0), so a date counts only
// when formatting it again gives the same text.
bool parseHttpDate(const std::string& text, Poco::Timestamp& result) {
    const std::string trimmed = Poco::trim(text);
    for (const std::string& format : {Poco::DateTimeFormat::HTTP_FORMAT, Poco::DateTimeFormat::RFC850_FORMAT,
                                      Poco::DateTimeFormat::ASCTIME_FORMAT}) {
        Poco::DateTime dateTime;
        int zone = 0;
        if (!Poco::DateTimeParser::tryParse(format, trimmed, dateTime, zone))
            continue;
        // Poco writes a zero offset as "GMT" only for its UTC marker.
        const int formatZone = zone == 0 ? Poco::DateTimeFormatter::UTC : zone;
        if (Poco::icompare(Poco::DateTimeFormatter::format(dateTime, format, formatZone), trimmed) != 0)
            continue;
        dateTime.makeUTC(zone);
        result = dateTime.timestamp();
        return true;
    }
    return false;
}

int parseInt(const std::string& text) { return Poco::NumberParser::parse(text, ','); }

} // namespace

SOAPRequest::SOAPRequest(SOAPObject& service, const std::string& action_)
    : soapObject(service), action(action_) {
    reset();
}

SOAPRequest::~SOAPRequest() = default;

void SOAPRequest::reset() {
    document = new Poco::XML::Document;
    Poco::XML::AutoPtr<Poco::XML::Element> envelope =
        document->createElementNS(NS_SOAP12, NS_SOAP12_ID + ":Envelope");
    document->appendChild(envelope);
    Poco::XML::AutoPtr<Poco::XML::Element> body = document->createElementNS(NS_SOAP12, NS_SOAP12_ID + ":Body");
    envelope->appendChild(body);
    actionElement = document->createElement(action);
    actionElement->setAttribute("xmlns", soapObject.serviceNamespace);
    body->appendChild(actionElement);
    response = nullptr;
    resultName = action + "Result";
}

void SOAPRequest::addParam(const std::string& name, const std::string& value) {
    setChildNodeValue(actionElement, name, value);
}

void SOAPRequest::addParam(const std::string& name, int value) { addParam(name, std::to_string(value)); }

void SOAPRequest::addParam(const std::string& name, unsigned value) { addParam(name, std::to_string(value)); }

void SOAPRequest::addParam(const std::string& name, Poco::Int64 value) { addParam(name, std::to_string(value)); }

void SOAPRequest::addParam(const std::string& name, Poco::UInt64 value) { addParam(name, std::to_string(value)); }

void SOAPRequest::addParam(const std::string& name, const Poco::Timestamp& value) {
    addParam(name, Poco::DateTimeFormatter::format(value, DATE_FORMAT));
}

void SOAPRequest::addParam(const std::string& name, const Poco::DateTime& value) {
    addParam(name, Poco::DateTimeFormatter::format(value, DATE_FORMAT));
}

void SOAPRequest::addParam(const std::string& name, const std::string& itemName_,
                           const std::vector<std::string>& values) {
    Poco::XML::AutoPtr<Poco::XML::Element> list = addParamNode(name);
    for (const auto& value : values) {
        Poco::XML::AutoPtr<Poco::XML::Element> item = document->createElement(itemName_);
        Poco::XML::AutoPtr<Poco::XML::Text> text = document->createTextNode(value);
        item->appendChild(text);
        list->appendChild(item);
    }
}

void SOAPRequest::addParamBool(const std::string& name, bool value) { addParam(name, value ? "true" : "false"); }

void SOAPRequest::addParamBase64(const std::string& name, std::istream* in) {
    std::string encoded;
    if (in) {
        std::ostringstream out;
        Poco::Base64Encoder encoder(out);
        Poco::StreamCopier::copyStream(*in, encoder);
        encoder.close();
        encoded = out.str();
    }
    addParam(name, encoded);
}

Poco::XML::AutoPtr<Poco::XML::Element> SOAPRequest::addParamNode(const std::string& name) {
    Poco::XML::AutoPtr<Poco::XML::Element> element = document->createElement(name);
    actionElement->appendChild(element);
    return element;
}

std::string SOAPRequest::toXML() const { return SimpleXMLDoc(document).toString(); }

void SOAPRequest::execute() {
    response = nullptr;

    WebRequestPoco request(URI(soapObject.url), nullptr, soapObject.session.get());
    request.body = toXML();
    request.contentType = CONTENT_TYPE_SOAP;
    request.dataStore = soapObject.dataStore;
    request.allowErrors = true;
    // The service's calls may be repeated: one lost on a kept connection that
    // the service or a proxy closed goes once more.
    request.idempotent = true;

    Poco::Net::HTTPResponse answer;
    int status = 0;
    bool soapAnswer = false;
    try {
        std::istream& in = request.receive(answer);
        status = answer.getStatus();
        const bool soapStatus = status == Poco::Net::HTTPResponse::HTTP_OK ||
                                status == Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
        soapAnswer = soapStatus && isSoapContentType(answer.get("Content-Type", ""));
        if (soapAnswer) {
            try {
                response = new XMLDoc(in);
            } catch (...) {
                // Reading may have stopped partway (a broken XML or
                // compressed body): the rest must not reach the next call.
                soapObject.session->httpSession->reset();
                throw;
            }
        }
    } catch (const Poco::TimeoutException& e) {
        // A service that accepts and does not answer is as unreachable as
        // one that refuses the connection: callers offer a retry for
        // network errors only.
        soapObject.session->httpSession->reset();
        throw Poco::Net::NetException("The service did not answer in time", e);
    }
    if (!soapAnswer) {
        // The unread body must not reach the next call on the kept session.
        soapObject.session->httpSession->reset();
    }

    if (status == Poco::Net::HTTPResponse::HTTP_OK && response) {
        // An unreadable date does not undo a call that succeeded.
        Poco::Timestamp date;
        if (answer.has("Date") && parseHttpDate(answer.get("Date"), date))
            serverTime = date;
        return;
    }
    // A failed call keeps no answer: results read afterwards are empty and
    // getResultEnum raises, as before any call.
    std::string text;
    if (response) {
        text = response->get("/soap:Envelope/soap:Body/soap:Fault/soap:Reason/soap:Text");
        response = nullptr;
    }
    std::string::size_type arrow = text.find("--->");
    if (arrow != std::string::npos)
        text = text.substr(arrow + 4);
    Poco::trimInPlace(text);
    if (!text.empty())
        throw SOAPException(text, 0);
    if (status == Poco::Net::HTTPResponse::HTTP_OK && !soapAnswer) {
        // A web page (a captive portal, a proxy's or a server's own page)
        // where the service's answer belongs: its reason "OK" would say
        // nothing.
        const std::string type = answer.get("Content-Type", "").substr(0, 80);
        throw Poco::Net::HTTPException("The service sent an answer that is not a web-service message" +
                                           (type.empty() ? std::string() : " (" + type + ")"),
                                       status);
    }
    throw Poco::Net::HTTPException(answer.getReason(), status);
}

std::string SOAPRequest::getResultXPath(const std::string& name) const {
    return Poco::format("/soap:Envelope/soap:Body/%sResponse/%s", action, name);
}

std::string SOAPRequest::getParam(const std::string& name) const {
    return response ? response->get(getResultXPath(name)) : std::string();
}

int SOAPRequest::getParamInt(const std::string& name) const { return parseInt(getParam(name)); }

bool SOAPRequest::getParamBool(const std::string& name) const { return getParam(name) == "true"; }

std::string SOAPRequest::result() const { return getParam(resultName); }

int SOAPRequest::resultInt() const { return getParamInt(resultName); }

bool SOAPRequest::resultBool() const { return getParamBool(resultName); }

XMLEnum SOAPRequest::getResultEnum() const {
    if (!response)
        throw Poco::NullPointerException("No answer to read items from");
    return XMLEnum(*response, Poco::format("/soap:Envelope/soap:Body/%sResponse/%s/%s", action, resultName, itemName));
}

} // namespace YEX
