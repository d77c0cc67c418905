// The spare web process in WebKitGTK on the headless X server: the processes
// are the engine's own, counted among this program's children. A view made
// in a Share scope loads its page in the spare's process and starts none;
// each spare serves that one view; a view made outside the scope, or after
// the spare was taken, starts its own.
#include "ui/controls/WarmWebProcess.h"
#include "ui/controls/WebViewHelper.h"

#include "support/TestSupport.h"
#include "support/desktop/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

// The engine's web processes among this program's children.
std::set<int> webProcesses() {
    std::set<int> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": the name may hold spaces.
        const std::string::size_type close = line.rfind(')');
        if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() &&
            state != 'Z') {
            found.insert(pid);
        }
    }
    closedir(proc);
    return found;
}

class WarmWebProcessTest : public ::testing::Test {
protected:
    void TearDown() override { WarmWebProcess::Release(); }

    // A view in a frame of its own showing a page of its own; null when it
    // did not load.
    wxWebView* showPage(const std::string& text) {
        _frames.emplace_back(new wxFrame(nullptr, wxID_ANY, "Web view", wxDefaultPosition, wxSize(400, 300)));
        wxFrame* frame = _frames.back().get();
        wxWebView* view = WebViewHelper::NewWebView(frame, wxID_ANY, "about:blank", wxDefaultPosition,
                                                    wxDefaultSize, wxWebViewBackendDefault, 0, "view");
        if (view == nullptr) {
            return nullptr;
        }
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        if (!showAndWait(frame)) {
            return nullptr;
        }
        view->SetPage("<html><body><p id='text'>" + text + "</p></body></html>", "http://127.0.0.1/");
        wxString shown;
        const bool loaded = pumpUntil([&] {
            return !view->IsBusy() && view->RunScript("document.getElementById('text') ? "
                                                      "document.getElementById('text').textContent : ''",
                                                      &shown) &&
                   shown == text;
        });
        return loaded ? view : nullptr;
    }

    // Waits until the engine has as many web processes as given.
    static bool processesAre(const std::set<int>& before, std::size_t more, std::set<int>* now = nullptr) {
        std::set<int> found;
        const bool reached = pumpUntil([&] {
            found = webProcesses();
            std::size_t added = 0;
            for (int pid : found) {
                added += before.count(pid) == 0 ? 1 : 0;
            }
            return added == more;
        });
        if (now != nullptr) {
            *now = found;
        }
        return reached;
    }

    std::vector<std::unique_ptr<wxFrame>> _frames;
};

} // namespace

TEST_F(WarmWebProcessTest, AViewMadeInAShareScopeLoadsInTheSparesProcessAndOnlyThatOne) {
    const std::set<int> before = webProcesses();
    WarmWebProcess::Prepare();
    ASSERT_TRUE(WarmWebProcess::Waiting());
    std::set<int> withSpare;
    ASSERT_TRUE(processesAre(before, 1, &withSpare));
    // A second call keeps the one spare.
    WarmWebProcess::Prepare();

    wxWebView* shared = nullptr;
    wxWebView* second = nullptr;
    {
        WarmWebProcess::Share share;
        shared = showPage("in the spare's process");
        // The same scope's next view starts a process of its own.
        second = showPage("in its own process");
    }
    ASSERT_NE(nullptr, shared);
    ASSERT_NE(nullptr, second);
    EXPECT_FALSE(WarmWebProcess::Waiting());
    std::set<int> now;
    ASSERT_TRUE(processesAre(before, 2, &now));
    // The spare's process is still there: the first view took it.
    for (int pid : withSpare) {
        EXPECT_EQ(1u, now.count(pid)) << pid;
    }
    wxString result;
    EXPECT_TRUE(shared->RunScript("6 * 7", &result));
    EXPECT_EQ("42", result);

    // A new spare is not taken by a view made outside a scope.
    WarmWebProcess::Prepare();
    ASSERT_TRUE(processesAre(before, 3));
    ASSERT_NE(nullptr, showPage("outside a scope"));
    EXPECT_TRUE(WarmWebProcess::Waiting());
    EXPECT_TRUE(processesAre(before, 4));
}

TEST_F(WarmWebProcessTest, WithoutASpareAViewInAShareScopeStartsItsOwnProcess) {
    const std::set<int> before = webProcesses();
    ASSERT_FALSE(WarmWebProcess::Waiting());
    {
        WarmWebProcess::Share share;
        ASSERT_NE(nullptr, showPage("no spare"));
    }
    EXPECT_TRUE(processesAre(before, 1));
}
