// Helpers of the playback-server tests: a library item published on a
// running playback server, answers read by curl, and media made by ffmpeg.
// The server's port is fixed, so the playback test programs run in a
// network namespace of their own (support/netns-run).
#pragma once

#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"
#include "support/TestSupport.h"

#include "library/item/ContentItem.h"
#include "playback/ItemPlayback.h"
#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackHTTPServerParams.h"

#include <Poco/SharedPtr.h>
#include <Poco/String.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace QeraTest {

// One answer as curl saw it.
struct HttpAnswer {
    int exitCode = -1; // curl's: 0, or 18 for a body shorter than announced, ...
    int status = 0;
    std::string reason;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string output; // curl's messages

    bool has(const std::string& name) const { return headers.count(name) != 0; }
    std::string header(const std::string& name) const {
        const auto found = headers.find(name);
        return found != headers.end() ? found->second : std::string();
    }
};

// curl -s -D - with the extra arguments (shell words, e.g. "-r 0-1"); the
// answer's header and body are kept apart in files of dir.
inline HttpAnswer curl(const std::string& dir, const std::string& url, const std::string& args = "") {
    static int counter = 0;
    const std::string base = dir + "/curl" + std::to_string(++counter);
    HttpAnswer answer;
    const CommandResult r = runShell("curl -s -S --max-time " + std::to_string(HANG_GUARD_MS / 1000) + " -D " + shellQuote(base + ".head") + " -o " +
                                     shellQuote(base + ".body") + " " + args + " " + shellQuote(url));
    answer.exitCode = r.exitCode;
    answer.output = r.output;
    std::istringstream head(Poco::File(base + ".head").exists() ? readFile(base + ".head") : std::string());
    std::string line;
    if (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream status(line);
        std::string version;
        status >> version >> answer.status;
        std::getline(status, answer.reason);
        answer.reason = Poco::trim(answer.reason);
    }
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string::size_type colon = line.find(':');
        if (colon != std::string::npos) {
            answer.headers[Poco::toLower(line.substr(0, colon))] = Poco::trim(line.substr(colon + 1));
        }
    }
    if (Poco::File(base + ".body").exists()) {
        answer.body = readFile(base + ".body");
    }
    return answer;
}

// An MP4 of two seconds of ffmpeg's test picture and tone (H.264 and AAC),
// with its index at the end, so that a reader has to seek.
inline void makeTestMP4(const std::string& path) {
    const CommandResult r = runShell("ffmpeg -v error -y -f lavfi -i testsrc=duration=2:size=160x120:rate=10 "
                                     "-f lavfi -i sine=frequency=440:duration=2 -c:v libx264 -pix_fmt yuv420p "
                                     "-c:a aac -shortest " +
                                     shellQuote(path));
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// The base URL's path of a set ("/" + its request id).
inline std::string localPath(const YEX::PlaybackHTTPServerParams& params, const std::string& rest) {
    return params.getBaseURL() + rest;
}

// A package file of the library published on a running server: an item
// of the given type for the file (not identified; no database row), its
// playback parameters built by the item's builder, published and served.
struct ServedItem {
    ManagerOnTemp library;
    std::unique_ptr<YEX::ContentItem> item;
    Poco::SharedPtr<YEX::PlaybackHTTPServerParams> params;
    YEX::PlaybackHTTPServer server{"127.0.0.1"};

    ServedItem(const std::string& path, YEX::ContentItem::ContentType type,
               YEX::ContentItemDataAccessType access = YEX::CIDAT_DEFAULT)
        : item(new YEX::ContentItem(&library.manager, fileURI(path), type, false)) {
        YEX::PlaybackHTTPServerParams* created = nullptr;
        YEX::ItemPlayback::createPlaybackParams(*item, access, created);
        params = created;
        server.addParams(params);
        server.start();
    }
    ~ServedItem() { server.stop(); }

    // The base URL followed by the rest ("/play.mov", "/a.html?x=1").
    std::string url(const std::string& rest) const { return params->getBaseURL() + rest; }
};

} // namespace QeraTest
