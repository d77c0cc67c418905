// The companion app of a phone or tablet, as a Poco HTTP server: the GET
// requests of its protocol ("/$deviceprofile.xml", "/$deviceinfo",
// "/$info", "/$hello", "/$list", "/$remove/<name>", "/<name>", the name
// percent-decoded) and the
// chunked upload (POST "/" with a 236-byte header: each chunk written at its
// offset into the file the header names). Every POST body is also appended
// as received to chunkLog(), which an independent reader can reassemble.
// Switches spoil the answers: a status other than 200, a connection closed
// without an answer, an answer that never comes, no free space in "/$info".
// A PUT of "/<name>" stores its body as the file, for plain HTTP clients.
#pragma once

#include <Poco/Types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco {
namespace Net {
class HTTPServer;
}
} // namespace Poco

namespace QeraTest {

class FakeCompanionApp {
public:
    struct Switches {
        int status = 0;           // answer with this status (0: normal)
        bool silentClose = false; // close the connection without answering
        bool stall = false;       // never answer (until released or stopped)
        std::string only;         // "POST" or a GET path: the switches apply to it only (empty: all)
        int spare = 0;            // requests they apply to served normally first
        bool hold = false;        // answer as usual, but only once released
    };
    struct Identity {
        std::string friendlyName = "Test Tablet";
        std::string nativeVideo = "1";
        std::string capacity = "64,000,000,000";
        std::string freeSpace = "10,000,000,000"; // left out of "/$info" when empty
        std::string listBody;                     // the "/$list" document (empty: built from the files)
    };
    struct Request {
        std::string method;
        std::string uri;
        std::string host;         // the Host header
        Poco::UInt64 length = 0;  // body bytes received
        bool spoiled = false;
        std::size_t answersBefore = 0; // POST answers the fake had begun to send when it arrived
    };

    // Serves from folder/files; logs chunks to folder/chunks.bin.
    explicit FakeCompanionApp(const std::string& folder, const std::string& address = "127.0.0.1",
                              Poco::UInt16 port = 0);
    ~FakeCompanionApp();
    FakeCompanionApp(const FakeCompanionApp&) = delete;
    FakeCompanionApp& operator=(const FakeCompanionApp&) = delete;

    void setSwitches(const Switches& switches);
    // Whether POST bodies are appended to chunkLog() (on unless turned off).
    void setLogChunks(bool log);
    void setIdentity(const Identity& identity);
    // Lets stalled requests end (they then close without an answer) and
    // held ones be answered.
    void releaseStalls();

    Poco::UInt16 port() const { return _port; }
    const std::string& address() const { return _address; }
    std::string filesFolder() const { return _folder + "/files"; }
    std::string chunkLog() const { return _folder + "/chunks.bin"; }

    std::vector<Request> requests() const;
    // "METHOD uri" of every request, in arrival order.
    std::vector<std::string> requestLines() const;
    // Waits until at least count requests have arrived (complete or not);
    // false when they did not within the hang guard.
    bool waitForRequests(std::size_t count) const;

private:
    class Handler;
    class Factory;
    friend class Handler;

    std::string _folder;
    std::string _address;
    Poco::UInt16 _port = 0;
    std::unique_ptr<Poco::Net::HTTPServer> _server;

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    Switches _switches;
    int _spareLeft = 0;
    std::size_t _postAnswers = 0;
    Identity _identity;
    std::vector<Request> _requests;
    bool _logChunks = true;
    bool _released = false;
    bool _stopping = false;
    int _active = 0;
};

} // namespace QeraTest
