// One endpoint of the SOAP web service: its URL and XML namespace, one
// keep-alive client session, and the cookie store its calls share.
#pragma once

#include <memory>
#include <string>

namespace YEX {

class WebDataStore;
class WebSessionPoco;

class SOAPObject {
public:
    SOAPObject(const std::string& url, const std::string& serviceNamespace);
    ~SOAPObject();
    SOAPObject(const SOAPObject&) = delete;
    SOAPObject& operator=(const SOAPObject&) = delete;

    // The keep-alive session of every call (owned).
    std::unique_ptr<WebSessionPoco> session;
    // Cookie store handed to every call (not owned; null: the session's).
    WebDataStore* dataStore;
    std::string url;
    std::string serviceNamespace;
};

} // namespace YEX
