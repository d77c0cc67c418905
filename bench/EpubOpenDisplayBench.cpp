// An EPUB book of 400 chapters opened to its first page in the reader,
// against a bare WebKitGTK view of its first chapter served by python's
// static server. Our side: a process of its own (this program again, with
// --one-start) starts the toolkit, lists the library's content folder,
// plays the book from the main window and waits until the reader's viewer
// page shows the first page (the page asks for the tool bar once it has
// laid the chapter out); timed from just before the process is spawned and
// from the Play command, with the preparation's share (Play to its ready
// status). The peer (bare_webview_peer) is spawned the same way and timed to
// its chapter laid out (the ratios are against that), and besides to its
// view's end of the load, which comes before the layout. One unmeasured
// start of each first, then five of each in turn; prints each start with
// the instants of its steps (the toolkit started, the main window shown,
// the book listed, Play, the ready status, the reader's frame made, its
// viewer page loaded, the first page) from the process start, then the
// medians and the ratios. Needs a display: run by scripts/bench in a
// headless desktop session.

#include "ui/controls/ContentItemsListBox.h"
#include "ui/mainwindow/VellMoviesContentList.h"
#include "ui/viewers/VPReaderFrame.h"

#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/toolbar.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const int CHAPTERS = 400;

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string chapterName(int i) {
    char name[32];
    std::snprintf(name, sizeof(name), "ch%04d.xhtml", i);
    return name;
}

// A book of CHAPTERS chapters of about 12 KB each, with a table of contents
// naming each, zipped by Info-ZIP ("mimetype" first and stored) into the
// content folder; its unpacked folder stays for the peer's server.
void makeBook(const std::string& dir) {
    const std::string root = dir + "/book";
    run("mkdir -p '" + root + "/META-INF' '" + root + "/OEBPS/text' '" + dir + "/content'");
    write(root + "/mimetype", "application/epub+zip");
    write(root + "/META-INF/container.xml",
          "<?xml version=\"1.0\"?>\n<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:"
          "container\"><rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/"
          "oebps-package+xml\"/></rootfiles></container>\n");
    std::string manifest, spine, nav;
    for (int i = 1; i <= CHAPTERS; ++i) {
        const std::string id = "c" + std::to_string(i);
        const std::string file = "text/" + chapterName(i);
        manifest += "<item id=\"" + id + "\" href=\"" + file + "\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
        nav += "<navPoint id=\"n" + std::to_string(i) + "\" playOrder=\"" + std::to_string(i) +
               "\"><navLabel><text>Chapter " + std::to_string(i) + "</text></navLabel><content src=\"" + file +
               "\"/></navPoint>";
        std::string body = "<h1>Chapter " + std::to_string(i) + "</h1>";
        for (int p = 0; p < 40; ++p) {
            body += "<p>Paragraph " + std::to_string(p) +
                    " of the chapter. The quick brown fox jumps over the lazy dog, and then it runs around "
                    "the field twice before it lies down in the shade of the old oak tree.</p>";
        }
        write(root + "/OEBPS/" + file,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
              "<title>Chapter " + std::to_string(i) + "</title></head><body>" + body + "</body></html>\n");
    }
    write(root + "/OEBPS/content.opf",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
          "version=\"2.0\" unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
          "<dc:title>Long Book</dc:title><dc:identifier id=\"id\">long-book</dc:identifier>"
          "<dc:language>en</dc:language></metadata><manifest>"
          "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>" + manifest +
          "</manifest><spine toc=\"ncx\">" + spine + "</spine></package>\n");
    write(root + "/OEBPS/toc.ncx",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
          "version=\"2005-1\"><head/><docTitle><text>Long Book</text></docTitle><navMap>" + nav +
          "</navMap></ncx>\n");
    const std::string book = dir + "/content/Long Book.epub";
    run("cd '" + root + "' && zip -q -X -0 '" + book + "' mimetype && zip -q -X -r -9 '" + book +
        "' META-INF OEBPS");
}

// Turns the toolkit until the condition holds; false after two minutes.
bool pumpUntil(const std::function<bool()>& condition) {
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(120);
    while (!condition()) {
        if (Clock::now() > limit) {
            return false;
        }
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    return true;
}

// The steps of a start, in their order, each the steady clock's instant
// (nanoseconds) at which it was done; the parent prints each one's share.
enum Step {
    STEP_TOOLKIT,    // the toolkit started
    STEP_WINDOW,     // the main window made and shown
    STEP_LISTED,     // the library lists the book
    STEP_PLAYED,     // the Play command given
    STEP_PREPARED,   // the preparation at its ready status
    STEP_FRAME,      // the reader's frame made
    STEP_VIEWER,     // the reader's web view has loaded the viewer page
    STEP_FIRST_PAGE, // the viewer page shows the first page
    STEPS
};
const char* const STEP_NAMES[STEPS] = {"toolkit started", "main window shown", "library listed",
                                       "Play",            "prepared",          "reader frame made",
                                       "viewer page loaded", "first page"};
Clock::rep g_steps[STEPS] = {};

void done(Step step) {
    if (g_steps[step] == 0) {
        g_steps[step] = Clock::now().time_since_epoch().count();
    }
}

// One start in this process; prints the instants of its steps for the
// parent.
int oneStart(const std::string& dir) {
    YEX::ContentManager manager;
    manager.setStatusPath(dir + "/status");
    manager.setContentPath(dir + "/content");
    manager.setResourcePath(QERA_RESOURCE_DIR);
    VellMoviesContentList* window = new VellMoviesContentList(nullptr, manager);
    window->Show();
    done(STEP_WINDOW);
    YEX::ContentItem* item = nullptr;
    if (!pumpUntil([&] {
            ContentItemsListBox* list = window->GetItemList();
            item = list->GetRowCount() > 0 ? list->GetRowItem(0) : nullptr;
            return item != nullptr && manager.getStatus() == YEX::ContentManager::STATUS_READY &&
                   window->IsEnabled();
        })) {
        std::fprintf(stderr, "The library did not list the book\n");
        delete window;
        return 1;
    }
    done(STEP_LISTED);
    window->GetItemList()->setSelectedItem(item, true);
    done(STEP_PLAYED);
    wxCommandEvent play(wxEVT_MENU, ContentList::ID_PLAY_PAUSE);
    play.SetEventObject(window);
    window->ProcessWindowEvent(play);
    VPReaderFrame* watched = nullptr;
    const bool shown = pumpUntil([&] {
        const YEX::ContentItemData* action = window->GetItemAction();
        if (action != nullptr && action->getStatus() == YEX::ContentItemData::STATUS_READY) {
            done(STEP_PREPARED);
        }
        auto* reader = dynamic_cast<VPReaderFrame*>(window->GetBrowserFrame());
        if (reader != nullptr && watched == nullptr) {
            done(STEP_FRAME);
            watched = reader;
            reader->GetWebView()->Bind(wxEVT_WEBVIEW_LOADED, [](wxWebViewEvent& event) {
                if (event.GetURL().EndsWith("/__viewer.html")) {
                    done(STEP_VIEWER);
                }
                event.Skip();
            });
        }
        return reader != nullptr && reader->IsShown() && reader->GetReaderToolBar()->IsShown();
    });
    done(STEP_FIRST_PAGE);
    if (!shown) {
        // Where the start stopped, for the one who reads the failure.
        auto* reader = dynamic_cast<VPReaderFrame*>(window->GetBrowserFrame());
        wxString state = "no reader";
        if (reader != nullptr) {
            reader->GetWebView()->RunScript("JSON.stringify(window.reader ? window.reader.state() : {}) + ' ' + "
                                            "document.getElementById('status').textContent",
                                            &state);
            state = reader->GetWebView()->GetCurrentURL() + " " + state;
        }
        std::fprintf(stderr, "No first page: %s\n", state.utf8_string().c_str());
    }
    if (wxFrame* reader = window->GetBrowserFrame()) {
        reader->Close(true);
        pumpUntil([&] { return window->GetItemAction() == nullptr; });
    }
    delete window;
    if (!shown) {
        std::printf("-1\n");
        return 1;
    }
    for (Clock::rep instant : g_steps) {
        std::printf("%lld ", static_cast<long long>(instant));
    }
    std::printf("\n");
    return 0;
}

int child(int argc, char** argv, const std::string& dir) {
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "The toolkit could not start\n");
        return 1;
    }
    done(STEP_TOOLKIT);
    // As the application does once it knows it runs, ahead of its window.
    VellMoviesContentList::WarmUpEngines();
    wxInitAllImageHandlers();
    wxLog::EnableLogging(false);
    wxConfigBase::Set(new wxFileConfig("QERA Player", "", dir + "/settings.conf", "", wxCONFIG_USE_LOCAL_FILE));
    const int result = oneStart(dir);
    std::fflush(stdout);
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    return result;
}

// Spawns the program with its output on a pipe; returns the output, or
// "" when it failed. The spawn instant goes to *spawned.
std::string spawnAndRead(std::vector<std::string> args, Clock::rep* spawned, pid_t* started = nullptr) {
    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    *spawned = Clock::now().time_since_epoch().count();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (started != nullptr) {
        // A server: its first line is all the caller reads.
        *started = pid;
        std::string line;
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof(buffer))) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

struct Times {
    std::vector<double> fromStart, fromPlay, prepared, peer, peerLoaded;
    std::vector<double> steps[STEPS]; // each step's instant from the process start
};

bool ourStart(const std::string& self, const std::string& dir, Times* into) {
    Clock::rep spawned = 0;
    const std::string text = spawnAndRead({self, "--one-start", dir}, &spawned);
    long long instants[STEPS] = {};
    const char* at = text.c_str();
    int read = 0;
    for (int step = 0; step < STEPS; ++step, at += read) {
        if (std::sscanf(at, "%lld%n", &instants[step], &read) != 1 || instants[step] <= 0) {
            std::printf("reader: no first page\n");
            return false;
        }
    }
    if (into != nullptr) {
        const auto ms = [&](Step step) { return (instants[step] - spawned) / 1e6; };
        into->fromStart.push_back(ms(STEP_FIRST_PAGE));
        into->fromPlay.push_back(ms(STEP_FIRST_PAGE) - ms(STEP_PLAYED));
        into->prepared.push_back(ms(STEP_PREPARED) - ms(STEP_PLAYED));
        std::printf("reader: process start to first page %.1f ms, Play to first page %.1f ms (of which the "
                    "preparation to its ready status %.1f ms); from the process start:",
                    into->fromStart.back(), into->fromPlay.back(), into->prepared.back());
        for (int step = 0; step < STEPS; ++step) {
            into->steps[step].push_back(ms(static_cast<Step>(step)));
            std::printf("%s %s %.0f", step == 0 ? "" : ",", STEP_NAMES[step], into->steps[step].back());
        }
        std::printf("\n");
    }
    return true;
}

bool peerStart(const std::string& url, Times* into) {
    Clock::rep spawned = 0;
    const std::string text = spawnAndRead({QERA_BARE_WEBVIEW_PEER, url}, &spawned);
    long long loaded = -1, laidOut = -1;
    if (std::sscanf(text.c_str(), "%lld %lld", &loaded, &laidOut) != 2 || loaded < 0 || laidOut < loaded) {
        std::printf("bare view: no load\n");
        return false;
    }
    if (into != nullptr) {
        into->peer.push_back((laidOut - spawned) / 1e6);
        into->peerLoaded.push_back((loaded - spawned) / 1e6);
        std::printf("bare view: process start to first chapter laid out %.1f ms (its load finished at %.1f ms)\n",
                    into->peer.back(), into->peerLoaded.back());
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--one-start") {
        char* args[] = {argv[0], nullptr};
        return child(1, args, argv[2]);
    }
    char templ[] = "/tmp/qera-epubbench-XXXXXX";
    if (!mkdtemp(templ)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = templ;
    makeBook(dir);
    // python's static server on a port of its choosing, which it names in
    // its first line.
    Clock::rep unused = 0;
    pid_t server = 0;
    const std::string banner = spawnAndRead(
        {"/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", dir + "/book", "0"},
        &unused, &server);
    int port = 0;
    const std::size_t at = banner.find(" port ");
    if (at == std::string::npos || std::sscanf(banner.c_str() + at, " port %d", &port) != 1) {
        std::fprintf(stderr, "The static server did not start: %s\n", banner.c_str());
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/OEBPS/text/" + chapterName(1);
    const std::string self = "/proc/self/exe";

    // The first start identifies the book and fills the caches.
    bool ok = ourStart(self, dir, nullptr) && peerStart(url, nullptr);
    Times times;
    for (int i = 0; ok && i < 5; ++i) {
        ok = ourStart(self, dir, &times) && peerStart(url, &times);
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    if (ok) {
        const double start = median(times.fromStart), play = median(times.fromPlay), peer = median(times.peer);
        const double peerLoaded = median(times.peerLoaded);
        std::printf("median: reader process start to first page %.1f ms, Play to first page %.1f ms (preparation "
                    "%.1f ms); bare view process start to first chapter laid out %.1f ms (loaded %.1f ms)\n",
                    start, play, median(times.prepared), peer, peerLoaded);
        std::printf("median instants from the process start:");
        for (int step = 0; step < STEPS; ++step) {
            std::printf("%s %s %.0f ms", step == 0 ? "" : ",", STEP_NAMES[step], median(times.steps[step]));
        }
        std::printf("\n");
        std::printf("ratio process start to first page / bare view: %.2f\n", start / peer);
        std::printf("ratio Play to first page / bare view: %.2f\n", play / peer);
        std::printf("ratio process start to first page / bare view's load finished: %.2f\n", start / peerLoaded);
    }
    run("rm -rf '" + dir + "'");
    return ok ? 0 : 1;
}
