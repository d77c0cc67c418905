// The credential cipher against an independent computation (python's
// hashlib for EVP_BytesToKey with MD5 and 2000 iterations, then the
// openssl tool for AES-256-CBC), and where its secret is kept: the
// application's secret source, or the key file in the status folder.
#include "base/CipherKeyStore.h"
#include "base/CipherSecretSource.h"
#include "base/Encryptor.h"

#include "support/CipherCheck.h"
#include "support/TestSupport.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/String.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using QeraTest::hex;
using QeraTest::opensslCiphertext;
using QeraTest::readFile;
using QeraTest::runShell;
using QeraTest::shellQuote;
using QeraTest::TempDir;
using QeraTest::writeFile;
using YEX::CipherKeyStore;
using YEX::CipherSecretSource;
using YEX::Encryptor;

namespace {

const std::string PASSPHRASE = "QWERTYUIOPASDFGHJKLZ";
const std::string SALT = "a1!b2\"c3#d4$e5%f6"; // 17 printable characters


std::string mode(const std::string& path) { return Poco::trim(runShell("stat -c %a " + shellQuote(path)).output); }

// A secret store as the application would install one, scripted.
class ScriptedSource : public CipherSecretSource {
public:
    LookupResult answer = SECRET_NOT_FOUND;
    bool keeps = true; // store succeeds
    std::string kept;
    int lookups = 0;
    int stores = 0;

    LookupResult lookup(std::string& secret, std::string& error) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++lookups;
        if (answer == STORE_UNAVAILABLE) {
            error = "no such service";
        } else if (answer == SECRET_FOUND) {
            secret = kept;
        }
        return answer;
    }
    bool store(const std::string& secret, std::string& error) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++stores;
        if (!keeps) {
            error = "locked";
            return false;
        }
        kept = secret;
        answer = SECRET_FOUND;
        return true;
    }

private:
    std::mutex mutex;
};

// Each test configures the process's cipher anew and leaves no source.
class EncryptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Encryptor::setSecretSource(nullptr);
        Encryptor::setKeyFolder(status);
    }
    void TearDown() override {
        Encryptor::setSecretSource(nullptr);
        Encryptor::setKeyFolder(std::string());
    }

    std::string encrypt(const std::string& plaintext) {
        std::string out;
        EXPECT_TRUE(Encryptor::EncryptString(plaintext, &out));
        return out;
    }
    std::string decrypt(const std::string& stored) {
        std::string out;
        EXPECT_TRUE(Encryptor::DecryptString(stored, &out));
        return out;
    }
    std::string keyFile() const { return CipherKeyStore::keyFilePath(status); }

    TempDir dir;
    std::string status = dir.file("status");
};

// Whether the value deciphers to the text under the current key. Under a
// wrong key OpenSSL refuses the padding of all but about one value in 256;
// the others decipher to bytes that are not the text.
bool deciphersTo(const std::string& stored, const std::string& text) {
    std::string out;
    try {
        Encryptor::DecryptString(stored, &out);
    } catch (const Poco::IOException&) {
        return false;
    }
    return out == text;
}

} // namespace

TEST_F(EncryptorTest, CiphertextIsWhatOpensslMakesWithTheDerivedKey) {
    Poco::File(status).createDirectories();
    writeFile(keyFile(), PASSPHRASE + SALT + "\n"); // an earlier installation's secret
    const std::string plaintexts[] = {"", "pässwörd", "0123456789abcdef", "0123456789abcdefg",
                                      std::string(100, 'x')};
    for (const std::string& plaintext : plaintexts) {
        SCOPED_TRACE(plaintext);
        const std::string stored = encrypt(plaintext);
        ASSERT_GE(stored.size(), 4u);
        EXPECT_EQ(stored.substr(0, 4), "VP1_");
        EXPECT_EQ(stored.size(), 4 + 16 * (plaintext.size() / 16 + 1));
        EXPECT_EQ(hex(stored.substr(4)), opensslCiphertext(dir, PASSPHRASE, SALT, plaintext));
        EXPECT_EQ(decrypt(stored), plaintext);
        // The marker is dropped, not compared.
        EXPECT_EQ(decrypt("XXXX" + stored.substr(4)), plaintext);
    }
}

TEST_F(EncryptorTest, ValuesThatDoNotDecipherThrowAndLeaveTheOutput) {
    // A fixed key: under it the foreign block below fails its padding check
    // every time (under a random key one block in about 256 would pass).
    Poco::File(status).createDirectories();
    writeFile(keyFile(), PASSPHRASE + SALT + "\n");
    const std::string stored = encrypt("secret one");
    const std::string cases[] = {
        stored.substr(0, stored.size() - 1),     // not whole blocks
        "VP1_",                                  // no block at all
        stored.substr(0, 4) + std::string(16, 'z'), // a block of another key
    };
    for (const std::string& value : cases) {
        std::string out = "untouched";
        EXPECT_THROW(Encryptor::DecryptString(value, &out), Poco::IOException) << value.size();
        EXPECT_EQ(out, "untouched");
    }
    // Under another key (another user's key file) the value is no password.
    Encryptor::setKeyFolder(dir.file("other"));
    EXPECT_FALSE(deciphersTo(stored, "secret one"));
}

TEST_F(EncryptorTest, WithoutASourceTheKeyFileIsMadeForTheOwnerAlone) {
    const std::string stored = encrypt("secret");
    ASSERT_TRUE(Poco::File(keyFile()).exists());
    EXPECT_EQ(mode(keyFile()), "600");
    EXPECT_EQ(mode(status), "700");
    const std::string text = readFile(keyFile());
    ASSERT_EQ(text.size(), 38u);
    YEX::CipherKeyMaterial key;
    EXPECT_TRUE(key.parse(text.substr(0, 37)));
    // What it enciphered is what openssl makes from the file's secret: no
    // key of the program's own is used.
    EXPECT_EQ(hex(stored.substr(4)), opensslCiphertext(dir, key.passphrase, key.salt, "secret"));

    // Read again by a fresh cipher (as by the next run), and made apart for
    // another folder: each user's key is his own.
    Encryptor::setKeyFolder(dir.file("other"));
    const std::string other = encrypt("secret");
    EXPECT_NE(other, stored);
    EXPECT_NE(readFile(CipherKeyStore::keyFilePath(dir.file("other"))), text);
    Encryptor::setKeyFolder(status);
    EXPECT_EQ(decrypt(stored), "secret");
    EXPECT_EQ(readFile(keyFile()), text);
}

TEST_F(EncryptorTest, KeyFilesThatAreOpenOrDamaged) {
    Poco::File(status).createDirectories();
    ASSERT_EQ(runShell("chmod 755 " + shellQuote(status)).exitCode, 0);
    writeFile(keyFile(), PASSPHRASE + SALT + "\n");
    ASSERT_EQ(runShell("chmod 644 " + shellQuote(keyFile())).exitCode, 0);
    const std::string stored = encrypt("kept");
    EXPECT_EQ(mode(keyFile()), "600"); // closed, kept
    EXPECT_EQ(mode(status), "700");
    EXPECT_EQ(readFile(keyFile()), PASSPHRASE + SALT + "\n");

    const std::string damaged[] = {"SHORT\n", PASSPHRASE + SALT + "x\n", "qwertyuiopasdfghjklz" + SALT,
                                   PASSPHRASE + "a1!b2 c3#d4$e5%f6", std::string(5000, 'A')};
    for (const std::string& text : damaged) {
        writeFile(keyFile(), text);
        Encryptor::setKeyFolder(dir.file("elsewhere"));
        Encryptor::setKeyFolder(status);
        // A new key replaces it; what the old one enciphered is lost (the
        // account signs in again), the new one works.
        EXPECT_FALSE(deciphersTo(stored, "kept"));
        YEX::CipherKeyMaterial key;
        const std::string now = readFile(keyFile());
        EXPECT_TRUE(now.size() == 38 && key.parse(now.substr(0, 37))) << now;
        EXPECT_EQ(mode(keyFile()), "600");
        EXPECT_EQ(decrypt(encrypt("new")), "new");
    }
}

TEST_F(EncryptorTest, TheSourceKeepsTheSecretWhenItCan) {
    struct Case {
        const char* name;
        CipherSecretSource::LookupResult answer;
        bool keeps;
        bool keyFileBefore;
        bool keptBySource; // the secret in use is the source's afterwards
        bool keyFileAfter;
        bool oldValueReadable; // a value enciphered under the key file before
    };
    const Case cases[] = {
        {"first run with a keyring", CipherSecretSource::SECRET_NOT_FOUND, true, false, true, false, false},
        {"key file moves into the keyring", CipherSecretSource::SECRET_NOT_FOUND, true, true, true, false, true},
        {"keyring refuses to keep it", CipherSecretSource::SECRET_NOT_FOUND, false, false, false, true, false},
        {"keyring refuses, the file stays", CipherSecretSource::SECRET_NOT_FOUND, false, true, false, true, true},
        {"no keyring answers", CipherSecretSource::STORE_UNAVAILABLE, true, false, false, true, false},
        {"no keyring answers, the file is used", CipherSecretSource::STORE_UNAVAILABLE, true, true, false, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const std::string folder = root.file("status");
        const std::string file = CipherKeyStore::keyFilePath(folder);
        std::string oldValue;
        Encryptor::setSecretSource(nullptr);
        Encryptor::setKeyFolder(folder);
        if (c.keyFileBefore) {
            oldValue = encrypt("from the key file");
        }
        auto source = std::make_shared<ScriptedSource>();
        source->answer = c.answer;
        source->keeps = c.keeps;
        Encryptor::setSecretSource(source);
        const std::string value = encrypt("password");
        EXPECT_EQ(source->lookups, 1);
        YEX::CipherKeyMaterial key;
        if (c.keptBySource) {
            EXPECT_TRUE(key.parse(source->kept));
        } else {
            ASSERT_TRUE(Poco::File(file).exists());
            EXPECT_TRUE(key.parse(readFile(file).substr(0, 37)));
        }
        EXPECT_EQ(hex(value.substr(4)), opensslCiphertext(root, key.passphrase, key.salt, "password"));
        EXPECT_EQ(Poco::File(file).exists(), c.keyFileAfter);
        if (c.keyFileBefore) {
            EXPECT_EQ(deciphersTo(oldValue, "from the key file"), c.oldValueReadable);
        }
        // The next run asks the source again and finds what it keeps.
        Encryptor::setKeyFolder(std::string());
        Encryptor::setKeyFolder(folder);
        EXPECT_EQ(decrypt(value), "password");
    }
}

TEST_F(EncryptorTest, ADamagedSecretOfTheSourceIsReplaced) {
    auto source = std::make_shared<ScriptedSource>();
    source->answer = CipherSecretSource::SECRET_FOUND;
    source->kept = "not a secret of the form";
    Encryptor::setSecretSource(source);
    const std::string value = encrypt("password");
    YEX::CipherKeyMaterial key;
    EXPECT_TRUE(key.parse(source->kept));
    EXPECT_EQ(source->stores, 1);
    EXPECT_FALSE(Poco::File(keyFile()).exists());
    EXPECT_EQ(decrypt(value), "password");
}

TEST_F(EncryptorTest, TheKeyFileNeedsAFolder) {
    Encryptor::setKeyFolder(std::string());
    std::string out;
    EXPECT_THROW(Encryptor::EncryptString("x", &out), Poco::IllegalStateException);
    // The next call, with a folder, succeeds.
    Encryptor::setKeyFolder(status);
    EXPECT_EQ(decrypt(encrypt("x")), "x");
}

TEST_F(EncryptorTest, ThreadsShareOneCipherMadeOnce) {
    auto source = std::make_shared<ScriptedSource>();
    Encryptor::setSecretSource(source);
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            std::string stored;
            Encryptor::EncryptString("password " + std::to_string(i), &stored);
            std::string back;
            Encryptor::DecryptString(stored, &back);
            std::lock_guard<std::mutex> lock(mutex);
            results[i] = back;
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], "password " + std::to_string(i));
    }
    EXPECT_EQ(source->lookups, 1);
    EXPECT_EQ(source->stores, 1);
}
