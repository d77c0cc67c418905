// A phone or tablet running the companion app, reached over HTTP: its
// name, video capability and storage figures, its files, and uploads in
// chunks of 1 MiB (VMTPOutputStream). Every request opens a connection of
// its own through createClientSession(), which DeviceItunes overrides to
// run it through usbmuxd. Every request has a time-out (timeout()), so that
// a peer that stops answering fails the request instead of hanging it.
#pragma once

#include "devicetransfer/Device.h"

#include <Poco/AutoPtr.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Timespan.h>

#include <memory>
#include <string>

namespace Poco {
namespace Net {
class HTTPClientSession;
}
namespace XML {
class Document;
}
} // namespace Poco

namespace VellTransfer {

class DeviceVMTP : public Device {
public:
    // No request is made.
    DeviceVMTP(const std::string& host, Poco::UInt16 port);
    ~DeviceVMTP() override;

    // In order: the display name ("/$deviceprofile.xml"), native video
    // ("/$deviceinfo"), the capacity ("/$info", a malformed or missing one
    // throws Poco::SyntaxException), then "/$hello".
    void initDeviceInformation() override;
    // Capacity minus the free space of "/$info"; 0 when the peer gives none.
    Poco::UInt64 usedSpace() override;
    void listFiles(DeviceFileList& list) override;
    void removeFile(const std::string& name) override;
    // The body of "GET /<name>"; the stream owns its connection.
    std::unique_ptr<std::istream> openFile(const std::string& name) override;
    // A VMTPOutputStream; throws DeviceException "Invalid file name" for a
    // name with a control character and "File name too long" for one of
    // more than 199 bytes. No request is made.
    std::unique_ptr<std::ostream> createFile(const std::string& name, Poco::UInt64 size) override;
    void notifyIncompleteTransfer() override;

    // A new session for host and port with the device's time-outs, owned by
    // the caller; none when the peer cannot be reached that way.
    virtual std::unique_ptr<Poco::Net::HTTPClientSession> createClientSession();

    // Sends "GET path" on a new session, which becomes the current one, and
    // returns the body of a 200 answer; valid until the next request. Throws
    // DeviceException "Could not open session" without a session and
    // "Could not get document" for any other status.
    std::istream& openPath(const std::string& path);
    // The whole body of openPath().
    std::string getContentFromPath(const std::string& path);
    // The body of openPath() parsed as XML.
    Poco::AutoPtr<Poco::XML::Document> createDocFromPath(const std::string& path);

    // "host:port".
    std::string address() const override { return _host + ":" + std::to_string(_port); }
    const std::string& host() const { return _host; }
    Poco::UInt16 port() const { return _port; }

    // The connect, send and receive time-out of every request (15 s unless set).
    Poco::Timespan timeout() const { return _timeout; }
    void setTimeout(const Poco::Timespan& timeout) { _timeout = timeout; }

private:
    std::string _host;
    Poco::UInt16 _port;
    std::unique_ptr<Poco::Net::HTTPClientSession> _session;
    Poco::Net::HTTPResponse _response;
    Poco::Timespan _timeout;
};

} // namespace VellTransfer
