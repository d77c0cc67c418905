// A ranged HTTP file server on loopback whose answers can be spoiled on
// purpose: cut connections, flipped bytes, 200 in place of 206, a
// Content-Range with another start, no Content-Length, a gzip body,
// throttling, and a redirect in front of the file. It serves one file at
// "/<file name>" and answers "/redirect/<file name>" with a 302 to it, and
// logs every request with its Range header in arrival order.
#pragma once

#include <Poco/Timestamp.h>
#include <Poco/Types.h>

#include <atomic>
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

class FaultyRangeServer {
public:
    struct Faults {
        Poco::Int64 cutAfter = -1;    // body bytes sent before the connection is cut
        Poco::Int64 flipOffset = -1;  // file offset of a byte sent inverted
        bool ignoreRange = false;     // answer 200 with the whole file
        Poco::Int64 startShift = 0;   // Content-Range names a start moved by this
        bool noContentLength = false; // body ended by closing the connection
        bool gzip = false;            // "Content-Encoding: gzip" body
        std::string contentRange;     // sent verbatim as Content-Range when not empty
        int faultyRequests = -1;      // how many requests get the faults (-1: all)
        bool includeProbe = false;    // also spoil the "bytes=0-1" probe
    };

    struct LoggedRequest {
        std::string path;
        std::string range; // the Range header, empty when there was none
        int status = 0;
        bool faulty = false;
        Poco::Timestamp time;
    };

    explicit FaultyRangeServer(const std::string& filePath);
    ~FaultyRangeServer();
    FaultyRangeServer(const FaultyRangeServer&) = delete;
    FaultyRangeServer& operator=(const FaultyRangeServer&) = delete;

    void setFaults(const Faults& faults);
    void setRate(Poco::UInt64 bytesPerSecond); // 0: as fast as possible
    // Holds back the body bytes of the file offsets [first, end), in every
    // answer that reaches them, until release(), another hold or the
    // server's end: a download cannot pass first, however fast or slow the
    // machine, before the test lets it. The bytes before first go out as
    // usual, and so do answers that start at end or beyond.
    static constexpr Poco::UInt64 END_OF_FILE = ~Poco::UInt64(0);
    void hold(Poco::UInt64 first, Poco::UInt64 end = END_OF_FILE);
    void release();

    Poco::UInt16 port() const { return _port; }
    std::string url() const;         // http://127.0.0.1:<port>/<file name>
    std::string redirectURL() const; // http://127.0.0.1:<port>/redirect/<file name>

    std::vector<LoggedRequest> log() const;
    int faultsApplied() const { return _faultsApplied.load(); }

    // "bytes=a-b" into a and b; false for anything else.
    static bool parseRange(const std::string& header, Poco::UInt64& first, Poco::UInt64& last);

private:
    class Handler;
    class Factory;
    friend class Handler;

    bool takeFault(bool probe, Faults& faults);
    std::size_t logRequest(const std::string& path, const std::string& range);
    void setLoggedStatus(std::size_t index, int status, bool faulty);

    std::string _filePath;
    std::string _fileName;
    Poco::UInt64 _fileSize = 0;
    Poco::UInt16 _port = 0;
    std::unique_ptr<Poco::Net::HTTPServer> _server;

    mutable std::mutex _mutex;
    Faults _faults;
    int _faultsLeft = 0;
    std::atomic<int> _faultsApplied{0};
    std::atomic<Poco::UInt64> _rate{0};
    std::vector<LoggedRequest> _log;

    std::mutex _activeMutex;
    std::condition_variable _handlersGone;
    int _activeHandlers = 0;
    std::atomic<bool> _stopping{false};

    // Answers wait under this lock while their next offset is held.
    mutable std::mutex _holdMutex;
    std::condition_variable _holdChanged;
    Poco::UInt64 _holdFirst = END_OF_FILE; // none held
    Poco::UInt64 _holdEnd = END_OF_FILE;
    // The range held now (first END_OF_FILE: none).
    void heldRange(Poco::UInt64& first, Poco::UInt64& end) const;
    // Waits while the offset is held; false once the server ends.
    bool waitWhileHeld(Poco::UInt64 offset);
};

} // namespace QeraTest
