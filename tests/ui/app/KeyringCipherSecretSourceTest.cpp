// The credential cipher's secret in the desktop's keyring: gnome-keyring on
// the test's private session bus, read back with secret-tool; and the key
// file of the status folder where no Secret Service answers.
#include "ui/app/KeyringCipherSecretSource.h"

#include "support/CipherCheck.h"
#include "support/TestSupport.h"
#include "support/desktop/DesktopPeers.h"

#include "base/CipherKeyStore.h"
#include "base/Encryptor.h"
#include "platform/desktop/SecretServiceCredentialStore.h"

#include <Poco/File.h>
#include <Poco/String.h>

#include <gtest/gtest.h>

#include <memory>

using QeraTest::runShell;
using QeraTest::shellQuote;
using YEX::CipherKeyStore;
using YEX::Encryptor;

namespace {

class KeyringCipherSecretSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Encryptor::setKeyFolder(_status);
        Encryptor::setSecretSource(std::make_shared<KeyringCipherSecretSource>(
            std::make_shared<QeraPlatform::SecretServiceCredentialStore>(), 30));
    }
    void TearDown() override { Encryptor::setSecretSource(nullptr); }

    std::string encrypt(const std::string& text) {
        std::string out;
        Encryptor::EncryptString(text, &out);
        return out;
    }
    std::string keyringSecret() {
        return runShell("secret-tool lookup service " + shellQuote(KeyringCipherSecretSource::SERVICE) +
                        " account " + shellQuote(KeyringCipherSecretSource::ACCOUNT))
            .output;
    }

    QeraTest::TempDir _dir;
    std::string _status = _dir.file("status");
};

} // namespace

TEST_F(KeyringCipherSecretSourceTest, TheKeyringKeepsTheSecretAndNoKeyFileIsMade) {
    QeraTest::BackgroundProcess keyring;
    QeraTest::startKeyring(keyring, _dir.path());
    const std::string stored = encrypt("my password");

    YEX::CipherKeyMaterial key;
    ASSERT_TRUE(key.parse(keyringSecret())) << keyringSecret();
    EXPECT_EQ(key.passphrase.size(), 20u);
    EXPECT_FALSE(Poco::File(CipherKeyStore::keyFilePath(_status)).exists());
    // Enciphered under the keyring's secret, as openssl does it.
    EXPECT_EQ(stored.substr(0, 4), "VP1_");
    EXPECT_EQ(QeraTest::hex(stored.substr(4)), QeraTest::opensslCiphertext(_dir, key.passphrase, key.salt,
                                                                             "my password"));
    // A fresh cipher (as of the next run) finds the same secret there.
    Encryptor::setKeyFolder(_dir.file("elsewhere"));
    std::string plain;
    Encryptor::DecryptString(stored, &plain);
    EXPECT_EQ(plain, "my password");
    EXPECT_FALSE(Poco::File(CipherKeyStore::keyFilePath(_dir.file("elsewhere"))).exists());
}

TEST_F(KeyringCipherSecretSourceTest, WithoutASecretServiceThePrivateKeyFileServes) {
    // No keyring on this bus: nobody owns the Secret Service's name.
    const std::string stored = encrypt("my password");
    const std::string keyFile = CipherKeyStore::keyFilePath(_status);
    ASSERT_TRUE(Poco::File(keyFile).exists());
    EXPECT_EQ(Poco::trim(runShell("stat -c %a " + shellQuote(keyFile)).output), "600");
    EXPECT_EQ(Poco::trim(runShell("stat -c %a " + shellQuote(_status)).output), "700");
    YEX::CipherKeyMaterial key;
    ASSERT_TRUE(key.parse(QeraTest::readFile(keyFile).substr(0, 37)));
    EXPECT_EQ(QeraTest::hex(stored.substr(4)), QeraTest::opensslCiphertext(_dir, key.passphrase, key.salt,
                                                                             "my password"));
}
