// Ranged GET requests of the playback server from client threads, each
// answer tallied against the bytes it must hold.
#pragma once

#include "support/TestSupport.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>

namespace QeraTest {

struct Tally {
    std::atomic<int> matched{0};
    std::atomic<int> wrong{0};
    std::atomic<int> refused{0}; // no connection, a reset, 404 while a set was withdrawn
};

// One ranged GET; the body is compared with the source.
inline void readRange(const std::string& path, const std::string& source, std::mt19937& random, Tally& tally) {
    const std::size_t first = random() % source.size();
    const std::size_t length = 1 + random() % std::min<std::size_t>(200000, source.size() - first);
    try {
        Poco::Net::HTTPClientSession session("127.0.0.1", 5359);
        session.setTimeout(Poco::Timespan(QeraTest::HANG_GUARD_MS * 1000));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
        request.set("Range", "bytes=" + std::to_string(first) + "-" + std::to_string(first + length - 1));
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        std::string body;
        Poco::StreamCopier::copyToString(in, body);
        if (response.getStatus() == Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT && body == source.substr(first, length)) {
            ++tally.matched;
        } else if (response.getStatus() == Poco::Net::HTTPResponse::HTTP_NOT_FOUND ||
                   (response.getStatus() == Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT && body.size() < length &&
                    body == source.substr(first, body.size()))) {
            // Withdrawn, or cut short by a stop: never different bytes.
            ++tally.refused;
        } else {
            ++tally.wrong;
        }
    } catch (const Poco::Exception&) {
        // Refused or reset while the server was stopped.
        ++tally.refused;
    }
}

} // namespace QeraTest
