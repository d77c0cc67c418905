// One call of one action of the SOAP 1.2 web service: builds the envelope,
// posts it on the service's keep-alive session, classifies the answer and
// reads results by XPath.
//
// Failures: YEX::SOAPException (a service fault, with the service's text),
// Poco::Net::HTTPException (an HTTP error or an answer that is not SOAP),
// and the network library's exceptions (service unreachable).
#pragma once

#include "base/XMLDoc.h"

#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DateTime.h>
#include <Poco/SharedPtr.h>
#include <Poco/Timestamp.h>
#include <Poco/Types.h>

#include <istream>
#include <string>
#include <vector>

namespace YEX {

class SOAPObject;

// The namespace of SOAP 1.2 envelopes and the prefix our envelopes use.
extern const std::string NS_SOAP12;
extern const std::string NS_SOAP12_ID;

class SOAPRequest {
public:
    static const std::string CONTENT_TYPE_SOAP;

    SOAPRequest(SOAPObject& service, const std::string& action);
    ~SOAPRequest();
    SOAPRequest(const SOAPRequest&) = delete;
    SOAPRequest& operator=(const SOAPRequest&) = delete;

    // A new envelope with an empty action element; drops the answer.
    void reset();

    // Parameters, appended to the action element in call order. A parameter
    // whose text is empty is left out; one whose name exists already
    // replaces that element's text.
    void addParam(const std::string& name, const std::string& value);
    void addParam(const std::string& name, int value);
    void addParam(const std::string& name, unsigned value);
    void addParam(const std::string& name, Poco::Int64 value);
    void addParam(const std::string& name, Poco::UInt64 value);
    // ISO 8601 in UTC, whole seconds, zone "Z".
    void addParam(const std::string& name, const Poco::Timestamp& value);
    void addParam(const std::string& name, const Poco::DateTime& value);
    // An element holding one itemName element per string (empty ones too).
    void addParam(const std::string& name, const std::string& itemName, const std::vector<std::string>& values);
    void addParamBool(const std::string& name, bool value);
    // The rest of the stream in Base64, 72 characters a line; null: left out.
    void addParamBase64(const std::string& name, std::istream* in);
    // An empty element for the caller to fill with records.
    Poco::XML::AutoPtr<Poco::XML::Element> addParamNode(const std::string& name);

    // The envelope as it is sent.
    std::string toXML() const;

    // Sends the call and reads the answer; raises on failure.
    void execute();

    std::string getResultXPath(const std::string& name) const;
    std::string getParam(const std::string& name) const;
    // Poco::SyntaxException when missing or not a number.
    int getParamInt(const std::string& name) const;
    bool getParamBool(const std::string& name) const;
    std::string result() const;
    int resultInt() const;
    bool resultBool() const;
    // The items resultName/itemName of the answer; Poco::NullPointerException
    // without an answer.
    XMLEnum getResultEnum() const;

    SOAPObject& soapObject;
    std::string action;
    std::string resultName;
    std::string itemName;
    Poco::XML::AutoPtr<Poco::XML::Document> document;
    Poco::XML::AutoPtr<Poco::XML::Element> actionElement;
    Poco::SharedPtr<XMLDoc> response;
    // The answer's "Date" once a call succeeded with a readable one; until
    // then the time of construction.
    Poco::Timestamp serverTime;
};

} // namespace YEX
