// The copy of a title to a device, driven like every exporter: a package
// to the fake companion app (cmp against the source, with its meta file),
// the free-space check at its edge, a DVD-structured movie and a device
// without native video, a cancel during the copy, and a title whose file
// ends early. The export's power request leaves playback's alone.
#include "../ExportDialogHook.h"

#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"
#include "support/TestSupport.h"
#include "support/desktop/LogCapture.h"
#include "support/desktop/WindowTestHelpers.h"

#include "fakes/FakeCompanionApp.h"
#include "fakes/desktop/FakeSleepPrevention.h"

#include "ui/common/PowerHelper.h"
#include "ui/export/ContentItemExporterDevice.h"

#include "devicetransfer/DeviceVMTP.h"
#include "library/ContentManager.h"
#include "library/item/ContentItem.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace QeraTest;
using YEX::ContentItem;

namespace {

struct DeviceExportTest : ::testing::Test {
    TempDir dir;
    YEX::ContentManager manager;
    FakeCompanionApp app{dir.file("app")};
    Poco::SharedPtr<VellTransfer::Device> device = new VellTransfer::DeviceVMTP("127.0.0.1", app.port());
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "Library");
    ExportDialogHook hook;
    LogCapture log;
    FakeSleepPrevention power;
    bool finished = false;
    wxString error;

    void SetUp() override {
        PowerHelper::SetSleepPrevention(&power);
        device->initDeviceInformation();
        ASSERT_TRUE(showAndWait(parent));
    }
    void TearDown() override {
        parent->Destroy();
        PowerHelper::SetSleepPrevention(nullptr);
    }

    std::unique_ptr<ContentItem> book(const std::string& name) {
        const std::string package = dir.file(name);
        epubBook(dir.file("work-" + name), package);
        std::unique_ptr<ContentItem> item(new ContentItem(&manager, fileURI(package), ContentItem::CT_UNKNOWN, false));
        item->refreshFileInformation();
        item->setTitle("The Book");
        return item;
    }

    void setFreeSpace(Poco::UInt64 bytes) {
        FakeCompanionApp::Identity identity;
        identity.freeSpace = std::to_string(bytes);
        app.setIdentity(identity);
    }

    // Runs the exporter to its end; the result or error box is answered.
    void run(ContentItemExporterDevice* exporter, std::function<void()> whileRunning = {}) {
        exporter->SetDevice(device);
        ASSERT_TRUE(exporter->ShowTargetDialog());
        exporter->Bind(wxEVT_COMMAND_ACTION_FINISHED, [this, exporter](wxThreadEvent& event) {
            finished = true;
            error = exporter->GetErrorMessage();
            event.Skip();
        });
        hook.answer(wxID_OK);
        ASSERT_TRUE(exporter->StartExport());
        if (whileRunning)
            whileRunning();
        ASSERT_TRUE(pumpUntil([&] { return finished; }));
        pumpEvents();
    }
};

} // namespace

TEST_F(DeviceExportTest, TitleArrivesWholeWithItsMetaFileAndTheResultNamesTheDevice) {
    std::unique_ptr<ContentItem> item = book("book.epub");
    ASSERT_EQ(item->getContentType(), ContentItem::CT_EPUB);
    const std::string source = dir.file("book.epub");
    setFreeSpace(Poco::File(source).getSize()); // exactly enough
    run(new ContentItemExporterDevice(item.get(), parent));
    EXPECT_TRUE(error.empty()) << error;
    CommandResult cmp = runShell("cmp " + shellQuote(source) + " " + shellQuote(app.filesFolder() + "/book.epub"));
    EXPECT_EQ(cmp.exitCode, 0) << cmp.output;
    CommandResult lint = runShell("xmllint --noout " + shellQuote(app.filesFolder() + "/book.epub.vlli"));
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    ASSERT_FALSE(hook.shown.empty());
    EXPECT_EQ(hook.shown.back().message, "The Book has been copied to Test Tablet");
    EXPECT_FALSE(PowerHelper::IsAssertionActive());
}

TEST_F(DeviceExportTest, TooLittleSpaceFailsBeforeAnythingIsSent) {
    std::unique_ptr<ContentItem> item = book("book.epub");
    setFreeSpace(Poco::File(dir.file("book.epub")).getSize() - 1);
    run(new ContentItemExporterDevice(item.get(), parent));
    EXPECT_NE(error.Find("required on Test Tablet, but only"), wxNOT_FOUND) << error;
    for (const auto& line : app.requestLines())
        EXPECT_NE(line, "POST /");
}

TEST_F(DeviceExportTest, MovieNeedsADeviceWithNativeVideo) {
    FakeCompanionApp::Identity identity;
    identity.nativeVideo = "0";
    app.setIdentity(identity);
    device->initDeviceInformation();
    ContentItem movie(&manager, fileURI(dir.file("movie.vlpkg")), ContentItem::CT_DVD, false);
    auto* exporter = new ContentItemExporterDevice(&movie, parent);
    exporter->SetDevice(device);
    EXPECT_FALSE(exporter->ShowTargetDialog()); // the exporter is gone
    EXPECT_TRUE(log.contains(wxLOG_Error, "does not have the required video capabilities"));
}

TEST_F(DeviceExportTest, CancelDuringTheCopyRevertsAndShowsNothing) {
    std::unique_ptr<ContentItem> item = book("book.epub");
    // Every chunk waits for the test: the cancel comes while one is on its way.
    FakeCompanionApp::Switches stall;
    stall.stall = true;
    stall.only = "POST";
    app.setSwitches(stall);
    device.cast<VellTransfer::DeviceVMTP>()->setTimeout(Poco::Timespan(QeraTest::HANG_GUARD_MS * 1000));
    auto* exporter = new ContentItemExporterDevice(item.get(), parent);
    run(exporter, [&] {
        // Four requests read the device, one its free space, then the chunk.
        EXPECT_TRUE(app.waitForRequests(6)) << app.requestLines().size();
        exporter->CancelAction();
        app.setSwitches({});
        app.releaseStalls();
    });
    const auto lines = app.requestLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "GET /$remove/book.epub");
    EXPECT_EQ(lines.back(), "GET /$hello");
    EXPECT_FALSE(Poco::File(app.filesFolder() + "/book.epub.vlli").exists());
}

TEST_F(DeviceExportTest, ExportReleasesOnlyItsOwnPowerRequest) {
    PowerHelper::Update(PowerHelper::POWER_PREVENT_DISPLAY_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
    ASSERT_TRUE(pumpUntil([] { return PowerHelper::IsAssertionActive(); }));
    std::unique_ptr<ContentItem> item = book("book.epub");
    run(new ContentItemExporterDevice(item.get(), parent));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_EQ(PowerHelper::ActiveState(), PowerHelper::POWER_PREVENT_DISPLAY_SLEEP);
    PowerHelper::Update(PowerHelper::POWER_ALLOW_SLEEP, PowerHelper::REQUESTER_PLAYBACK);
}

TEST_F(DeviceExportTest, ATitleWhoseFileEndsEarlyFailsTheCopyAndIsRemovedFromTheDevice) {
    // Five MiB that do not deflate: the copy reads the file in three blocks.
    std::string noise(5 * 1024 * 1024, '\0');
    unsigned state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    const std::string package = dir.file("long.epub");
    bookZip(dir.file("work-long"), package,
            {{"OEBPS/content.opf", bookOpf({{"c1", "c1.xhtml"}}, false)},
             {"OEBPS/c1.xhtml", "<html/>"},
             {"OEBPS/noise.bin", noise}});
    ContentItem item(&manager, fileURI(package), ContentItem::CT_UNKNOWN, false);
    item.refreshFileInformation();
    item.setTitle("The Long Book");
    // The first chunk is answered only once the file has been cut, before
    // the copy has read its last block.
    FakeCompanionApp::Switches hold;
    hold.hold = true;
    hold.only = "POST";
    app.setSwitches(hold);
    run(new ContentItemExporterDevice(&item, parent), [&] {
        EXPECT_TRUE(app.waitForRequests(6)) << app.requestLines().size();
        Poco::File(package).setSize(1024 * 1024);
        app.setSwitches({});
        app.releaseStalls();
    });
    EXPECT_NE(error.Find("ended early"), wxNOT_FOUND) << error;
    const auto lines = app.requestLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /$remove/long.epub"), lines.end());
    EXPECT_FALSE(Poco::File(app.filesFolder() + "/long.epub").exists());
    EXPECT_FALSE(Poco::File(app.filesFolder() + "/long.epub.vlli").exists());
    for (const auto& shown : hook.shown)
        EXPECT_EQ(shown.message.find("has been copied"), std::string::npos) << shown.message;
}

TEST_F(DeviceExportTest, APartialFileThatCannotBeRemovedIsToldAfterACancelOrAFailure) {
    // The device refuses the removal: the user learns that the partial
    // copy stayed, after a cancel too, which otherwise shows nothing.
    struct Case {
        const char* what;
        bool cancel;
    };
    // The cancel first: the fake's stalls are released once for good.
    for (const Case c : {Case{"cancelled", true}, Case{"the chunk fails", false}}) {
        SCOPED_TRACE(c.what);
        finished = false;
        log.records.clear();
        const std::string name = std::string(c.cancel ? "cancelled" : "failed") + ".epub";
        std::unique_ptr<ContentItem> item = book(name);
        auto* exporter = new ContentItemExporterDevice(item.get(), parent);
        if (c.cancel) {
            FakeCompanionApp::Switches stall;
            stall.stall = true;
            stall.only = "POST";
            app.setSwitches(stall);
            device.cast<VellTransfer::DeviceVMTP>()->setTimeout(Poco::Timespan(QeraTest::HANG_GUARD_MS * 1000));
            const std::size_t before = app.requestLines().size();
            run(exporter, [&] {
                // One request reads the free space, then the chunk.
                EXPECT_TRUE(app.waitForRequests(before + 2)) << app.requestLines().size();
                exporter->CancelAction();
                FakeCompanionApp::Switches refuse;
                refuse.status = 500;
                refuse.only = "/$remove/" + name;
                app.setSwitches(refuse);
                app.releaseStalls();
            });
        } else {
            // The free space is read, then the chunk and the removal are
            // refused.
            FakeCompanionApp::Switches refuse;
            refuse.status = 500;
            refuse.spare = 1;
            app.setSwitches(refuse);
            run(exporter);
            EXPECT_NE(error.Find("could not be removed"), wxNOT_FOUND) << error;
        }
        const auto lines = app.requestLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /$remove/" + name), lines.end());
        EXPECT_TRUE(log.contains(wxLOG_Error, "The incomplete copy " + name + " could not be removed from Test Tablet"));
        app.setSwitches({});
    }
}
