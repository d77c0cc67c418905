// The document frames of the program as windows of a desktop: real
// processes of the player, one after the other, on the test's X server
// under a real window manager (openbox), each opening a document of the
// test's home. A frame opens again where and as large as it was when the
// user closed it, also after the program ended and started again; so does
// the reader's "Go To" dialog.
#include "support/BackgroundProcess.h"
#include "support/PackageFixtures.h"
#include "support/TestSupport.h"
#include "support/desktop/WindowManager.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// The client window as the X server has it (its place on the screen and
// its size) and the frame around it that the window manager drew
// (_NET_FRAME_EXTENTS).
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    int left = 0, right = 0, top = 0, bottom = 0;
    bool viewable = false;

    bool operator==(const Placement& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool framed() const { return viewable && top > 0; }
};

void PrintTo(const Placement& p, std::ostream* os) {
    *os << p.width << "x" << p.height << "+" << p.x << "+" << p.y << " (frame " << p.left << "," << p.right << ","
        << p.top << "," << p.bottom << (p.viewable ? ")" : ", unmapped)");
}

class DocumentWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        runShell("mkdir -p " + shellQuote(home() + "/.config"));
        _wm.reset(new WindowManager(_dir.path()));
        ASSERT_TRUE(_wm->ready()) << _wm->log();
    }

    std::string home() const { return _dir.file("home"); }

    void start(BackgroundProcess& process, const std::string& log, const std::string& file) {
        process.start({"env", "HOME=" + home(), "XDG_CONFIG_HOME=" + home() + "/.config", QERA_PLAYER_BINARY,
                       "--file=" + file},
                      _dir.file(log));
    }

    // Each look starts a shell and the X tools: every 200 ms, as the other
    // tests of the program's windows do.
    static bool waitForWindows(const std::function<bool()>& condition) {
        return waitUntil(condition, HANG_GUARD_MS, 200);
    }

    // The id of the program's top-level window of exactly that title; empty
    // when there is none. The program's only: a window an earlier case of
    // this test process left on the screen may bear the same title. The
    // tree is read again when a window went while xwininfo walked it (it
    // then stops with an X error).
    static std::string windowId(const std::string& title) {
        CommandResult r;
        for (int attempt = 0; attempt < 20; ++attempt) {
            r = runShell("tree=$(xwininfo -root -tree 2>/dev/null) || exit 1; printf '%s\\n' \"$tree\" | awk -v t=" +
                         shellQuote("\"" + title + "\": (\"qera-player\" ") +
                         " 'index($0, t) { print $1; exit }'");
            if (r.exitCode == 0) {
                break;
            }
        }
        std::string id = r.exitCode == 0 ? r.output : std::string();
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) {
            id.pop_back();
        }
        return id;
    }

    // The ids of the program's top-level windows on the screen.
    static std::vector<std::string> shownProgramWindows() {
        const CommandResult r = runShell(
            "tree=$(xwininfo -root -tree 2>/dev/null) || exit 1; "
            "for id in $(printf '%s\\n' \"$tree\" | awk 'index($0, \"(\\\"qera-player\\\" \\\"QERA Player\\\")\") "
            "{ print $1 }'); do xwininfo -id $id 2>/dev/null | grep -q IsViewable && echo $id; done; exit 0");
        std::vector<std::string> ids;
        std::string::size_type at = 0;
        while (r.exitCode == 0 && at < r.output.size()) {
            const std::string::size_type end = r.output.find('\n', at);
            const std::string line = r.output.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!line.empty()) {
                ids.push_back(line);
            }
            at = end == std::string::npos ? r.output.size() : end + 1;
        }
        return ids;
    }

    // The window's title as xwininfo quotes it.
    static std::string titleOf(const std::string& id) {
        const std::string line = runShell("xwininfo -id " + id + " 2>/dev/null | head -2").output;
        const std::string::size_type first = line.find('"'), last = line.rfind('"');
        return first == std::string::npos || last <= first ? std::string() : line.substr(first + 1, last - first - 1);
    }

    static Placement placementOf(const std::string& id) {
        Placement p;
        const CommandResult info = runShell("xwininfo -id " + id);
        const auto field = [&](const std::string& name) {
            const std::string::size_type at = info.output.find(name);
            return at == std::string::npos ? -1 : std::atoi(info.output.c_str() + at + name.size());
        };
        p.x = field("Absolute upper-left X:");
        p.y = field("Absolute upper-left Y:");
        p.width = field("Width:");
        p.height = field("Height:");
        p.viewable = info.output.find("IsViewable") != std::string::npos;
        const CommandResult extents = runShell("xprop -id " + id + " _NET_FRAME_EXTENTS");
        const std::string::size_type equals = extents.output.find(" = ");
        if (equals != std::string::npos) {
            std::sscanf(extents.output.c_str() + equals + 3, "%d, %d, %d, %d", &p.left, &p.right, &p.top, &p.bottom);
        }
        return p;
    }

    // Whether the window manager may close the window: its Motif hints
    // (functions with the "all" bit list what is taken away).
    static bool closable(const std::string& id) {
        const CommandResult r = runShell("xprop -id " + id + " _MOTIF_WM_HINTS");
        const std::string::size_type equals = r.output.find(" = ");
        if (equals == std::string::npos) {
            return true;
        }
        unsigned long flags = 0, functions = 0;
        if (std::sscanf(r.output.c_str() + equals + 3, "%lx, %lx", &flags, &functions) != 2 || (flags & 1) == 0) {
            return true;
        }
        const bool listed = (functions & 32) != 0;
        return (functions & 1) != 0 ? !listed : listed;
    }

    // Starts the program on the document and waits until the window
    // manager has framed the document's window and it can be closed, and
    // the library window has gone from the screen; the document's id and
    // placement then. (While Play prepares, the library window may bear
    // the document's title too.)
    std::string openDocument(BackgroundProcess& app, const std::string& log, const std::string& file,
                             const std::string& title, Placement& placement) {
        start(app, log, file);
        std::string id;
        const bool shown = waitForWindows([&] {
            const std::vector<std::string> onScreen = shownProgramWindows();
            id = onScreen.size() == 1 && titleOf(onScreen[0]) == title ? onScreen[0] : std::string();
            placement = id.empty() ? Placement() : placementOf(id);
            return !app.running() || (placement.framed() && closable(id));
        });
        EXPECT_TRUE(shown && app.running()) << runShell("xwininfo -root -tree").output << readFile(_dir.file(log));
        return id;
    }

    // Closes the window as a user does, by the window manager's key, and
    // then ends the program as its session does.
    void closeAndQuit(BackgroundProcess& app, const std::string& id, const std::string& title, const std::string& log) {
        EXPECT_EQ(0, runShell("xdotool windowactivate --sync " + id + " key alt+F4").exitCode);
        EXPECT_TRUE(waitForWindows([&] { return windowId(title).empty(); })) << readFile(_dir.file(log));
        // The main window is back, framed.
        EXPECT_TRUE(waitForWindows([&] {
            const std::string main = windowId("QERA Player (Not signed in)");
            return !main.empty() && placementOf(main).framed();
        })) << runShell("xwininfo -root -tree").output;
        app.stop();
        const std::string output = readFile(_dir.file(log));
        EXPECT_TRUE(WIFEXITED(app.lastStatus())) << output;
        EXPECT_EQ(0, WEXITSTATUS(app.lastStatus())) << output;
        EXPECT_EQ(std::string::npos, output.find("Sanitizer")) << output;
    }

    // Opens the reader's "Go To" dialog as a user does, by its tool, once
    // the page has shown the tool bar: the window is grey until the book's
    // white page is drawn, which then fills it up to the top until the page
    // asks for the tool bar, whose grey then covers the top. Its id and
    // placement once the window manager has framed it.
    std::string openGoTo(const std::string& readerId, Placement& placement, const std::string& log) {
        const Placement reader = placementOf(readerId);
        const auto pixel = [&](int x, int y) {
            return runShell("import -window root -crop 1x1+" + std::to_string(reader.x + x) + "+" +
                            std::to_string(reader.y + y) + " -depth 8 txt:- | tail -1")
                .output;
        };
        const auto white = [](const std::string& text) { return text.find("#FFFFFF") != std::string::npos; };
        // The pointer away from the window first: left where an earlier
        // start clicked the tool, it lights the tool up in white under the
        // sampled pixel once the tool bar shows.
        EXPECT_EQ(0, runShell("xdotool mousemove 0 0").exitCode);
        // The page white below the tool bar's grey, on two looks in a row:
        // the click must find the tool there, not the page, where a click
        // in the middle hides the tool bar.
        int looks = 0;
        EXPECT_TRUE(waitForWindows([&] {
            const std::string top = pixel(400, 5);
            const bool shown = !top.empty() && !white(top) && white(pixel(20, 100)) &&
                               white(pixel(100, reader.height - 60));
            looks = shown ? looks + 1 : 0;
            return looks == 2;
        })) << pixel(400, 5) << pixel(20, 100) << pixel(100, reader.height - 60) << readFile(_dir.file(log));
        // The tool bar's fifth tool, after First Page, Previous and Next
        // Page and two separators.
        EXPECT_EQ(0, runShell("xdotool mousemove " + std::to_string(reader.x + 400) + " " +
                              std::to_string(reader.y + 30) + " click 1")
                         .exitCode);
        std::string id;
        EXPECT_TRUE(waitForWindows([&] {
            id = windowId("Go To");
            placement = id.empty() ? Placement() : placementOf(id);
            return placement.framed();
        })) << runShell("xwininfo -root -tree").output;
        return id;
    }

    void closeGoTo(const std::string& id) {
        EXPECT_EQ(0, runShell("xdotool windowactivate --sync " + id + " key Escape").exitCode);
        EXPECT_TRUE(waitForWindows([&] { return windowId("Go To").empty(); }));
    }

    TempDir _dir;
    std::unique_ptr<WindowManager> _wm;
};

} // namespace

TEST_F(DocumentWindowsTest, TheReaderAndThePackageFrameOpenAfterARestartWhereAndAsLargeAsTheyClosed) {
    std::string body;
    for (int i = 0; i < 40; ++i) {
        body += "<p>Paragraph " + std::to_string(i) + ". The quick brown fox jumps over the lazy dog.</p>";
    }
    const std::string book = _dir.file("Book.epub");
    bookZip(_dir.file("work"), book,
            {{"OEBPS/content.opf", bookOpf({{"c1", "ch1.xhtml"}})},
             {"OEBPS/toc.ncx", ncxXml(navPoint("One", "ch1.xhtml"))},
             {"OEBPS/ch1.xhtml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/"
                                 "xhtml\"><head><title>One</title></head><body><h1>One</h1>" +
                                     body + "</body></html>"}});
    const std::string package = _dir.file("Guide.vellpackage");
    pythonZip(_dir.file("work"), package,
              {{"VellPackage.xml", packageXml("1")},
               {"INFO/content.xml", contentXml("utf-8", "Guide", "2020", "Ann", "")},
               {"CONTENT/index.html", "<html><body><h1>Welcome</h1></body></html>"}});

    struct Case {
        std::string file;
        std::string title;
        // The reader's "Go To" dialog is the window moved and sized, not
        // the document's.
        bool goTo;
        int width, height;
    };
    const std::vector<Case> cases = {{book, "Book - QERA Player", false, 900, 560},
                                     {package, "Guide", false, 900, 560},
                                     {book, "Book - QERA Player", true, 400, 450}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + (c.goTo ? ", Go To" : ""));
        BackgroundProcess app;
        Placement closedAt;
        const std::string documentId = openDocument(app, "first.log", c.file, c.title, closedAt);
        ASSERT_FALSE(documentId.empty());
        std::string id = c.goTo ? openGoTo(documentId, closedAt, "first.log") : documentId;
        ASSERT_FALSE(id.empty());
        // The user moves and sizes it.
        ASSERT_EQ(0, runShell("xdotool windowsize " + id + " " + std::to_string(c.width) + " " +
                              std::to_string(c.height) + " windowmove " + id + " 150 120")
                         .exitCode);
        ASSERT_TRUE(waitForWindows([&] {
            closedAt = placementOf(id);
            return closedAt.width == c.width && closedAt.height == c.height && closedAt.x == 150 + closedAt.left &&
                   closedAt.y == 120 + closedAt.top;
        })) << ::testing::PrintToString(closedAt);
        if (c.goTo) {
            closeGoTo(id);
        }
        closeAndQuit(app, documentId, c.title, "first.log");

        // The next start shows it there again.
        BackgroundProcess again;
        Placement opened;
        const std::string reopenedId = openDocument(again, "second.log", c.file, c.title, opened);
        ASSERT_FALSE(reopenedId.empty());
        if (c.goTo) {
            id = openGoTo(reopenedId, opened, "second.log");
            ASSERT_FALSE(id.empty());
        }
        EXPECT_EQ(closedAt, opened) << readFile(home() + "/.config/QERA Player.conf");
        if (c.goTo) {
            closeGoTo(id);
        }
        closeAndQuit(again, reopenedId, c.title, "second.log");
    }
}

// The preferences open from the library window's menu, as a user opens
// them, centred on that window, also when opened again after Escape closed
// them: each opening makes a new window of the toolkit's own, and the
// window manager got each one after the first at the screen's corner.
TEST_F(DocumentWindowsTest, ThePreferencesOpenCentredOnTheLibraryWindowEachTime) {
    BackgroundProcess app;
    app.start({"env", "HOME=" + home(), "XDG_CONFIG_HOME=" + home() + "/.config", QERA_PLAYER_BINARY},
              _dir.file("library.log"));
    std::string libraryId;
    Placement library;
    // The window takes no key until the library is ready.
    ASSERT_TRUE(waitForWindows([&] {
        // Named after the account once the library has read it.
        libraryId = windowId("QERA Player (Not signed in)");
        if (libraryId.empty()) {
            libraryId = windowId("QERA Player");
        }
        library = libraryId.empty() ? Placement() : placementOf(libraryId);
        return !app.running() || (library.framed() && readFile(_dir.file("library.log")).find("The library is ready") !=
                                                          std::string::npos);
    })) << runShell("xwininfo -root -tree").output << readFile(_dir.file("library.log"));
    ASSERT_TRUE(app.running()) << readFile(_dir.file("library.log"));
    const auto centred = [](const Placement& p, const Placement& on) {
        return std::abs((p.x + p.width / 2) - (on.x + on.width / 2)) <= 30 &&
               std::abs((p.y + p.height / 2) - (on.y + on.height / 2)) <= 30;
    };
    // A closed editor's window may stay in the tree, unmapped, until the
    // next opening replaces it: the one shown is the viewable one.
    const auto shownPreferences = [] {
        return runShell("for id in $(xwininfo -root -tree 2>/dev/null | awk 'index($0, \"\\\"QERA Player Preferences\\\":\") "
                        "{ print $1 }'); do xwininfo -id $id | grep -q IsViewable && echo $id && exit 0; done")
            .output;
    };
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        // The Account menu, and its Settings item by its mnemonic once the
        // menu shows.
        ASSERT_EQ(0, runShell("xdotool windowactivate --sync " + libraryId + " key alt+a").exitCode);
        ASSERT_TRUE(waitForWindows([] {
            // The menu's pop-up: a window without a title of its own.
            return runShell("for id in $(xwininfo -root -tree 2>/dev/null | awk 'index($0, \"\\\"qera-player\\\": (\") "
                            "{ print $1 }'); do xwininfo -id $id | grep -q IsViewable && exit 0; done; exit 1")
                       .exitCode == 0;
        })) << runShell("xwininfo -root -tree").output;
        ASSERT_EQ(0, runShell("xdotool key e").exitCode);
        std::string id;
        Placement shown;
        ASSERT_TRUE(waitForWindows([&] {
            id = shownPreferences();
            id = id.substr(0, id.find('\n'));
            shown = id.empty() ? Placement() : placementOf(id);
            return shown.framed();
        })) << runShell("xwininfo -root -tree").output;
        // Where the program and the window manager have put it; the frames
        // around both move the centres a few pixels apart.
        EXPECT_TRUE(waitForWindows([&] {
            shown = placementOf(id);
            return centred(shown, library);
        })) << "preferences " << ::testing::PrintToString(shown) << ", library " << ::testing::PrintToString(library);
        ASSERT_EQ(0, runShell("xdotool windowactivate --sync " + id + " key Escape").exitCode);
        ASSERT_TRUE(waitForWindows([&] { return shownPreferences().empty(); }));
    }
    app.stop();
}
