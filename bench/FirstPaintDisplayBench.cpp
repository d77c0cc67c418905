// To the first painted page of the item list, with 10,000 items (rows
// written by the sqlite3 tool), timed from the start of the process and
// from the library's ready status: the process starts the toolkit, makes
// the manager and the window, the engine loads the library on its task
// thread and raises the status, the window takes it from its queue, runs
// its readiness step, fills the list and paints. Needs a display: run by
// scripts/bench in a headless desktop session. Five starts, each a process
// of its own (this program again, with --one-start), timed from just
// before it is spawned; prints each start's two times and their medians.

#include "ui/controls/ContentItemsListBox.h"
#include "ui/mainwindow/VellMoviesContentList.h"

#include <Poco/Delegate.h>

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<Clock::rep> g_ready{0};

struct ReadyClock {
    void onStatus(const void*, const YEX::ContentManager::Status& status) {
        if (status == YEX::ContentManager::STATUS_READY && g_ready.load() == 0) {
            g_ready = Clock::now().time_since_epoch().count();
        }
    }
};

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// One start in this process; prints the ready and painted instants of the
// steady clock (nanoseconds) for the parent, or -1 when no page was painted.
int oneStart(const std::string& dir) {
    YEX::ContentManager manager;
    manager.setStatusPath(dir + "/status");
    ReadyClock clock;
    g_ready = 0;
    manager.statusChanged += Poco::delegate(&clock, &ReadyClock::onStatus);
    VellMoviesContentList* window = new VellMoviesContentList(nullptr, manager);
    ContentItemsListBox* list = window->GetItemList();
    Clock::rep painted = 0;
    list->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        if (painted == 0 && g_ready.load() != 0 && list->GetRowCount() > 0) {
            painted = Clock::now().time_since_epoch().count();
        }
        event.Skip();
    });
    window->Show();
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(120);
    while (painted == 0 && Clock::now() < limit) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
    const size_t rows = list->GetRowCount();
    delete window;
    manager.statusChanged -= Poco::delegate(&clock, &ReadyClock::onStatus);
    if (painted == 0) {
        std::printf("-1 -1 %zu\n", rows);
        return 1;
    }
    std::printf("%lld %lld %zu\n", static_cast<long long>(g_ready.load()), static_cast<long long>(painted), rows);
    return 0;
}

int child(int argc, char** argv, const std::string& dir) {
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "The toolkit could not start\n");
        return 1;
    }
    wxInitAllImageHandlers();
    wxLog::EnableLogging(false);
    wxConfigBase::Set(new wxFileConfig("QERA Player", "", dir + "/settings.conf", "", wxCONFIG_USE_LOCAL_FILE));
    const int result = oneStart(dir);
    std::fflush(stdout);
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    return result;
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
    char templ[] = "/tmp/qera-paintbench-XXXXXX";
    if (!mkdtemp(templ)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = templ;
    {
        YEX::ContentManager schema;
        schema.setStatusPath(dir + "/status");
        schema.initDataBase();
    }
    run("sqlite3 " + dir + "/status/content.db \""
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10000) "
        "INSERT INTO Items (ContentId, ProjectId, StorageStatus, Type, Title, Director, Year, Visibility) "
        "SELECT 'id-' || x, x, 2, 0, 'Title ' || x, 'Director ' || (x % 200), 1950 + (x % 70), 0 FROM n;\"");

    std::vector<double> fromStart, fromReady;
    int failed = 0;
    for (int i = 0; i < 5; ++i) {
        int out[2];
        if (pipe(out) != 0) {
            std::perror("pipe");
            return 1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string self = "/proc/self/exe", flag = "--one-start", where = dir;
        char* args[] = {argv[0], flag.data(), where.data(), nullptr};
        const Clock::rep spawned = Clock::now().time_since_epoch().count();
        pid_t pid = 0;
        if (posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ) != 0) {
            std::perror("posix_spawn");
            return 1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(out[0], buffer, sizeof(buffer))) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        long long ready = -1, painted = -1;
        size_t rows = 0;
        if (std::sscanf(text.c_str(), "%lld %lld %zu", &ready, &painted, &rows) != 3 || painted < 0 ||
            !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("start %d: no first paint (exit status %d)\n", i + 1, status);
            ++failed;
            continue;
        }
        fromStart.push_back((painted - spawned) / 1e6);
        fromReady.push_back((painted - ready) / 1e6);
        std::printf("start %d: process start to first paint %.1f ms, ready to first paint %.1f ms (%zu rows)\n", i + 1,
                    fromStart.back(), fromReady.back(), rows);
    }
    if (!fromStart.empty()) {
        std::printf("median: process start to first paint %.1f ms, ready to first paint %.1f ms\n", median(fromStart),
                    median(fromReady));
    }
    run("rm -rf " + dir);
    return failed == 0 ? 0 : 1;
}
