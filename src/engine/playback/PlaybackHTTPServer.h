// The engine's local web server on port 5359: every title that is played or
// viewed is a URL below it. Items are published as parameter sets; a
// request belongs to the first set whose base path begins its path, and is
// answered by a PlaybackRequestHandler on one of the server's four threads,
// the one that accepted the connection; further connections wait in the
// listen backlog.
//
// The listening socket is bound for the whole life of the object, also
// while stopped, so start can follow stop. It and the connections it
// accepts are close-on-exec from their creation: the programs the process
// starts while a server runs inherit none of them. Every creator passes
// the address "127.0.0.1".
#pragma once

#include "playback/PlaybackHTTPServerParams.h"
#include "playback/PublishedParamsList.h"

#include "platform/CloseOnExecServerSocket.h"

#include <Poco/Net/HTTPServerParams.h>
#include <Poco/SharedPtr.h>

#include <memory>
#include <string>

namespace YEX {

class PlaybackServingThreads;

class PlaybackHTTPServer {
public:
    static const unsigned short PORT = 5359;
    static const int BACKLOG = 64;
    // How long stop waits for connections that do not end when aborted
    // (a copy blocked on a download that no longer arrives): it then
    // returns, and such a connection ends on its own later.
    static const long STOP_WAIT_LIMIT_MS = 5000;

    // What getNavigationInformation tells a web view about a URL.
    enum NavigationKind {
        NAV_PAGE = 0,     // a local page: the web view loads it
        NAV_PDF = 1,      // a local PDF: shown by the PDF viewer
        NAV_EXTERNAL = 2, // another host
        NAV_MEDIA = 3,    // a local movie or audio file: shown by the video viewer
        NAV_OTHER = 4,    // another scheme, or a local file of another kind
    };
    struct NavigationInformation {
        int kind = NAV_PAGE;
        std::string viewerURL;
        bool flag = false;
    };

    // Binds the socket to (address, 5359) with a backlog of 64; a taken
    // port throws the socket layer's exception. The process ignores
    // SIGPIPE from then on, so that a client that hangs up mid-answer ends
    // its connection, not the program.
    explicit PlaybackHTTPServer(const std::string& address);
    ~PlaybackHTTPServer();

    PlaybackHTTPServer(const PlaybackHTTPServer&) = delete;
    PlaybackHTTPServer& operator=(const PlaybackHTTPServer&) = delete;

    // Starts serving; does nothing when already running.
    void start();
    // Aborts the connections and waits for them to end (at most
    // STOP_WAIT_LIMIT_MS); nothing when stopped.
    void stop();
    bool isRunning() const;
    // Connections turned away since start; 0 while stopped. A connection
    // that finds all four threads busy waits in the listen backlog until
    // one is free, and is not turned away: only a stop that begins as it
    // is taken turns it away.
    int refusedConnections() const;
    // Connections waiting in the listen backlog for a thread; 0 while
    // stopped.
    int queuedConnections() const;

    // Keep-alive off, 4 threads, 32 queued, 0.5 s of thread idle time. The
    // threads serve for the whole run and end at the stop; a connection
    // beyond the four waits in the listen backlog (64), which holds more
    // than the 32.
    static Poco::Net::HTTPServerParams::Ptr createServerParams();

    void addParams(const Poco::SharedPtr<PlaybackHTTPServerParams>& params);
    void removeParams(const Poco::SharedPtr<PlaybackHTTPServerParams>& params);
    // The set a request URI belongs to; empty while stopped or when none.
    Poco::SharedPtr<PlaybackHTTPServerParams> getParams(const std::string& requestURI) const;

    // The play URL of the first published set, "" when none.
    std::string playbackURL() const;
    // The built-in viewer of the kind showing url: its play URL, "?file=",
    // url as given and "&VPNav=1"; "" when no viewer of the kind is
    // published.
    std::string getViewerURL(const std::string& kind, const std::string& url) const;
    // What the URL is to a web view; a URL whose path or query does not
    // decode is NAV_OTHER without the flag (never an exception).
    NavigationInformation getNavigationInformation(const std::string& url) const;
    // The package entry a local URL serves ("CONTENT/" + the path after
    // the request id); "" for any other URL.
    std::string getContainerFileNameFromURL(const std::string& url) const;

    // Shared with the request handlers.
    const Poco::SharedPtr<PublishedParamsList>& published() const { return _published; }

private:
    NavigationInformation navigationInformationOf(const std::string& url) const;

    QeraPlatform::CloseOnExecServerSocket _socket;
    std::unique_ptr<PlaybackServingThreads> _threads; // only between start and stop
    Poco::SharedPtr<PublishedParamsList> _published;
};

} // namespace YEX
