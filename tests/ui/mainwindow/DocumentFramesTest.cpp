// The main window's side of the document frames, with the real playback
// server and WebKitGTK: Play on an HTML package hides the window behind the
// package's frame, which shows the preparation and cannot be closed until
// its start page is presented; closing the frame brings the window back and
// ends the access; a Stop closes the frame.
#include "PlaybackFixture.h"

#include "ui/viewers/ContentBrowserFrame.h"

#include "support/NginxServer.h"

#include "library/item/ContentItem.h"
#include "net/DownloadManager.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>

#include <wx/gauge.h>

using namespace QeraTest;

namespace {

class DocumentFramesTest : public PlaybackFixture {
protected:
    void htmlPackage() {
        pythonZip(_dir.file("work"), _contentPath + "/Guide.vellpackage",
                  {{"VellPackage.xml", packageXml("1")},
                   {"INFO/content.xml", contentXml("utf-8", "Guide", "2020", "Ann", "")},
                   {"CONTENT/index.html", "<html><body><h1 id=\"title\">Welcome</h1></body></html>"}});
    }

    // A content disc whose meta file plays the package with the
    // application hidden.
    std::string hiddenDisc() {
        const std::string disc = _dir.file("DISC");
        Poco::File(disc).createDirectories();
        pythonZip(_dir.file("work"), disc + "/Guide.vellpackage",
                  {{"VellPackage.xml", packageXml("1")},
                   {"INFO/content.xml", contentXml("utf-8", "Guide", "2020", "Ann", "")},
                   {"CONTENT/index.html", "<html><body><h1 id=\"title\">Welcome</h1></body></html>"}});
        writeFile(disc + "/1.vlli", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaVellDVD><VersionNeeded>1"
                                    "</VersionNeeded><Action>play</Action><VellUrl>Guide.vellpackage</VellUrl>"
                                    "<HideApplication>1</HideApplication></MetaVellDVD>");
        return disc;
    }

    // Whether the window manager is told that the frame may be closed, as
    // xprop reads the frame's Motif hints from the X server (functions with
    // the "all" bit list what is taken away).
    static bool closable(wxFrame* frame) {
        GdkWindow* window = gtk_widget_get_window(frame->GetHandle());
        if (window == nullptr) {
            ADD_FAILURE() << "the frame has no X window";
            return true;
        }
        gdk_display_sync(gdk_window_get_display(window));
        const unsigned long xid = GDK_WINDOW_XID(window);
        const CommandResult r = runShell("xprop -id " + std::to_string(xid) + " _MOTIF_WM_HINTS");
        EXPECT_EQ(0, r.exitCode) << r.output;
        const std::string::size_type equals = r.output.find(" = ");
        if (equals == std::string::npos) {
            return true; // no hints: every function
        }
        unsigned long flags = 0, functions = 0;
        if (std::sscanf(r.output.c_str() + equals + 3, "%lx, %lx", &flags, &functions) != 2 || (flags & 1) == 0) {
            return true;
        }
        const bool listed = (functions & 32) != 0;
        return (functions & 1) != 0 ? !listed : listed;
    }

    // Whether the frame presents the package's start page.
    static bool presenting(ContentBrowserFrame* frame) {
        wxWebView* view = frame->GetWebView();
        wxString title;
        return frame->GetSelectedPage() == ContentBrowserFrame::PAGE_WEB && !view->IsBusy() &&
               view->GetCurrentURL().EndsWith("/index.html") &&
               view->RunScript("document.getElementById('title') ? 'shown' : 'no'", &title) && title == "shown";
    }
};

} // namespace

TEST_F(DocumentFramesTest, PlayOnAnHtmlPackageShowsItsFrameInPlaceOfTheWindowUntilTheFrameCloses) {
    htmlPackage();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 1);
    ASSERT_NE(nullptr, select(window, "Guide"));
    command(window, ContentList::ID_PLAY_PAUSE);

    // At once: the frame with the preparation display, the window hidden,
    // the frame's close button off.
    auto* frame = dynamic_cast<ContentBrowserFrame*>(window->GetBrowserFrame());
    ASSERT_NE(nullptr, frame);
    EXPECT_FALSE(window->IsShown());
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ("Guide", frame->GetTitle().utf8_string());
    // Read before any event is handled: the preparation's ready status
    // waits in the queue.
    EXPECT_FALSE(closable(frame));
    EXPECT_EQ(ContentBrowserFrame::PAGE_STATUS, frame->GetSelectedPage());
    bool gauge = false;
    for (wxWindow* child : frame->GetStatusPanel()->GetChildren()) {
        gauge = gauge || dynamic_cast<wxGauge*>(child) != nullptr;
    }
    EXPECT_TRUE(gauge) << "the preparation display";

    // Ready: the start page from the playback server, and the close button.
    ASSERT_TRUE(pumpUntil([&] { return presenting(frame); })) << frame->GetWebView()->GetCurrentURL();
    EXPECT_TRUE(closable(frame));
    EXPECT_TRUE(frame->GetWebView()->GetCurrentURL().StartsWith("http://127.0.0.1:5359/"));
    EXPECT_FALSE(window->IsShown());
    ASSERT_NE(nullptr, window->GetItemAction());
    EXPECT_EQ(D::ACCESS_PLAY, window->GetItemAction()->getAccessType());
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].message;

    // Closing the frame brings the window back with the title selected,
    // and ends the access and the server.
    wxWeakRef<wxFrame> closed(frame);
    frame->Close();
    ASSERT_TRUE(pumpUntil([&] { return !closed; }));
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(nullptr, window->GetBrowserFrame());
    EXPECT_EQ(nullptr, window->GetItemAction());
    EXPECT_EQ(nullptr, window->GetPlaybackServer());
    EXPECT_FALSE(portAccepts());
    ASSERT_NE(nullptr, window->GetItemList()->getSelectedItem());
    EXPECT_EQ("Guide", window->GetItemList()->getSelectedItem()->getTitle());

    // Play again, then a Stop from the window's side closes the frame.
    command(window, ContentList::ID_PLAY_PAUSE);
    frame = dynamic_cast<ContentBrowserFrame*>(window->GetBrowserFrame());
    ASSERT_NE(nullptr, frame);
    ASSERT_TRUE(pumpUntil([&] { return presenting(frame); }));
    closed = frame;
    window->stopPlayback();
    ASSERT_TRUE(pumpUntil([&] { return !closed; }));
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(nullptr, window->GetBrowserFrame());
    EXPECT_FALSE(portAccepts());
}

// An application started only to show a disc's package ends with the
// package's frame: the window never shows again in between.
TEST_F(DocumentFramesTest, InTheHiddenApplicationModeClosingTheFrameClosesTheWindowWithoutShowingIt) {
    const std::string disc = hiddenDisc();
    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    wxWeakRef<VellMoviesContentList> alive(window);
    window->setContentDiscPath(wxString::FromUTF8(disc));
    ASSERT_TRUE(window->IsHiddenApplication());
    ContentBrowserFrame* frame = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        frame = dynamic_cast<ContentBrowserFrame*>(window->GetBrowserFrame());
        return frame != nullptr && presenting(frame);
    }));
    EXPECT_FALSE(window->IsShown());
    int shown = 0;
    window->Bind(wxEVT_SHOW, [&](wxShowEvent& event) {
        shown += event.IsShown() ? 1 : 0;
        event.Skip();
    });

    wxWeakRef<wxFrame> closed(frame);
    frame->Close();
    ASSERT_TRUE(pumpUntil([&] { return !closed; }));
    ASSERT_EQ(0, shown);
    ASSERT_TRUE(pumpUntil([&] { return !alive; }));
    EXPECT_EQ(0u, wxTopLevelWindows.GetCount());
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown[0].message;
}

// Kept open because a download runs, the window of the hidden application
// shows instead of running on out of sight.
TEST_F(DocumentFramesTest, InTheHiddenApplicationModeAWindowKeptOpenForADownloadShowsAgain) {
    if (!NginxServer::available()) {
        GTEST_SKIP() << "nginx is not installed";
    }
    const std::string disc = hiddenDisc();
    // Served at 1 KB/s: the download runs for the whole test.
    Poco::File(_dir.file("www/slow")).createDirectories();
    Poco::File(_dir.file("nginx")).createDirectories();
    pythonZip(_dir.file("work"), _dir.file("www/slow/Big.vellpackage"),
              {{"VellPackage.xml", packageXml("1")},
               {"INFO/content.xml", contentXml("utf-8", "Big", "2020", "Ann", "")},
               {"CONTENT/data.bin", std::string(2 * 1024 * 1024, 'x')}},
              false);
    NginxServer::Options options;
    options.root = _dir.file("www");
    options.serverConfig = "location /slow/ { limit_rate 1k; }\n";
    NginxServer nginx(_dir.file("nginx"), options);

    DialogRecorder dialogs;
    YEX::ContentManager manager;
    WindowsClosedAtEnd closeAtEnd;
    VellMoviesContentList* window = open(manager, 0);
    YEX::ContentItem* big = manager.requestItemForURL(YEX::URI(nginx.url("/slow/Big.vellpackage")), "", "", false, true);
    ASSERT_NE(nullptr, big);
    big->startDownload();
    ASSERT_TRUE(waitUntil([&] { return manager.getDownloadManager()->getStats().count == 1; }));
    window->setContentDiscPath(wxString::FromUTF8(disc));
    ContentBrowserFrame* frame = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        frame = dynamic_cast<ContentBrowserFrame*>(window->GetBrowserFrame());
        return frame != nullptr && presenting(frame);
    }));
    EXPECT_FALSE(window->IsShown());

    // The close asks; No keeps the window, which shows.
    dialogs.answers = {wxID_NO};
    wxWeakRef<wxFrame> closed(frame);
    frame->Close();
    ASSERT_TRUE(pumpUntil([&] { return !closed && window->IsShown(); }));
    ASSERT_EQ(1u, dialogs.shown.size());
    EXPECT_EQ("Warning", dialogs.shown[0].caption);
    EXPECT_EQ(1u, wxTopLevelWindows.GetCount());
    EXPECT_EQ(nullptr, window->GetItemAction());
}
