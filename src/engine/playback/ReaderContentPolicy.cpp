#include "playback/ReaderContentPolicy.h"

#include <Poco/Base64Encoder.h>
#include <Poco/SHA2Engine.h>
#include <Poco/String.h>

#include <sstream>
#include <vector>

namespace YEX {

namespace {

// The sources every page of a book may load besides its own: the local
// server ('self' is the viewer's origin, 127.0.0.1:5359) and inline data.
const std::string LOADS = "img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
                          "media-src 'self'; form-action 'none'; base-uri 'none'";

std::string base64(const Poco::DigestEngine::Digest& digest) {
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    encoder.rdbuf()->setLineLength(0);
    encoder.write(reinterpret_cast<const char*>(digest.data()), static_cast<std::streamsize>(digest.size()));
    encoder.close();
    return out.str();
}

// The texts of the page's inline scripts, as the browser hashes them: all
// between the start tag and the end tag.
std::vector<std::string> inlineScripts(const std::string& page) {
    std::vector<std::string> scripts;
    const std::string lower = Poco::toLower(page);
    std::string::size_type at = 0;
    while ((at = lower.find("<script", at)) != std::string::npos) {
        const std::string::size_type tagEnd = lower.find('>', at);
        if (tagEnd == std::string::npos) {
            break;
        }
        const std::string::size_type end = lower.find("</script", tagEnd);
        if (end == std::string::npos) {
            break;
        }
        // A script that loads a file is not inline (the viewer page has none).
        const std::string tag = lower.substr(at, tagEnd - at);
        if (tag.find("src") == std::string::npos) {
            scripts.push_back(page.substr(tagEnd + 1, end - tagEnd - 1));
        }
        at = end;
    }
    return scripts;
}

} // namespace

const std::string ReaderContentPolicy::BOOK = "default-src 'none'; " + LOADS;
const std::string ReaderContentPolicy::TOKEN_PLACEHOLDER = "@READER_TOKEN@";

std::string ReaderContentPolicy::forViewerPage(const std::string& page) {
    // The toolkit runs the host's scripts through eval(); a book's script
    // never gets that far, as no source of it may run.
    std::string scripts = "script-src 'unsafe-eval'";
    for (const std::string& script : inlineScripts(page)) {
        Poco::SHA2Engine sha(Poco::SHA2Engine::SHA_256);
        sha.update(script);
        scripts += " 'sha256-" + base64(sha.digest()) + "'";
    }
    return "default-src 'none'; " + scripts + "; connect-src 'self'; " + LOADS;
}

std::string ReaderContentPolicy::withReaderToken(const std::string& page, const std::string& token) {
    return Poco::replace(page, TOKEN_PLACEHOLDER, token);
}

} // namespace YEX
