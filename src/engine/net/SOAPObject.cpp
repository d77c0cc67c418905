/*
 * Sets up one endpoint whose calls share a session.
 */
#include "net/SOAPObject.h"

#include "base/URI.h"
#include "net/WebRequestPoco.h"
#include "net/WebSessionPoco.h"

namespace YEX {

// The session is initialized first, by declaration order, so it reads the parameter url_, not the
// member url.
SOAPObject::SOAPObject(const std::string& url_, const std::string& serviceNamespace_)
    : session(WebRequestPoco::createSession(URI(url_), true)),
      dataStore(nullptr),
      url(url_),
      serviceNamespace(serviceNamespace_) {}

SOAPObject::~SOAPObject() = default;

} // namespace YEX
