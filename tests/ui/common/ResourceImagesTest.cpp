// The image helpers over images that ImageMagick draws into a resources
// folder of the test.
#include "ui/common/ResourceImages.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <vector>

namespace {

// A resources folder laid out as installed: <prefix>/share/<application>.
class ResourceImagesTest : public ::testing::Test {
protected:
    // The prefix and the application name together decide the folder, so both must be settled
    // before GetResourcesFolder is asked. The assertion compares the helper's answer with the path
    // built here; if they differ, the test body does not run, since images would be drawn where
    // the helpers never look.
    void SetUp() override {
        wxStandardPaths::Get().SetInstallPrefix(_dir.path());
        _resources = _dir.path() + "/share/" + wxTheApp->GetAppName().utf8_string();
        ASSERT_EQ(_resources, GetResourcesFolder().utf8_string());
        QeraTest::runShell("mkdir -p " + QeraTest::shellQuote(_resources));
    }

    // The name carries its extension here, while the helpers are asked for the bare name. A failed
    // assertion leaves only this function: the calling test goes on with the failure recorded.
    void draw(const std::string& name, int w, int h) {
        QeraTest::CommandResult r = QeraTest::runShell("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                                       " xc:red " + QeraTest::shellQuote(_resources + "/" + name));
        ASSERT_EQ(0, r.exitCode) << r.output;
    }

    // Gives an encoded PNG, not raw pixels. Each call overwrites the same file, but the returned
    // vector is a copy, so an earlier picture stays valid.
    std::vector<unsigned char> bytes(int w, int h) {
        const std::string path = _dir.file("memory.png");
        QeraTest::runShell("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:blue " + path);
        const std::string data = QeraTest::readFile(path);
        return std::vector<unsigned char>(data.begin(), data.end());
    }

    QeraTest::TempDir _dir;
    std::string _resources;
};

} // namespace

TEST(ResourceBitmapPixelSize, FitsTheLongerSideOnBothScreenScales) {
    struct Case {
        int w, h, size;
        double screen;
        int pw, ph; // pixels of the result; logical = pixels / 2
    };
    // At 2x, a size of 16 asks for 16 * 2 = 32 pixels. Size 40 may enlarge the file to 80 pixels,
    // but 100 exceeds the file's 64 and falls back to the natural size. At 1x the limit is 64 / 4
    // = 16: size 16 is not below it and changes nothing, while 8 gives 32 pixels.
    const Case cases[] = {
        // 2x screen
        {64, 64, 0, 2, 64, 64},   // natural: 32 x 32
        {64, 64, 16, 2, 32, 32},  // 16 x 16
        {64, 64, 40, 2, 80, 80},  // 40 x 40, enlarged
        {64, 64, 100, 2, 64, 64}, // no larger than the file's pixels
        {64, 32, 16, 2, 32, 16},  // 16 x 8
        {32, 64, 16, 2, 16, 32},  // 8 x 16
        {64, 64, -5, 2, 64, 64},
        // 1x screen: natural unless size is below a quarter of the pixels
        {64, 64, 0, 1, 64, 64},
        {64, 64, 16, 1, 64, 64},
        {64, 64, 8, 1, 32, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wxSize(c.pw, c.ph), ResourceBitmapPixelSize(wxSize(c.w, c.h), c.size, c.screen))
            << c.w << "x" << c.h << " size " << c.size << " at " << c.screen;
    }
}

TEST(MemoryBitmapPixelSize, FitsTheLongerSideAtTheContentScale) {
    EXPECT_EQ(wxSize(150, 100), MemoryBitmapPixelSize(wxSize(300, 200), 75, 2));
    EXPECT_EQ(wxSize(75, 50), MemoryBitmapPixelSize(wxSize(300, 200), 75, 1));
    // 203 scaled by one half is 101.5, and the fraction is dropped. The bitmap built from such a
    // picture is 102 high instead, as a later test shows.
    EXPECT_EQ(wxSize(150, 101), MemoryBitmapPixelSize(wxSize(300, 203), 75, 2));
    EXPECT_EQ(wxSize(100, 150), MemoryBitmapPixelSize(wxSize(200, 300), 75, 2));
    // A size of zero or less means no fitting, and the content scale then has no effect either.
    EXPECT_EQ(wxSize(300, 200), MemoryBitmapPixelSize(wxSize(300, 200), -1, 2));
    EXPECT_EQ(wxSize(300, 200), MemoryBitmapPixelSize(wxSize(300, 200), 0, 2));
}

TEST_F(ResourceImagesTest, ResourceBitmapsHaveScaleTwoAndTheFittedSize) {
    draw("square.png", 64, 64);
    draw("wide.png", 64, 32);
    // The test's X server is a 1x screen.
    wxBitmap natural = GetBitmapFromResource("square", 0);
    ASSERT_TRUE(natural.IsOk());
    EXPECT_EQ(2.0, natural.GetScaleFactor());
    EXPECT_EQ(wxSize(32, 32), natural.GetLogicalSize());
    // The 1x row of the size table: 8 gives 32 pixels, which are 16 logical units at scale 2.
    EXPECT_EQ(wxSize(16, 16), GetBitmapFromResource("square", 8).GetLogicalSize());
    EXPECT_EQ(wxSize(32, 32), GetBitmapFromResource("square", 100).GetLogicalSize());
    EXPECT_EQ(wxSize(32, 16), GetBitmapFromResource("wide", 0).GetLogicalSize());

    // Keeps log messages about the missing file quiet until the end of the test.
    wxLogNull quiet;
    EXPECT_FALSE(GetBitmapFromResource("missing", 0).IsOk());
}

TEST_F(ResourceImagesTest, AnimationsComeFromGifResources) {
    ASSERT_EQ(0, QeraTest::runShell("convert -size 16x16 -delay 10 xc:red xc:green xc:blue " +
                                    QeraTest::shellQuote(_resources + "/spin.gif"))
                     .exitCode);
    wxAnimation animation = GetAnimationFromResource("spin");
    ASSERT_TRUE(animation.IsOk());
    // (GTK's own animation, on GdkPixbuf, tells no frame count.)
    EXPECT_EQ(wxSize(16, 16), animation.GetSize());
    EXPECT_FALSE(GetAnimationFromResource("missing").IsOk());
}

TEST_F(ResourceImagesTest, BitmapsFromMemoryAreFittedAndRoundedToTheScale) {
    std::vector<unsigned char> picture = bytes(300, 200);
    wxBitmap doubled = wxGetBitmapFromMemory(picture.data(), static_cast<int>(picture.size()), 75, 2);
    ASSERT_TRUE(doubled.IsOk());
    EXPECT_EQ(wxSize(150, 100), doubled.GetSize());
    EXPECT_EQ(wxSize(75, 50), doubled.GetLogicalSize());
    EXPECT_EQ(wxSize(75, 50), wxGetBitmapFromMemory(picture.data(), static_cast<int>(picture.size()), 75, 1).GetSize());
    // Without a size to fit, the bitmap keeps all its pixels and scale 1, although 2 was passed.
    wxBitmap unchanged = wxGetBitmapFromMemory(picture.data(), static_cast<int>(picture.size()), -1, 2);
    EXPECT_EQ(wxSize(300, 200), unchanged.GetSize());
    EXPECT_EQ(1.0, unchanged.GetScaleFactor());

    std::vector<unsigned char> odd = bytes(300, 203);
    // The fitted height of 101 pixels is no multiple of the scale 2, so the bitmap gets 102, which
    // is 51 whole logical units.
    EXPECT_EQ(wxSize(150, 102), wxGetBitmapFromMemory(odd.data(), static_cast<int>(odd.size()), 75, 2).GetSize());

    EXPECT_TRUE(wxGetImageFromMemory(picture.data(), static_cast<int>(picture.size())).IsOk());
}

TEST_F(ResourceImagesTest, BrokenBytesGiveTheNullBitmapWithoutAMessage) {
    class Counting : public wxLog {
    public:
        int records = 0;

    protected:
        // Counts each record instead of showing it, so even a message that would open no window is
        // noticed.
        void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override { ++records; }
    };
    Counting* counting = new Counting;
    // SetActiveTarget hands back the old target without deleting it. The test therefore owns both
    // until it restores the old one, and may delete its own only after that.
    wxLog* previous = wxLog::SetActiveTarget(counting);
    const unsigned char broken[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3};
    wxBitmap bitmap = wxGetBitmapFromMemory(broken, sizeof(broken), 75, 2);
    // Pending messages must reach the counter before the target is changed back.
    wxLog::FlushActive();
    wxLog::SetActiveTarget(previous);
    EXPECT_FALSE(bitmap.IsOk());
    EXPECT_EQ(0, counting->records);
    delete counting;
    EXPECT_FALSE(wxGetBitmapFromMemory(nullptr, 0, 75, 2).IsOk());
}
