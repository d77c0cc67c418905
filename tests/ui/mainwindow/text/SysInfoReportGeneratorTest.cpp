// The system information questions: answered from the settings and the
// program's own name, without a display.
#include "ui/common/SysInfoReportGenerator.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

// Makes a settings file in a temporary directory the global configuration and asks for EPUB
// support with ForceViewer missing, false and true; a missing key counts as true. Version and path
// are asked once that configuration is gone.
TEST(SysInfoReportGeneratorTest, EpubViewerFollowsForceViewerAndTheInstalledPathKeepsTheProgramsName) {
    QeraTest::TempDir dir;
    wxFileConfig* config =
        new wxFileConfig("QERA Player", "", dir.file("settings.conf"), "", wxCONFIG_USE_LOCAL_FILE);
    // Set returns the configuration it replaces and leaves it to the caller to delete.
    delete wxConfigBase::Set(config);
    EXPECT_TRUE(SysInfoReportGenerator::WebViewEPubSupport()); // no key
    config->Write("ForceViewer", false);
    EXPECT_FALSE(SysInfoReportGenerator::WebViewEPubSupport());
    config->Write("ForceViewer", true);
    EXPECT_TRUE(SysInfoReportGenerator::WebViewEPubSupport());
    delete wxConfigBase::Set(nullptr);

    EXPECT_EQ("7.1.0.7004", SysInfoReportGenerator::GetSetupVersion().utf8_string());
    const wxString program = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetFullName();
    EXPECT_EQ("/usr/bin/" + program.utf8_string(), SysInfoReportGenerator::GetInstalledAppPath().utf8_string());
}
