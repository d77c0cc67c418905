/*
 * Speaks the companion app's HTTP protocol: XML documents give names, figures and the file list,
 * and plain GET requests also fetch and remove files. openPath() keeps its session and response in
 * members, so the body it returns lasts only until the next call; getContentFromPath() and
 * createDocFromPath() consume that body before they return. openFile() gives its session to the
 * returned stream instead, so a download is independent of later requests. Both ways get their
 * connection from the virtual createClientSession(), so a derived class can change the transport
 * alone.
 */
#include "devicetransfer/DeviceVMTP.h"

#include "devicetransfer/DeviceException.h"
#include "devicetransfer/VMTPOutputStream.h"

#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/NumberParser.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/URI.h>

#include <istream>
#include <vector>

namespace VellTransfer {

namespace {

// A body stream that owns the connection it reads from.
class SessionInputStream : public std::istream {
public:
    // The body's buffer belongs to the session. Moving the pointer leaves the session object where
    // it is, so the buffer stays valid for as long as this stream holds it.
    SessionInputStream(std::unique_ptr<Poco::Net::HTTPClientSession> session, std::istream& body)
        : std::istream(body.rdbuf()), _session(std::move(session)) {}

private:
    std::unique_ptr<Poco::Net::HTTPClientSession> _session;
};

// A file name as one segment of a request path: a raw space would split
// the request line, and "?", "#" or "%" would change what the path says.
// The companion app decodes the segment.
std::string pathSegment(const std::string& name) {
    std::string encoded;
    // The second argument adds reserved characters to those that are always encoded: "a #1.mp4"
    // becomes "a%20%231.mp4".
    Poco::URI::encode(name, "/?#[]@!$&'()*+,;=:", encoded);
    return encoded;
}

Poco::UInt64 parseSize(const std::string& text) {
    // Commas are accepted as thousands separators, so "1,048,576" gives 1048576; text that is not
    // a number throws.
    return static_cast<Poco::UInt64>(Poco::NumberParser::parse64(text, ','));
}

} // namespace

DeviceVMTP::DeviceVMTP(const std::string& host, Poco::UInt16 port)
    : _host(host), _port(port), _timeout(15, 0) {}

DeviceVMTP::~DeviceVMTP() = default;

std::unique_ptr<Poco::Net::HTTPClientSession> DeviceVMTP::createClientSession() {
    auto session = std::make_unique<Poco::Net::HTTPClientSession>(_host, _port);
    session->setTimeout(_timeout, _timeout, _timeout);
    return session;
}

std::istream& DeviceVMTP::openPath(const std::string& path) {
    std::unique_ptr<Poco::Net::HTTPClientSession> session = createClientSession();
    // Ends the previous request's connection: a body from an earlier openPath() is invalid from
    // here on, even if this call fails.
    _session.reset();
    if (!session)
        throw DeviceException("Could not open session");
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    session->sendRequest(request);
    // The body stream lives inside the session, so the member must hold it before the reference is
    // returned. If sending throws, no current session is left.
    _session = std::move(session);
    _response = Poco::Net::HTTPResponse();
    std::istream& body = _session->receiveResponse(_response);
    if (_response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK)
        throw DeviceException("Could not get document");
    return body;
}

std::string DeviceVMTP::getContentFromPath(const std::string& path) {
    std::istream& body = openPath(path);
    std::string content;
    std::vector<char> step(16384);
    // The last read comes back short and fails, yet gcount() still tells what arrived: a body of
    // 20000 bytes is appended as 16384 and then 3616.
    while (body.read(step.data(), static_cast<std::streamsize>(step.size())) || body.gcount() > 0)
        content.append(step.data(), static_cast<std::size_t>(body.gcount()));
    return content;
}

Poco::AutoPtr<Poco::XML::Document> DeviceVMTP::createDocFromPath(const std::string& path) {
    std::istream& body = openPath(path);
    Poco::XML::DOMParser parser;
    Poco::XML::InputSource source(body);
    return parser.parse(&source);
}

void DeviceVMTP::initDeviceInformation() {
    Poco::AutoPtr<Poco::XML::Document> document = createDocFromPath("/$deviceprofile.xml");
    setDisplayName(getXMLStringValue(*document, "/root/device/friendlyName"));
    document = createDocFromPath("/$deviceinfo");
    // Only the exact text "1" turns native video on.
    setNativeVideo(getXMLStringValue(*document, "sysinfo/native_video") == "1");
    document = createDocFromPath("/$info");
    setCapacity(parseSize(getXMLStringValue(*document, "info/capacity")));
    document = nullptr;
    getContentFromPath("/$hello");
}

Poco::UInt64 DeviceVMTP::usedSpace() {
    Poco::AutoPtr<Poco::XML::Document> document = createDocFromPath("/$info");
    Poco::UInt64 freeSpace = 0;
    // Text that is not a number gives 0 here, where parseSize() would throw.
    if (!Poco::NumberParser::tryParseUnsigned64(getXMLStringValue(*document, "info/freespace"), freeSpace, ','))
        return 0;
    // Uses the capacity stored by initDeviceInformation(). Free space above it gives 0 rather than
    // a wrapped difference: capacity 1000 and free 1200 yield 0.
    return freeSpace < capacity() ? capacity() - freeSpace : 0;
}

void DeviceVMTP::listFiles(DeviceFileList& list) {
    Device::listFiles(list);
    Poco::AutoPtr<Poco::XML::Document> document = createDocFromPath("/$list");
    Poco::XML::Node* node = document->getNodeByPath("filelist/fileinfo");
    // Starts at the first "fileinfo" and visits its siblings. Text between elements fails the cast
    // and is skipped; the tag of a later sibling is not compared again.
    for (; node != nullptr; node = node->nextSibling()) {
        auto* entry = dynamic_cast<Poco::XML::Element*>(node);
        if (entry == nullptr)
            continue;
        Poco::XML::Element* name = entry->getChildElement("name");
        Poco::XML::Element* size = entry->getChildElement("size");
        // An empty element has no first child, so an entry without a name or size text is left
        // out. A size that is present but malformed makes parseSize() throw and ends the listing.
        if (name == nullptr || size == nullptr || name->firstChild() == nullptr || size->firstChild() == nullptr)
            continue;
        list.emplace_back(name->firstChild()->getNodeValue(), parseSize(size->firstChild()->getNodeValue()));
    }
}

void DeviceVMTP::removeFile(const std::string& name) {
    checkFileName(name);
    // The removal is itself a GET. The answer's body is read and dropped, and a status other than
    // 200 throws.
    getContentFromPath("/$remove/" + pathSegment(name));
}

std::unique_ptr<std::istream> DeviceVMTP::openFile(const std::string& name) {
    checkFileName(name);
    // A local session rather than the member, so that a later openPath() does not cut off a
    // download still being read.
    std::unique_ptr<Poco::Net::HTTPClientSession> session = createClientSession();
    if (!session)
        throw DeviceException("Could not open session");
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/" + pathSegment(name), Poco::Net::HTTPMessage::HTTP_1_1);
    session->sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& body = session->receiveResponse(response);
    if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK)
        throw DeviceException("Could not get document");
    return std::make_unique<SessionInputStream>(std::move(session), body);
}

std::unique_ptr<std::ostream> DeviceVMTP::createFile(const std::string& name, Poco::UInt64 size) {
    checkFileName(name);
    // The limit counts bytes, not letters, before percent-encoding: 100 two-byte UTF-8 letters
    // make 200 bytes and are refused.
    if (name.size() > VMTPOutputStreamBuf::MAX_PATH_BYTES)
        throw DeviceException("File name too long");
    return std::make_unique<VMTPOutputStream>(*this, name, size);
}

void DeviceVMTP::notifyIncompleteTransfer() { getContentFromPath("/$hello"); }

} // namespace VellTransfer
