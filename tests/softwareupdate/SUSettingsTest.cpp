/*
 * Checks how values are read from an XML settings file by path expressions relative to its
 * document element. Each test writes its own files into a temporary folder and builds the settings
 * object on them, since loading happens in the constructor and a bad file throws there. A value
 * that is absent reads as an empty string, not as an error.
 */
#include "softwareupdate/SUSettings.h"

#include "support/TestSupport.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <wx/stdpaths.h>

namespace {

// The text starts right after the opening parenthesis because an XML declaration must be the very
// first thing in a document. The character reference in Key must come out as the two UTF-8 bytes
// C3 A4.
const char* const SETTINGS = R"(<?xml version="1.0" encoding="UTF-8"?>
<SoftwareUpdateInfo>
  <InfoURL>https://updates.example/info.xml</InfoURL>
  <AppVersion>7.1.0.7004</AppVersion>
  <AppVersionRef type="file">version.txt</AppVersionRef>
  <Key>K&#xe4;y</Key>
  <Dependencies><file>lib/a.so</file><file>lib/b.so</file></Dependencies>
</SoftwareUpdateInfo>
)";

} // namespace

TEST(SUSettings, ValuesPathsAndListsAreReadBelowTheDocumentElement) {
    QeraTest::TempDir dir;
    QeraTest::writeFile(dir.file("SoftwareUpdate.xml"), SETTINGS);
    QeraTest::writeFile(dir.file("version.txt"), "7.0.0.1\n");
    SUSettings settings(dir.file("SoftwareUpdate.xml"));

    EXPECT_EQ("https://updates.example/info.xml", settings.Get("InfoURL"));
    EXPECT_EQ(wxString::FromUTF8("K\xC3\xA4y"), settings.Get("Key"));
    EXPECT_EQ("version.txt", settings.Get("AppVersionRef[@type='file']"));
    EXPECT_EQ("file", settings.Get("AppVersionRef/@type"));
    EXPECT_EQ("", settings.Get("LaunchApp"));
    // Relative to the settings file's folder, and only when it exists.
    EXPECT_EQ(dir.file("version.txt"), settings.GetPath("AppVersionRef[@type='file']"));
    // InfoURL has a value, but no file of that name exists, so the path is empty just as for the
    // absent LaunchApp.
    EXPECT_EQ("", settings.GetPath("InfoURL"));
    EXPECT_EQ("", settings.GetPath("LaunchApp"));
    wxArrayString files = settings.GetList("Dependencies/file");
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ("lib/a.so", files[0]);
    EXPECT_EQ("lib/b.so", files[1]);
}

TEST(SUSettings, AnEmptyNameIsTheResourcesFoldersFile) {
    EXPECT_EQ(wxStandardPaths::Get().GetResourcesDir() + "/SoftwareUpdate.xml", SUSettings::GetSettingsFileName(""));
    EXPECT_EQ("/x/y.xml", SUSettings::GetSettingsFileName("/x/y.xml"));
}

TEST(SUSettings, MissingOrMalformedFilesThrow) {
    QeraTest::TempDir dir;
    EXPECT_THROW(SUSettings(dir.file("missing.xml")), Poco::Exception);
    QeraTest::writeFile(dir.file("bad.xml"), "<SoftwareUpdateInfo><AppVersion>");
    EXPECT_THROW(SUSettings(dir.file("bad.xml")), Poco::Exception);
}
