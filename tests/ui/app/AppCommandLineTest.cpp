// The application's command line, carried out by the application object
// of this test program before any main window exists: requests are held.
#include "ui/app/VellMoviesApp.h"

#include "support/desktop/LogCapture.h"

#include <gtest/gtest.h>

#include <wx/cmdline.h>

#include <vector>

namespace {

bool parse(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"qera-player"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);
    wxCmdLineParser parser(static_cast<int>(words.size()), argv.data());
    wxGetApp().OnInitCmdLine(parser);
    if (parser.Parse(false) != 0) {
        return false;
    }
    return wxGetApp().OnCmdLineParsed(parser);
}

} // namespace

TEST(AppCommandLine, TheFileAndTheActionAreHeldUntilTheMainWindowExists) {
    struct Case {
        std::vector<std::string> args;
        const char* action;
        const char* file;
    };
    const Case cases[] = {
        {{"-f", "/m/one.vellmobile"}, "play", "/m/one.vellmobile"},
        {{"--file=/m/two.epub"}, "play", "/m/two.epub"},
        {{"-a", "export", "-f", "/m/three.vellaudio"}, "export", "/m/three.vellaudio"},
        {{"--action=burn", "/m/four.velldvd"}, "burn", "/m/four.velldvd"},
        {{"/m/five.zip"}, "play", "/m/five.zip"},
        {{"-f", "/m/six.zip", "/m/ignored.zip"}, "play", "/m/six.zip"},
        {{"-a", "", "-f", "/m/seven.zip"}, "play", "/m/seven.zip"},
        {{"-a", "download", "/m/G\xC3\xBC;te.zip"}, "download", "/m/G\xC3\xBC;te.zip"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(parse(c.args)) << c.args[0];
        EXPECT_EQ(c.action, wxGetApp().pendingAction().utf8_string()) << c.args[0];
        EXPECT_EQ(c.file, wxGetApp().pendingFile().utf8_string()) << c.args[0];
    }
}

TEST(AppCommandLine, AnActionWithoutAFileDoesNothing) {
    ASSERT_TRUE(parse({"-f", "/m/held.zip"}));
    ASSERT_TRUE(parse({"-a", "export"}));
    EXPECT_EQ("play", wxGetApp().pendingAction());
    EXPECT_EQ("/m/held.zip", wxGetApp().pendingFile());
}

TEST(AppCommandLine, AnUnknownActionIsRefusedWithAWarning) {
    QeraTest::LogCapture log;
    ASSERT_TRUE(parse({"-f", "/m/held.zip"}));
    ASSERT_TRUE(parse({"-a", "delete", "-f", "/m/other.zip"}));
    EXPECT_EQ("play", wxGetApp().pendingAction());
    EXPECT_EQ("/m/held.zip", wxGetApp().pendingFile());
    EXPECT_TRUE(log.contains(wxLOG_Warning, "Unknown action \"delete\""));
}

TEST(AppCommandLine, TheContentDiscAndTheFileAreBothHeld) {
    ASSERT_TRUE(parse({"-contentdisc", "/media/disc", "-a", "export", "/m/x.zip"}));
    EXPECT_EQ("/media/disc", wxGetApp().pendingContentDiscPath());
    EXPECT_EQ("export", wxGetApp().pendingAction());
    EXPECT_EQ("/m/x.zip", wxGetApp().pendingFile());
    // The relaunch form of the update library.
    ASSERT_TRUE(parse({"-contentdisc:/media/other"}));
    EXPECT_EQ("/media/other", wxGetApp().pendingContentDiscPath());
}

TEST(AppCommandLine, SwitchesSetTheirFlags) {
    EXPECT_FALSE(wxGetApp().IsInstallRequired());
    EXPECT_FALSE(wxGetApp().IsSoftwareUpdateRestart());
    ASSERT_TRUE(parse({"--softwareupdate_restart"}));
    EXPECT_TRUE(wxGetApp().IsSoftwareUpdateRestart());
    EXPECT_FALSE(wxGetApp().IsInstallRequired());
    ASSERT_TRUE(parse({"-s"}));
    EXPECT_TRUE(wxGetApp().IsInstallRequired());
    EXPECT_FALSE(wxGetApp().IsSoftwareUpdateRestart());
}

TEST(AppCommandLine, UnknownOptionsFailTheParse) {
    QeraTest::LogCapture log;
    wxMessageOutput* previous = wxMessageOutput::Set(new wxMessageOutputStderr);
    EXPECT_FALSE(parse({"--no-such-option"}));
    delete wxMessageOutput::Set(previous);
}
