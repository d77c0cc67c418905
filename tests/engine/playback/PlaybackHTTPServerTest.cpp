// The playback server: publishing, request matching, the URL services, and
// stopping, also with connections that hang up or do not end.
#include "support/PlaybackFixtures.h"

#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/URI.h>
#include <Poco/Event.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <csignal>
#include <thread>
#include <vector>

using QeraTest::curl;
using QeraTest::HttpAnswer;
using QeraTest::ManagerOnTemp;
using QeraTest::TempDir;
using YEX::ContentItem;
using YEX::PlaybackHTTPServer;
using YEX::PlaybackHTTPServerParams;
using Params = Poco::SharedPtr<PlaybackHTTPServerParams>;

namespace {

// A set answering one in-memory file "a.txt" under the request id.
Params memorySet(ContentItem& item, const std::string& id, const std::string& text) {
    Params params(new PlaybackHTTPServerParams(&item, YEX::CIDAT_DEFAULT));
    params->setRequestId(id);
    params->memoryFiles()["a.txt"] = text;
    return params;
}

std::string fetch(const TempDir& dir, const std::string& path) {
    const HttpAnswer a = curl(dir.path(), "http://127.0.0.1:5359" + path);
    return std::to_string(a.status) + ":" + a.body;
}

// A movie package of the given size (one stored "AV_TS.DAT").
std::string bigMovie(const TempDir& dir, std::size_t size) {
    const std::string path = dir.file("big.vellmobile");
    const QeraTest::CommandResult r = QeraTest::runPython(
        dir.path(),
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('AV_TS.DAT', b'v' * int(sys.argv[2]))\n",
        {path, std::to_string(size)});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return path;
}

// A seekable stream of 'x' whose reads at or after a position wait until
// released: a source that stops delivering, as a stalled download does.
class GateBuf : public std::streambuf {
public:
    GateBuf(std::streamoff size, std::streamoff blockAt) : _size(size), _blockAt(blockAt) {}

    void release() { _released.set(); }
    bool blocked() const { return _blocked.load(); }

protected:
    int_type underflow() override {
        if (_pos >= _blockAt && !_passed) {
            _blocked = true;
            // A safety bound only: a failed test must not hold the thread forever.
            _released.tryWait(QeraTest::HANG_GUARD_MS);
            _passed = true;
            _blocked = false;
        }
        if (_pos >= _size) {
            return traits_type::eof();
        }
        const std::streamoff n = std::min<std::streamoff>(sizeof(_buffer), _size - _pos);
        std::fill(_buffer, _buffer + n, 'x');
        setg(_buffer, _buffer, _buffer + n);
        _pos += n;
        return traits_type::to_int_type(_buffer[0]);
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        const std::streamoff current = _pos - (egptr() - gptr());
        const std::streamoff target = dir == std::ios_base::beg ? off : dir == std::ios_base::end ? _size + off : current + off;
        return seekpos(target, std::ios_base::in);
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override {
        if (pos < 0 || pos > _size) {
            return pos_type(off_type(-1));
        }
        _pos = pos;
        setg(_buffer, _buffer, _buffer);
        return pos;
    }

private:
    char _buffer[4096];
    std::streamoff _size;
    std::streamoff _blockAt;
    std::streamoff _pos = 0;
    std::atomic<bool> _blocked{false};
    bool _passed = false;
    Poco::Event _released;
};

// A remuxed movie of 1 MiB whose set reads a gated preset stream under its
// mutex, published on a running server.
struct GatedMovie {
    ManagerOnTemp library;
    ContentItem item{&library.manager, YEX::URI(), ContentItem::CT_DVD, false};
    GateBuf gate;
    std::istream stream{&gate};
    Poco::Mutex mutex;
    Params params;
    PlaybackHTTPServer server{"127.0.0.1"};

    explicit GatedMovie(std::streamoff blockAt)
        : gate(1 << 20, blockAt), params(new PlaybackHTTPServerParams(&item, YEX::CIDAT_REMUX)) {
        params->setPresetStream(&stream);
        params->setStreamMutex(&mutex);
        params->setDataSize(1 << 20);
        params->initFileInformation(); // a preset stream with its size: nothing to do
        server.addParams(params);
        server.start();
    }
};

} // namespace

TEST(PlaybackHTTPServerTest, PublishedSetsAreFoundByTheirPathInOrder) {
    TempDir dir;
    ManagerOnTemp library;
    ContentItem item(&library.manager, YEX::URI(), ContentItem::CT_EPUB, false);
    PlaybackHTTPServer server("127.0.0.1");
    server.start();
    // Nothing published: every request is 404.
    EXPECT_EQ(fetch(dir, "/same/a.txt").substr(0, 4), "404:");
    EXPECT_EQ(server.playbackURL(), "");

    const Params first = memorySet(item, "same", "first");
    const Params second = memorySet(item, "same", "second");
    const Params other = memorySet(item, "other", "other");
    server.addParams(first);
    server.addParams(second);
    server.addParams(first);
    server.addParams(other);
    EXPECT_EQ(server.playbackURL(), "http://127.0.0.1:5359/same/");
    EXPECT_EQ(fetch(dir, "/same/a.txt"), "200:first");
    EXPECT_EQ(fetch(dir, "/other/a.txt"), "200:other");
    // A plain prefix test: no separator is needed after the id.
    EXPECT_EQ(fetch(dir, "/otherwise/a.txt"), "200:other");
    EXPECT_EQ(server.getParams("/same/a.txt?x=1").get(), first.get());
    EXPECT_TRUE(server.getParams("/nothing").isNull());

    // Removing a set removes every entry of it; one never added changes nothing.
    server.removeParams(first);
    EXPECT_EQ(fetch(dir, "/same/a.txt"), "200:second");
    server.removeParams(memorySet(item, "other", "never published"));
    EXPECT_EQ(fetch(dir, "/other/a.txt"), "200:other");
    EXPECT_EQ(first.referenceCount(), 1);

    // Stopped, nothing is found; started again over the same socket, all is.
    server.stop();
    EXPECT_TRUE(server.getParams("/other/a.txt").isNull());
    server.stop();
    server.start();
    server.start();
    EXPECT_EQ(fetch(dir, "/other/a.txt"), "200:other");
}

TEST(PlaybackHTTPServerTest, SecondServerOnThePortFails) {
    PlaybackHTTPServer server("127.0.0.1");
    EXPECT_THROW(PlaybackHTTPServer("127.0.0.1"), Poco::Net::NetException);
}

// A program started while a server runs (the web engine's helpers are) does
// not inherit its listening socket, which would keep the port taken after
// the server has gone.
TEST(PlaybackHTTPServerTest, ProgramsStartedMeanwhileDoNotHoldThePort) {
    std::unique_ptr<PlaybackHTTPServer> server(new PlaybackHTTPServer("127.0.0.1"));
    server->start();
    // The child lists the ports of the listening sockets it was handed.
    const QeraTest::CommandResult inherited = QeraTest::runShell(
        std::string(QeraTest::SYSTEM_PYTHON) +
        " -c \"import os, socket\n"
        "for fd in os.listdir('/proc/self/fd'):\n"
        "    try:\n"
        "        s = socket.socket(fileno=int(fd))\n"
        "        print(s.getsockname()[1]); s.detach()\n"
        "    except OSError:\n"
        "        pass\n\"");
    EXPECT_EQ(0, inherited.exitCode) << inherited.output;
    EXPECT_EQ(std::string::npos, inherited.output.find(std::to_string(PlaybackHTTPServer::PORT))) << inherited.output;
    server.reset();
    EXPECT_NO_THROW(PlaybackHTTPServer("127.0.0.1"));
}

// Nor the connection it is answering, nor what its acceptor waits with: a
// program started meanwhile (the update installer, xdg-open, a browser) that
// held the accepted socket would keep the client's connection open after
// the server closed it, and the client would wait for an end that never
// comes.
TEST(PlaybackHTTPServerTest, ProgramsStartedDuringAnAnswerInheritNoneOfTheServersDescriptors) {
    TempDir dir;
    QeraTest::ServedItem served(bigMovie(dir, 32 << 20), ContentItem::CT_MOVIE);
    const std::string request = "GET /" + served.params->getRequestId() +
                                "/play.mov HTTP/1.1\r\nHost: 127.0.0.1:5359\r\nConnection: close\r\n\r\n";
    Poco::Net::StreamSocket client(Poco::Net::SocketAddress("127.0.0.1", 5359));
    client.sendBytes(request.data(), static_cast<int>(request.size()));
    char buffer[4096];
    // The answer has begun: the connection is accepted, and its thread
    // waits to write the rest of the body.
    ASSERT_GT(client.receiveBytes(buffer, sizeof(buffer)), 0);
    // The child names each descriptor it was handed: a socket by its local
    // and peer port, anything else by what it is.
    const QeraTest::CommandResult inherited = QeraTest::runShell(
        std::string(QeraTest::SYSTEM_PYTHON) +
        " -c \"import os, socket\n"
        "for fd in sorted(os.listdir('/proc/self/fd'), key=int):\n"
        "    try:\n"
        "        target = os.readlink('/proc/self/fd/' + fd)\n"
        "    except OSError:\n"
        "        continue\n"
        "    if target.startswith('socket:'):\n"
        "        s = socket.socket(fileno=int(fd))\n"
        "        try:\n"
        "            peer = s.getpeername()[1]\n"
        "        except OSError:\n"
        "            peer = '-'\n"
        "        try:\n"
        "            target = 'socket %s %s' % (s.getsockname()[1], peer)\n"
        "        except (OSError, IndexError, TypeError):\n"
        "            pass\n"
        "        s.detach()\n"
        "    print(fd, target)\n\"");
    ASSERT_EQ(0, inherited.exitCode) << inherited.output;
    EXPECT_EQ(std::string::npos, inherited.output.find("socket 5359 ")) << inherited.output;
    EXPECT_EQ(std::string::npos, inherited.output.find("eventpoll")) << inherited.output;
}

TEST(PlaybackHTTPServerTest, ViewerURLsAndTheClassificationOfURLs) {
    TempDir dir;
    ManagerOnTemp library;
    library.manager.setResourcePath(dir.file("resources"));
    Poco::File(dir.file("resources")).createDirectories();
    QeraTest::pythonZip(dir.file("work"), dir.file("resources/viewer_pdf.vellpackage"),
                        {{"CONTENT/index.html", "<html>pdf viewer</html>"}});
    ContentItem item(&library.manager, QeraTest::fileURI(dir.file("doc.vellpackage")), ContentItem::CT_PACKAGE, false);
    PlaybackHTTPServer server("127.0.0.1");

    const std::string pdf = "http://127.0.0.1:5359/id/text/a.pdf";
    EXPECT_EQ(server.getViewerURL("pdf", pdf), "");
    PlaybackHTTPServerParams* created = nullptr;
    EXPECT_EQ(YEX::ItemPlayback::createViewerParams(item, "video", created), "");
    EXPECT_EQ(created, nullptr);
    const std::string viewerURL = YEX::ItemPlayback::createViewerParams(item, "pdf", created);
    ASSERT_NE(created, nullptr);
    const Params viewer(created);
    EXPECT_EQ(viewerURL, "http://127.0.0.1:5359/_pdf/index.html");
    EXPECT_TRUE(viewer->getReadFromZip());
    EXPECT_EQ(viewer->getContentType(), ContentItem::CT_PACKAGE);
    server.addParams(viewer);
    EXPECT_EQ(server.getViewerURL("pdf", pdf), viewerURL + "?file=" + pdf + "&VPNav=1");
    EXPECT_EQ(server.getViewerURL("PDF", pdf), viewerURL + "?file=" + pdf + "&VPNav=1");
    EXPECT_EQ(server.getViewerURL("video", pdf), "");

    struct Case {
        std::string url;
        int kind;
        std::string viewer;
        bool flag;
    };
    const Case cases[] = {
        {"https://127.0.0.1:5359/id/a.html", PlaybackHTTPServer::NAV_OTHER, "", false},
        {"file:///tmp/a.html", PlaybackHTTPServer::NAV_OTHER, "", false},
        {"http://localhost:5359/id/a.html", PlaybackHTTPServer::NAV_EXTERNAL, "", false},
        {"http://example.com/a.pdf", PlaybackHTTPServer::NAV_EXTERNAL, "", false},
        {"http://127.0.0.1:5359/id/PAGE.HTML?VPNav=2", PlaybackHTTPServer::NAV_PAGE, "", true},
        {"http://127.0.0.1:5359/id/page.html", PlaybackHTTPServer::NAV_PAGE, "", false},
        {"http://127.0.0.1:5359/id/page.xhtml?VPNav=0", PlaybackHTTPServer::NAV_PAGE, "", false},
        // a value that is no number leaves the flag off
        {"http://127.0.0.1:5359/id/page.htm?VPNav=yes", PlaybackHTTPServer::NAV_PAGE, "", false},
        {"http://127.0.0.1:5359/id/a.png", PlaybackHTTPServer::NAV_OTHER, "", true},
        {pdf, PlaybackHTTPServer::NAV_PDF, viewerURL + "?file=" + pdf + "&VPNav=1", false},
        {"http://127.0.0.1:5359/id/clip.MP4", PlaybackHTTPServer::NAV_MEDIA, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const PlaybackHTTPServer::NavigationInformation info = server.getNavigationInformation(c.url);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.viewerURL, c.viewer);
        EXPECT_EQ(info.flag, c.flag);
    }

    EXPECT_EQ(server.getContainerFileNameFromURL("http://127.0.0.1:5359/id/a.pdf"), "CONTENT/a.pdf");
    EXPECT_EQ(server.getContainerFileNameFromURL(pdf), "CONTENT/text/a.pdf");
    EXPECT_EQ(server.getContainerFileNameFromURL("http://example.com:5359/id/a.pdf"), "");
    EXPECT_EQ(server.getContainerFileNameFromURL("file:///id/a.pdf"), "");

    // The viewer package itself is served from its own file.
    server.start();
    const HttpAnswer page = curl(dir.path(), viewerURL);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<html>pdf viewer</html>");
}

TEST(PlaybackHTTPServerTest, ClientsThatHangUpMidAnswerDoNotEndTheProgram) {
    // Poco's connection threads block SIGPIPE, and the server ignores it
    // for the whole process as well, for writes on threads of any other
    // origin. It starts here with the default action, ending the process
    // (the test runner may pass on an ignored one).
    std::signal(SIGPIPE, SIG_DFL);
    TempDir dir;
    QeraTest::ServedItem served(bigMovie(dir, 32 << 20), ContentItem::CT_MOVIE);
    struct sigaction action {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
    const std::string request = "GET /" + served.params->getRequestId() +
                                "/play.mov HTTP/1.1\r\nHost: 127.0.0.1:5359\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 3; ++i) {
        Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", 5359));
        socket.sendBytes(request.data(), static_cast<int>(request.size()));
        char buffer[4096];
        // The answer has begun: the server is writing the body.
        ASSERT_GT(socket.receiveBytes(buffer, sizeof(buffer)), 0);
        // Gone at once, with a reset: the server's next sends fail.
        socket.setLinger(true, 0);
        socket.close();
    }
    const HttpAnswer after = curl(dir.path(), served.url("/play.mov"), "-r 0-9");
    EXPECT_EQ(after.status, 206);
    EXPECT_EQ(after.body, "vvvvvvvvvv");
}

TEST(PlaybackHTTPServerTest, StopEndsACopyInProgress) {
    TempDir dir;
    // The copy holds at the gate until the server is stopping, and then
    // goes on: it must end at its next chunk instead of sending the rest.
    GatedMovie movie(200000);
    GateBuf& gate = movie.gate;
    Params& params = movie.params;
    PlaybackHTTPServer& server = movie.server;
    const std::string body = dir.file("slow.body");
    QeraTest::CommandResult slow;
    std::thread reader([&] {
        slow = QeraTest::runShell("curl -s -S --max-time " + std::to_string(QeraTest::HANG_GUARD_MS / 1000) + " -o " +
                                  QeraTest::shellQuote(body) + " " + QeraTest::shellQuote(params->getPlayURL()));
    });
    ASSERT_TRUE(QeraTest::waitUntil([&] { return gate.blocked(); }));
    std::thread stopper([&] { server.stop(); });
    EXPECT_TRUE(QeraTest::waitUntil([&] { return !server.published()->isRunning(); }));
    gate.release();
    stopper.join();
    reader.join();
    EXPECT_EQ(slow.exitCode, 18) << slow.output; // curl: the body ended early
    EXPECT_LT(Poco::File(body).getSize(), static_cast<Poco::UInt64>(1 << 20));
    // The socket stayed bound: the server starts again.
    server.start();
    const HttpAnswer again = curl(dir.path(), params->getPlayURL(), "-r 100-101");
    EXPECT_EQ(again.status, 206);
    EXPECT_EQ(again.body, "xx");
}

TEST(PlaybackHTTPServerTest, StopDoesNotWaitForeverForAConnectionThatCannotEnd) {
    TempDir dir;
    GatedMovie movie(200000);
    GateBuf& gate = movie.gate;
    Params& params = movie.params;
    PlaybackHTTPServer& server = movie.server;

    QeraTest::CommandResult client;
    std::thread reader([&] {
        client = QeraTest::runShell("curl -s -S --max-time " + std::to_string(QeraTest::HANG_GUARD_MS / 1000) + " -o /dev/null " + QeraTest::shellQuote(params->getPlayURL()));
    });
    ASSERT_TRUE(QeraTest::waitUntil([&] { return gate.blocked(); }));
    std::atomic<bool> stopped{false};
    std::atomic<bool> blockedWhenStopped{false};
    std::thread stopper([&] {
        server.stop();
        blockedWhenStopped = gate.blocked();
        stopped = true;
    });
    EXPECT_TRUE(QeraTest::waitUntil([&] { return stopped.load(); }));
    EXPECT_TRUE(blockedWhenStopped.load());
    gate.release();
    stopper.join();
    reader.join();
    EXPECT_NE(client.exitCode, 0);
    server.removeParams(params);
    // The connection ends on its own once its read returns, and lets go
    // of the set (and so of the stream) before the test does.
    EXPECT_TRUE(QeraTest::waitUntil([&] { return params.referenceCount() == 1; }));
}

TEST(PlaybackHTTPServerTest, ConnectionsBeyondTheThreadsAndTheQueueWaitTheirTurn) {
    // Four connections hold the threads (the first waits on its source,
    // the others on the stream mutex), and more come, past the 32 of the
    // queue: those wait in the backlog, no fifth is taken, and every one
    // is answered once the source delivers.
    GatedMovie movie(0);
    GateBuf& gate = movie.gate;
    const Params& params = movie.params;
    PlaybackHTTPServer& server = movie.server;

    const int clients = 4 + 32 + 8;
    const std::string request = "GET " + Poco::URI(params->getPlayURL()).getPathEtc() +
                                " HTTP/1.1\r\nHost: 127.0.0.1:5359\r\nRange: bytes=10-109\r\n\r\n";
    std::vector<Poco::Net::StreamSocket> sockets;
    for (int i = 0; i < clients; ++i) {
        sockets.emplace_back(Poco::Net::SocketAddress("127.0.0.1", PlaybackHTTPServer::PORT));
        sockets.back().sendBytes(request.data(), static_cast<int>(request.size()));
    }
    // The backlog can fill before the first thread has reached its source.
    ASSERT_TRUE(QeraTest::waitUntil(
        [&] { return server.queuedConnections() == clients - 4 && gate.blocked(); }));
    gate.release();
    for (int i = 0; i < clients; ++i) {
        SCOPED_TRACE(i);
        sockets[static_cast<std::size_t>(i)].setReceiveTimeout(Poco::Timespan(QeraTest::HANG_GUARD_MS * 1000));
        std::string answer;
        char buffer[4096];
        int n = 0;
        while ((n = sockets[static_cast<std::size_t>(i)].receiveBytes(buffer, sizeof(buffer))) > 0) {
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(answer.compare(0, 13, "HTTP/1.1 206 "), 0) << answer.substr(0, 80);
        EXPECT_EQ(answer.size() > 100 ? answer.substr(answer.size() - 100) : "", std::string(100, 'x'));
    }
    EXPECT_EQ(server.refusedConnections(), 0);
    server.stop();
}

TEST(PlaybackHTTPServerTest, AConnectionWaitingAtAStopIsAnsweredAfterTheRestart) {
    // The navigation helper stops and starts the server at every swap of
    // its stream: a player's request that waits for a thread meanwhile
    // must be answered by the restarted server, not closed unanswered.
    GatedMovie movie(0);
    GateBuf& gate = movie.gate;
    const Params& params = movie.params;
    PlaybackHTTPServer& server = movie.server;

    const std::string request = "GET " + Poco::URI(params->getPlayURL()).getPathEtc() +
                                " HTTP/1.1\r\nHost: 127.0.0.1:5359\r\nRange: bytes=10-109\r\n\r\n";
    std::vector<Poco::Net::StreamSocket> sockets;
    for (int i = 0; i < 5; ++i) {
        sockets.emplace_back(Poco::Net::SocketAddress("127.0.0.1", PlaybackHTTPServer::PORT));
        sockets.back().sendBytes(request.data(), static_cast<int>(request.size()));
    }
    // Four hold the threads (one at the gate, three on the stream mutex);
    // the fifth waits.
    ASSERT_TRUE(QeraTest::waitUntil([&] { return server.queuedConnections() == 1 && gate.blocked(); }));
    std::thread stopper([&] { server.stop(); });
    ASSERT_TRUE(QeraTest::waitUntil([&] { return !server.published()->isRunning(); }));
    gate.release();
    stopper.join();
    server.start();

    Poco::Net::StreamSocket& waiting = sockets.back();
    waiting.setReceiveTimeout(Poco::Timespan(QeraTest::HANG_GUARD_MS * 1000));
    std::string answer;
    char buffer[4096];
    int n = 0;
    while ((n = waiting.receiveBytes(buffer, sizeof(buffer))) > 0) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(answer.compare(0, 13, "HTTP/1.1 206 "), 0) << answer.substr(0, 80);
    EXPECT_EQ(answer.size() > 100 ? answer.substr(answer.size() - 100) : "", std::string(100, 'x'));
}
