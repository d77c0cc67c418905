// User settings from configuration files into the engine: network
// settings, the usbmuxd socket, the content manager's configuration, the action tokens and a
// new content folder.
#include "ui/app/EngineConfiguration.h"
#include "ui/app/VellMoviesApp.h"

#include "fakes/FakeUsbmuxd.h"
#include "fakes/desktop/FakeCredentialStore.h"
#include "support/TestSupport.h"
#include "ui/common/StringHelpers.h"
#include "support/desktop/LogCapture.h"

#include "devicetransfer/DeviceEnumeratorItunes.h"
#include "library/ContentManager.h"
#include "library/shop/ShopItemVendorWeb.h"
#include "net/NetworkSettings.h"

#include <gtest/gtest.h>

#include <Poco/Net/StreamSocket.h>

#include <wx/fileconf.h>

#include <sys/stat.h>

#include <memory>

namespace {

// Each test gets a new fixture object, so the folder, the settings and the stored secrets start
// fresh for every test. Within one test they are shared, and a second load then works on the
// settings the first one left.
class EngineConfigurationTest : public ::testing::Test {
protected:
    // A configuration file with these lines (the toolkit's file format).
    std::unique_ptr<wxFileConfig> config(const std::string& lines) {
        // Every call writes the same path, so a later call in one test replaces the earlier file.
        // An earlier configuration object with unsaved changes must be gone by then, because its
        // destructor would write them over the new lines.
        _configPath = _dir.file("settings.conf");
        QeraTest::writeFile(_configPath, lines);
        // Only the local file is named and asked for, so no system-wide configuration is merged
        // into the values under test.
        return std::unique_ptr<wxFileConfig>(new wxFileConfig("QERA Player", "", _configPath, "",
                                                              wxCONFIG_USE_LOCAL_FILE));
    }

    QeraTest::TempDir _dir;
    std::string _configPath;
    // Its own settings object: the process-wide one belongs to the application.
    YEX::NetworkSettings _settings{"localhost"};
    QeraTest::FakeCredentialStore _credentials;
};

} // namespace

TEST_F(EngineConfigurationTest, TheProxyAndTheUserAgentComeFromTheSettings) {
    // The store is keyed by service and login together. The password is found only because
    // ProxyLogin below is the same "bob".
    _credentials.secrets[{EngineConfiguration::PROXY_PASSWORD_SERVICE, "bob"}] = "s3cret";
    auto settings = config("UseProxy=1\nProxyHost=proxy.example\nProxyPort=3128\nProxyLogin=bob\n"
                           "ReleaseChannel=BETA\n");
    EngineConfiguration::LoadUserSettings(*settings, _settings, &_credentials);
    EXPECT_TRUE(_settings.useProxy);
    EXPECT_EQ("proxy.example", _settings.proxyHost);
    EXPECT_EQ(3128, _settings.proxyPort);
    EXPECT_EQ("bob", _settings.proxyLogin);
    EXPECT_EQ("s3cret", _settings.proxyPassword);
    const std::string agent = _settings.getUserAgent();
    // The platform text is the user agent's first part.
    EXPECT_EQ(0u, agent.find("Mozilla/5.0 (compatible; Linux ")) << agent;
    // The channel is stored as "BETA" but appears as "Beta", in a field of its own between the
    // platform text and the content field.
    EXPECT_NE(std::string::npos, agent.find("; Beta; VellContent) QERAPlayer_OSX/7.1.0.7004")) << agent;
}

TEST_F(EngineConfigurationTest, MissingKeysTakeTheDefaults) {
    // An empty file means no login and no channel either, so there is no password to look up and
    // nothing to add to the user agent.
    auto settings = config("");
    EngineConfiguration::LoadUserSettings(*settings, _settings, &_credentials);
    EXPECT_FALSE(_settings.useProxy);
    EXPECT_EQ("", _settings.proxyHost);
    EXPECT_EQ(8080, _settings.proxyPort);
    EXPECT_EQ("", _settings.proxyPassword);
    // A missing release channel must drop its separator too; otherwise the user agent would show
    // an empty field as "; ;".
    EXPECT_EQ(std::string::npos, _settings.getUserAgent().find("; ;"));
}

TEST_F(EngineConfigurationTest, AnOldPasswordMovesIntoTheStoreAndLeavesTheFileOnlyOnceStored) {
    // Both rounds share the fixture's settings and store, while config() puts the old password
    // back into the file for each of them.
    for (bool reachable : {false, true}) {
        _credentials.reachable = reachable;
        auto settings = config("ProxyLogin=bob\nProxyPassword=old\n");
        // Set() makes this object the process-wide configuration and hands back the former one. It
        // has to be put back before the end of the round, where the object is destroyed and the
        // global pointer would be left dangling.
        wxConfigBase* previous = wxConfigBase::Set(settings.get());
        EngineConfiguration::LoadUserSettings(*settings, _settings, &_credentials);
        // No event loop runs in this test, so events pending on the application are handled here,
        // while this configuration is still the current one.
        wxTheApp->ProcessPendingEvents();
        wxConfigBase::Set(previous);
        // The password is usable in both rounds: a store that cannot be reached must not cost the
        // user the proxy login.
        EXPECT_EQ("old", _settings.proxyPassword);
        // Kept in the file while the store cannot hold it; removed (and the
        // file written at once) when it does.
        EXPECT_EQ(!reachable, settings->HasEntry("ProxyPassword")) << reachable;
        // The file is read while the settings object is still alive, so the change cannot come
        // from the write its destructor would do.
        EXPECT_EQ(!reachable, QeraTest::readFile(_configPath).find("ProxyPassword") != std::string::npos);
        EXPECT_NE(std::string::npos, QeraTest::readFile(_configPath).find("ProxyLogin=bob"));
    }
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ("old", (_credentials.secrets[{EngineConfiguration::PROXY_PASSWORD_SERVICE, "bob"}]));
}

// The copy to devices reaches usbmuxd where the settings say; without the
// key, or with it empty, at the system's socket.
TEST_F(EngineConfigurationTest, TheUsbmuxdSocketComesFromTheSettings) {
    using VellTransfer::DeviceEnumeratorItunes;
    QeraTest::FakeUsbmuxd usbmuxd(_dir.path());
    // The temporary configuration lives until the end of this statement, so the socket path has to
    // be held elsewhere by the time it is read below.
    EngineConfiguration::LoadDeviceSettings(*config("UsbmuxdSocket=" + usbmuxd.socketPath() + "\n"));
    EXPECT_EQ(DeviceEnumeratorItunes::socketPath(), usbmuxd.socketPath());
    EXPECT_TRUE(DeviceEnumeratorItunes::createSocket());
    // The first text lacks the key, the second has it with no value. The path belongs to the class
    // and not to an object, so these loads also leave the default in place for later tests.
    for (const char* lines : {"", "UsbmuxdSocket=\n"}) {
        EngineConfiguration::LoadDeviceSettings(*config(lines));
        EXPECT_EQ(DeviceEnumeratorItunes::socketPath(), "/var/run/usbmuxd") << lines;
    }
}

TEST(EngineConfigurationTexts, PlatformTextAndAcceptedLanguage) {
    const wxString plain = EngineConfiguration::PlatformText("");
    // The kernel's major and minor version, as uname(1) prints them.
    const std::string release = QeraTest::runShell("uname -r").output;
    // The inner find gives the first dot, and the outer one searches on from the character after
    // it. For "1.23.4-x" these are positions 1 and 4, so the first four characters, "1.23",
    // remain.
    const std::string version = release.substr(0, release.find('.', release.find('.') + 1));
    EXPECT_EQ("Linux " + version, StdFromWxStr(plain)) << release;
    // The channel's case is normalised in both directions: "BETA" loses its capitals after the
    // first letter, "nightly" gains one.
    EXPECT_TRUE(EngineConfiguration::PlatformText("BETA").EndsWith("; Beta"));
    EXPECT_TRUE(EngineConfiguration::PlatformText("nightly").EndsWith("; Nightly"));
    EXPECT_EQ("de", EngineConfiguration::AcceptedLanguage("de"));
    // A locale name becomes a language tag in lower case with a hyphen for the underscore; a
    // language without a region stays as it is.
    EXPECT_EQ("de-de", EngineConfiguration::AcceptedLanguage("de_DE"));
    EXPECT_EQ("pt-br", EngineConfiguration::AcceptedLanguage("pt_BR"));
}

namespace {

class ContentManagerConfigurationTest : public EngineConfigurationTest {
protected:
    AppFolders folders() {
        // The arguments are the data folder, the folder of the shared resources and the home
        // folder. All three lie in the test's folder, so the user's real data is not touched.
        return AppFolders::below(_dir.file("home/.QERA Player"), _dir.file("share/QERA Player"), _dir.file("home"));
    }
    YEX::ContentManager _manager;
    YEX::ShopItemVendorWeb _vendor;
};

} // namespace

TEST_F(ContentManagerConfigurationTest, TheManagerGetsTheFoldersAndTheScanRules) {
    auto settings = config("");
    EngineConfiguration::InitContentManager(*settings, _manager, folders(), &_vendor);
    EXPECT_EQ(_dir.file("home/.QERA Player/.DownloadStatus/"), _manager.getStatusPath());
    EXPECT_EQ(_dir.file("home/.QERA Player/Downloads/"), _manager.getContentPath());
    EXPECT_EQ(_dir.file("share/QERA Player/YEXResource/"), _manager.getResourcePath());
    EXPECT_EQ("", _manager.getServiceURL());
    ASSERT_EQ(1u, _manager.getExternalContentPaths().size());
    EXPECT_EQ(_dir.file("home/Downloads"), _manager.getExternalContentPaths()[0]);
    // Plain video files are refused by the scan, while the container and book formats below are
    // accepted.
    for (const char* video : {"a.mp4", "a.mov", "a.m4v"}) {
        EXPECT_FALSE(_manager.isSupportedContentFile(video)) << video;
    }
    EXPECT_TRUE(_manager.isSupportedContentFile("a.vellmobile"));
    EXPECT_TRUE(_manager.isSupportedContentFile("a.epub"));
    EXPECT_TRUE(_manager.getRecommendationsEnabled());
    // Initialisation only configures the manager; it does not start it.
    EXPECT_EQ(YEX::ContentManager::STATUS_NOT_ACTIVE, _manager.getStatus());
}

TEST_F(ContentManagerConfigurationTest, ConfiguredValuesAreUsedAsStored) {
    auto settings = config("ContentPath=/srv/media\nContentServiceURL=https://service.example/MobileHelper.asmx\n"
                           "RecommendationsEnabled=0\n");
    EngineConfiguration::InitContentManager(*settings, _manager, folders(), &_vendor);
    // The default content path ends in a slash, but a configured one is taken literally and gets
    // none added.
    EXPECT_EQ("/srv/media", _manager.getContentPath());
    EXPECT_EQ("https://service.example/MobileHelper.asmx", _manager.getServiceURL());
    EXPECT_FALSE(_manager.getRecommendationsEnabled());
}

TEST_F(ContentManagerConfigurationTest, TheDataFolderIsCreatedForItsOwnerOnly) {
    // A folder made with the usual 0777 would come out as 0777, 0755 and 0700 under these masks.
    // Only an explicit mode gives 0700 each time.
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        // A fresh folder and manager for every mask, since a data folder left from the round
        // before would not be created again.
        QeraTest::TempDir dir;
        const mode_t previous = umask(mask);
        auto settings = config("");
        YEX::ContentManager manager;
        // Neither "deep" nor "er" exists yet, so the missing parents have to be created as well.
        EngineConfiguration::InitContentManager(
            *settings, manager, AppFolders::below(dir.file("deep/er/.QERA Player"), dir.path(), dir.path()),
            &_vendor);
        // The mask belongs to the whole process. It is restored before the first assertion, which
        // could leave the test early and pass the mask on to later tests.
        umask(previous);
        struct stat info {};
        ASSERT_EQ(0, stat(dir.file("deep/er/.QERA Player").c_str(), &info)) << mask;
        EXPECT_EQ(0700u, info.st_mode & 0777u) << "umask " << mask;
    }
}

TEST_F(ContentManagerConfigurationTest, PendingActionTokensAreActivatedOnceAndTheFileDeleted) {
    const AppFolders here = folders();
    // The token file needs its folder now; the initialisation that would create it comes later.
    QeraTest::runShell("mkdir -p " + QeraTest::shellQuote(here.data));
    // A token is six characters in brackets within the file name. "five5" and "seven77" have the
    // wrong length, "FOLDER" stands in a directory's name, and the second "AB12cd" is a duplicate.
    // Reading stops at the empty line, so "ZZZZZZ" is not reached, which leaves "AB12cd" and
    // "SIX666" in file order.
    QeraTest::writeFile(here.actionTokens, "/dl/Movie [AB12cd].vellmobile\n"
                                           "/dl/[five5] and [SIX666] and [seven77].zip\n"
                                           "/dl/[FOLDER]/plain.zip\n"
                                           "/dl/again [AB12cd].zip\n"
                                           "\n"
                                           "/dl/after the empty line [ZZZZZZ].zip\n");
    auto settings = config("");
    EngineConfiguration::InitContentManager(*settings, _manager, here, &_vendor);
    EXPECT_EQ((std::vector<std::string>{"AB12cd", "SIX666"}), _manager.getPendingActionTokens());
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8(here.actionTokens)));
    // A missing file changes nothing.
    EXPECT_EQ(0, EngineConfiguration::CheckForPendingActionTokens(_manager, here.actionTokens));
}

TEST_F(ContentManagerConfigurationTest, ANewContentFolderIsUsedAndWrittenToTheConfiguration) {
    auto settings = config("");
    EngineConfiguration::InitContentManager(*settings, _manager, folders(), &_vendor);
    EngineConfiguration::ActivateNewContentPath(*settings, _manager, wxString::FromUTF8("/srv/Vid\xC3\xA9os/"));
    EXPECT_EQ("/srv/Vid\xC3\xA9os/", _manager.getContentPath());
    // The new path must already be on disk while the settings object lives, with its accented
    // letter as plain UTF-8 and not escaped.
    EXPECT_NE(std::string::npos, QeraTest::readFile(_configPath).find("ContentPath=/srv/Vid\xC3\xA9os/"));
}
