// The proxy password of the network preferences page, typed on the keyboard
// of the headless X server: it reaches the page's handler with every
// keystroke and its value member on transfer, and the page keeps it only in
// the desktop's credential store (gnome-keyring on the test's private bus),
// where the start-up finds it again; no file of the user holds it.
#include "LayoutProbes.h"

#include "net/NetworkSettings.h"
#include "platform/desktop/SecretServiceCredentialStore.h"
#include "support/TestSupport.h"
#include "support/desktop/DesktopPeers.h"
#include "support/desktop/WindowTestHelpers.h"
#include "ui/app/EngineConfiguration.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <Poco/Mutex.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>

namespace {

using QeraPlatform::CredentialStore;

CredentialStore::Result waitFor(std::future<CredentialStore::Result> future) {
    if (future.wait_for(std::chrono::milliseconds(QeraTest::HANG_GUARD_MS)) != std::future_status::ready) {
        ADD_FAILURE() << "the credential store never answered";
        return CredentialStore::Result();
    }
    return future.get();
}

int callsOf(const QeraTest::LayoutProbe& probe, const std::string& handler) {
    return static_cast<int>(std::count_if(probe.calls.begin(), probe.calls.end(), [&](const QeraTest::HandlerCall& c) {
        return c.handler == handler && c.skipped;
    }));
}

} // namespace

TEST(ProxyPasswordTest, TheTypedPasswordGoesOnlyToTheCredentialStore) {
    QeraTest::TempDir dir;
    QeraTest::BackgroundProcess keyring;
    QeraTest::startKeyring(keyring, dir.path());
    // The user's configuration file, as the application keeps it.
    const std::string configPath = dir.path() + "/QERA Player";
    auto* config = new wxFileConfig("QERA Player", wxEmptyString, wxString::FromUTF8(configPath), wxEmptyString,
                                    wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(config);

    wxFrame* host = new wxFrame(nullptr, wxID_ANY, "network page");
    host->SetSizer(new wxBoxSizer(wxVERTICAL));
    auto* page = static_cast<QeraTest::PrefPanelNetworkProbe*>(QeraTest::makeProbe("PrefPanelNetwork", host));
    host->GetSizer()->Add(page, 1, wxEXPAND);
    host->SetClientSize(500, 300); // the size the preferences editor gives its pages
    ASSERT_TRUE(QeraTest::showAndWait(host));

    // Typed key by key: each one reaches the page's handler.
    wxUIActionSimulator keyboard;
    wxTextCtrl* login = dynamic_cast<wxTextCtrl*>(page->member("m_loginTextCtrl"));
    wxTextCtrl* password = dynamic_cast<wxTextCtrl*>(page->member("m_passwordTextCtrl"));
    ASSERT_NE(nullptr, login);
    ASSERT_NE(nullptr, password);
    const std::string secret = "pa55 w0rd!";
    login->SetFocus();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return login->HasFocus(); }));
    keyboard.Text("bob");
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return callsOf(*page, "OnLoginChanged") == 3; }));
    password->SetFocus();
    ASSERT_TRUE(QeraTest::pumpUntil([&] { return password->HasFocus(); }));
    keyboard.Text(secret.c_str());
    ASSERT_TRUE(QeraTest::pumpUntil(
        [&] { return callsOf(*page, "OnPasswordChanged") == static_cast<int>(secret.size()); }));
    EXPECT_EQ(secret, password->GetValue().utf8_string());
    EXPECT_TRUE(password->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(0, callsOf(*page, "OnProxyHostChanged"));

    // The transfer fills the value members and writes nothing anywhere.
    ASSERT_TRUE(page->TransferDataFromWindow());
    EXPECT_EQ("bob", page->m_proxyLogin.utf8_string());
    EXPECT_EQ(secret, page->m_proxyPassword.utf8_string());

    // What the page does on OK: the login into the configuration, the
    // password into the store's entry that the start-up reads.
    config->Write("UseProxy", true);
    config->Write("ProxyLogin", page->m_proxyLogin);
    ASSERT_TRUE(config->Flush());
    QeraPlatform::SecretServiceCredentialStore store;
    std::promise<CredentialStore::Result> stored;
    store.store(EngineConfiguration::PROXY_PASSWORD_SERVICE, page->m_proxyLogin.utf8_string(), "QERA Player proxy",
                page->m_proxyPassword.utf8_string(),
                [&](const CredentialStore::Result& result) { stored.set_value(result); });
    const CredentialStore::Result result = waitFor(stored.get_future());
    ASSERT_TRUE(result.succeeded) << result.error;
    QeraTest::destroyLayout(page);

    // The next start reads it from the store.
    YEX::NetworkSettings settings("localhost");
    EngineConfiguration::LoadUserSettings(*config, settings, &store);
    ASSERT_TRUE(QeraTest::waitUntil([&] {
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        return settings.proxyPassword == secret;
    }));
    EXPECT_EQ("bob", settings.proxyLogin);

    // No plain file under the home folder or beside the configuration holds
    // it (the keyring keeps it encrypted), while the login is in the file.
    const std::string home = std::getenv("HOME");
    EXPECT_NE(std::string::npos, QeraTest::readFile(configPath).find("ProxyLogin=bob"));
    const QeraTest::CommandResult grep =
        QeraTest::runShell("grep -rlF " + QeraTest::shellQuote(secret) + " " + QeraTest::shellQuote(home) + " " +
                           QeraTest::shellQuote(dir.path()));
    EXPECT_EQ(1, grep.exitCode) << "found in: " << grep.output;
    EXPECT_FALSE(config->HasEntry("ProxyPassword"));
    delete wxConfigBase::Set(nullptr);
}
