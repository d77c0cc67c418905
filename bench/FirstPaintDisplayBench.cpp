// From the library's ready status to the first painted page of the item
// list, with 10,000 items (rows written by the sqlite3 tool): the engine
// raises the status on its task thread, the window takes it from its queue,
// runs its readiness step, fills the list and paints. Needs a display: run
// by scripts/bench in a headless desktop session. Five starts, each on a
// fresh manager and window; prints each time and the median.

#include "ui/controls/ContentItemsListBox.h"
#include "ui/mainwindow/VellMoviesContentList.h"

#include <Poco/Delegate.h>

#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

double oneStart(const std::string& dir) {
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
    const double ms = painted == 0 ? -1 : (painted - g_ready.load()) / 1e6;
    std::printf("ready to first paint: %.1f ms (%zu rows)\n", ms, list->GetRowCount());
    delete window;
    manager.statusChanged -= Poco::delegate(&clock, &ReadyClock::onStatus);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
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

    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "The toolkit could not start\n");
        return 1;
    }
    wxInitAllImageHandlers();
    wxLog::EnableLogging(false);
    wxConfigBase::Set(new wxFileConfig("QERA Player", "", dir + "/settings.conf", "", wxCONFIG_USE_LOCAL_FILE));
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        times.push_back(oneStart(dir));
    }
    std::sort(times.begin(), times.end());
    std::printf("median: %.1f ms\n", times[times.size() / 2]);
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    run("rm -rf " + dir);
    return 0;
}
