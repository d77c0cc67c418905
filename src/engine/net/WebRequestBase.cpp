/*
 * Both receive overloads lead to the subclass's receiveImpl; the one without a parameter fills a
 * response held by the request itself.
 */
#include "net/WebRequestBase.h"

#include "base/URI.h"

namespace YEX {

const std::string CONTENT_ENCODING = "Content-Encoding";

WebRequestBase::WebRequestBase(const URI& target)
    : allowErrors(false), dataStore(nullptr), uri(target), idempotent(false) {}

WebRequestBase::~WebRequestBase() = default;

std::istream& WebRequestBase::receive(Poco::Net::HTTPResponse& response) { return receiveImpl(response); }

std::istream& WebRequestBase::receive() { return receiveImpl(ownResponse); }

} // namespace YEX
