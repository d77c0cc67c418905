// What a browser may do with the pages of an EPUB book: the content
// security policies that the playback server sends with a book's entries
// and with the built-in viewer page, and the viewer page's reader token.
//
// A book comes from outside. Its own scripts never run (neither in the
// viewer page, into which its chapters are imported, nor in a chapter
// shown on its own), and nothing of it loads from anywhere but the local
// server. Only the viewer page's own inline scripts, named by their
// hashes, run; they alone talk to the server.
#pragma once

#include <string>

namespace YEX {

class ReaderContentPolicy {
public:
    // The policy of every entry of a book: no script, no frame, no form,
    // images, styles, fonts and media of the local server only.
    static const std::string BOOK;
    // Where the viewer page names its reader token: replaced by the token
    // when the page is published.
    static const std::string TOKEN_PLACEHOLDER; // "@READER_TOKEN@"

    // The policy of the viewer page: the book's, and besides it the page's
    // inline scripts (each by its SHA-256) and connections to the local
    // server.
    static std::string forViewerPage(const std::string& page);
    // The page with every TOKEN_PLACEHOLDER replaced by the token.
    static std::string withReaderToken(const std::string& page, const std::string& token);
};

} // namespace YEX
