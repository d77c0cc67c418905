// The credential store against gnome-keyring's Secret Service on the
// test's private bus, checked with secret-tool.
#include "platform/desktop/SecretServiceCredentialStore.h"

#include "support/TestSupport.h"
#include "support/desktop/DesktopPeers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

using QeraPlatform::CredentialStore;
using QeraPlatform::SecretServiceCredentialStore;

namespace {

// Waits for the outcome of one request (a generous safety limit only).
class Outcome {
public:
    CredentialStore::Done done() {
        // The promise accepts a single value, so an Outcome serves one request and must live until
        // that request is answered.
        return [this](const CredentialStore::Result& result) { _promise.set_value(result); };
    }
    CredentialStore::Result get() {
        std::future<CredentialStore::Result> future = _promise.get_future();
        // After the time limit the failure is recorded and an empty result returned, so a silent
        // service can't hang the run.
        if (future.wait_for(std::chrono::milliseconds(QeraTest::HANG_GUARD_MS)) != std::future_status::ready) {
            ADD_FAILURE() << "the credential store never answered";
            return CredentialStore::Result();
        }
        return future.get();
    }

private:
    std::promise<CredentialStore::Result> _promise;
};

class SecretServiceCredentialStoreTest : public ::testing::Test {
protected:
    void SetUp() override { QeraTest::startKeyring(_keyring, _dir.path()); }

    // Makes the asynchronous request look synchronous. The Outcome lives on the stack, and get()
    // waits for the answer before it goes out of scope.
    CredentialStore::Result lookup(const std::string& service, const std::string& account) {
        Outcome outcome;
        _store.lookup(service, account, outcome.done());
        return outcome.get();
    }
    CredentialStore::Result store(const std::string& service, const std::string& account, const std::string& secret) {
        Outcome outcome;
        _store.store(service, account, "QERA Player test", secret, outcome.done());
        return outcome.get();
    }

    // Destruction runs backwards: the store goes first, then the keyring it talks to, then the
    // folder.
    QeraTest::TempDir _dir;
    QeraTest::BackgroundProcess _keyring;
    SecretServiceCredentialStore _store;
};

} // namespace

TEST_F(SecretServiceCredentialStoreTest, StoredSecretIsFoundByUsAndBySecretTool) {
    // Two letters outside ASCII as UTF-8 bytes, plus a semicolon, spaces and quotes, so that any
    // re-encoding or escaping on the way would change the secret.
    const std::string secret = "p\xC3\xA4ss; w\xC3\xB6rd \"1\"";
    ASSERT_TRUE(store("QERA Player proxy", "bob", secret).succeeded);

    CredentialStore::Result found = lookup("QERA Player proxy", "bob");
    EXPECT_TRUE(found.succeeded) << found.error;
    EXPECT_TRUE(found.found);
    EXPECT_EQ(secret, found.secret);

    // Finding the entry with another program shows that it is filed under the attributes service
    // and account. The output is compared untrimmed, so even an added newline would fail.
    QeraTest::CommandResult tool = QeraTest::runShell("secret-tool lookup service 'QERA Player proxy' account bob");
    EXPECT_EQ(0, tool.exitCode) << tool.output;
    EXPECT_EQ(secret, tool.output);
}

// Service and account together form the key. Four stores leave three entries, because the last one
// repeats the pair proxy and bob.
TEST_F(SecretServiceCredentialStoreTest, EntriesAreKeptApartByServiceAndAccount) {
    ASSERT_TRUE(store("proxy", "bob", "one").succeeded);
    ASSERT_TRUE(store("proxy", "alice", "two").succeeded);
    ASSERT_TRUE(store("other", "bob", "three").succeeded);
    ASSERT_TRUE(store("proxy", "bob", "four").succeeded); // replaces "one"

    EXPECT_EQ("four", lookup("proxy", "bob").secret);
    EXPECT_EQ("two", lookup("proxy", "alice").secret);
    EXPECT_EQ("three", lookup("other", "bob").secret);
    CredentialStore::Result missing = lookup("proxy", "carol");
    // A missing entry is an answer and not an error: the request succeeds and only found is false.
    EXPECT_TRUE(missing.succeeded);
    EXPECT_FALSE(missing.found);
}

TEST_F(SecretServiceCredentialStoreTest, RemovedSecretIsGone) {
    ASSERT_TRUE(store("proxy", "bob", "secret").succeeded);
    Outcome removed;
    _store.remove("proxy", "bob", removed.done());
    CredentialStore::Result result = removed.get();
    EXPECT_TRUE(result.succeeded) << result.error;
    // For a removal, found tells that there was an entry to remove.
    EXPECT_TRUE(result.found);
    EXPECT_FALSE(lookup("proxy", "bob").found);
    EXPECT_NE(0, QeraTest::runShell("secret-tool lookup service proxy account bob").exitCode);
}

TEST_F(SecretServiceCredentialStoreTest, SecretNeverLandsInAPlainFile) {
    // The text is unusual enough that a match in some file can only be this secret.
    const std::string secret = "plain-text-would-show-this-7f3a";
    ASSERT_TRUE(store("proxy", "bob", secret).succeeded);
    // Everything below the session's home and the test folder.
    QeraTest::CommandResult grep = QeraTest::runShell("grep -rl " + QeraTest::shellQuote(secret) + " " +
                                                      QeraTest::shellQuote(std::getenv("HOME")) + " " +
                                                      QeraTest::shellQuote(_dir.path()));
    // grep -l prints the names of matching files, so no output means no match. The exit code isn't
    // used because grep also returns non-zero when it finds nothing.
    EXPECT_EQ("", grep.output);
}

TEST(SecretServiceCredentialStoreWithoutService, RequestsFailWithAReason) {
    // No keyring on the bus, and the test's bus starts nothing on demand.
    SecretServiceCredentialStore store;
    Outcome lookup;
    store.lookup("proxy", "bob", lookup.done());
    CredentialStore::Result result = lookup.get();
    // Here succeeded is false, unlike for a missing entry, so a caller can tell "no service" from
    // "no such secret".
    EXPECT_FALSE(result.succeeded);
    EXPECT_FALSE(result.error.empty());

    Outcome stored;
    store.store("proxy", "bob", "label", "secret", stored.done());
    EXPECT_FALSE(stored.get().succeeded);
}
