// Shows every layout of the user interface, one after the other, at its
// minimum size and at a common size, and has ImageMagick's import write what
// the X server shows of each into the folder given as the only argument:
// <class>-minimum.png and <class>-common.png. Frames and dialogs stand on
// their own; a panel stands on a plain frame that it fills. Exits with 1
// when a picture could not be taken.
#include "ui/layouts/VellMoviesFrames.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const wxSize COMMON_SIZE(1024, 700);

struct Layout {
    const char* name;
    // Builds the layout; returns its top-level window (a panel's host).
    std::function<wxTopLevelWindow*()> make;
};

template <class T>
Layout topLevel(const char* name) {
    return Layout{name, [] { return static_cast<wxTopLevelWindow*>(new T(nullptr)); }};
}

template <class T>
Layout panel(const char* name) {
    return Layout{name, [name] {
                      wxFrame* host = new wxFrame(nullptr, wxID_ANY, name);
                      auto* sizer = new wxBoxSizer(wxVERTICAL);
                      sizer->Add(new T(host), 1, wxEXPAND);
                      host->SetSizer(sizer);
                      return static_cast<wxTopLevelWindow*>(host);
                  }};
}

// Runs the toolkit's pending work for a while: the window maps, lays out and
// paints, and web views load their blank page. A picture for people to look
// at, so a settling time serves.
void settle(long milliseconds) {
    const wxLongLong end = wxGetLocalTimeMillis() + milliseconds;
    while (wxGetLocalTimeMillis() < end) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxMilliSleep(10);
    }
}

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

// The smallest size the layout allows: a frame's minimum size hint; the
// size a dialog fitted itself to; else what the sizers need.
wxSize minimumSize(wxTopLevelWindow* window) {
    if (window->GetMinSize().IsFullySpecified()) {
        return window->GetMinSize();
    }
    if (dynamic_cast<wxDialog*>(window) != nullptr) {
        return window->GetClientSize();
    }
    return window->GetSizer() != nullptr ? window->GetSizer()->ComputeFittingClientSize(window)
                                         : window->GetClientSize();
}

bool picture(wxTopLevelWindow* window, const wxSize& clientSize, const std::string& file) {
    // A title of its own so that xwininfo finds exactly this window.
    const wxString title = window->GetTitle();
    const std::string unique = "layout-gallery " + file;
    window->SetTitle(wxString::FromUTF8(unique));
    window->SetClientSize(clientSize);
    window->Show();
    window->Raise();
    settle(600);
    window->Refresh();
    window->Update();
    settle(200);
    const std::string command = "id=$(xwininfo -name " + quoted(unique) +
                                " | awk '/Window id:/ {print $4}') && import -window \"$id\" " + quoted(file);
    const bool ok = wxExecute(wxString::FromUTF8("sh -c " + quoted(command)), wxEXEC_SYNC) == 0;
    window->Hide();
    window->SetTitle(title);
    if (!ok) {
        std::fprintf(stderr, "no picture of %s\n", file.c_str());
    }
    return ok;
}

} // namespace

class LayoutGalleryApp : public wxApp {
public:
    bool OnInit() override {
        if (argc != 2) {
            std::fprintf(stderr, "usage: qera-layout-gallery <folder>\n");
            return false;
        }
        m_folder = argv[1].utf8_string();
        // The resources beside the program, as the application finds them.
        SetAppName("QERA Player");
        wxInitAllImageHandlers();
        return true;
    }

    int OnRun() override {
        const std::vector<Layout> layouts = {
            topLevel<ContentList>("ContentList"),
            topLevel<BrowserFrame>("BrowserFrame"),
            topLevel<ReaderFrame>("ReaderFrame"),
            panel<SubscriptionsPanel>("SubscriptionsPanel"),
            panel<NoContentPanel>("NoContentPanel"),
            panel<LoadingPanel>("LoadingPanel"),
            topLevel<SignInDialog>("SignInDialog"),
            topLevel<RedeemCodeDialog>("RedeemCodeDialog"),
            topLevel<WebDialog>("WebDialog"),
            topLevel<ShopSelectDialog>("ShopSelectDialog"),
            topLevel<ItemFeedbackDialog>("ItemFeedbackDialog"),
            topLevel<AboutDialog>("AboutDialog"),
            topLevel<ExportProgDialog>("ExportProgDialog"),
            topLevel<ReaderSettingsDialog>("ReaderSettingsDialog"),
            topLevel<ReaderNavigateDialog>("ReaderNavigateDialog"),
            topLevel<SupportRequestDialog>("SupportRequestDialog"),
            topLevel<DigtialCopyResultDialog>("DigtialCopyResultDialog"),
            topLevel<BlogDialog>("BlogDialog"),
            panel<PrefPanelGeneral>("PrefPanelGeneral"),
            panel<PrefPanelNetwork>("PrefPanelNetwork"),
            panel<PrefPanelAdvanced>("PrefPanelAdvanced"),
            panel<PrefPanelPlayback>("PrefPanelPlayback"),
            panel<PrefPanelBurn>("PrefPanelBurn"),
        };
        bool ok = true;
        // Destroyed newest first at the end: the toolkit's native folder
        // buttons parent their dialogs to the first window.
        std::vector<wxTopLevelWindow*> windows;
        for (const Layout& layout : layouts) {
            wxTopLevelWindow* window = layout.make();
            windows.push_back(window);
            const std::string base = m_folder + "/" + layout.name;
            ok = picture(window, minimumSize(window), base + "-minimum.png") && ok;
            ok = picture(window, COMMON_SIZE, base + "-common.png") && ok;
        }
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            (*it)->Destroy();
        }
        settle(100);
        return ok ? 0 : 1;
    }

private:
    std::string m_folder;
};

wxIMPLEMENT_APP(LayoutGalleryApp);
