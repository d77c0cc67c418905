/*
 * Enciphers and deciphers strings with one cipher shared by the whole process. Both directions
 * fetch it through defaultCipher, which makes it from the current source and folder when there is
 * none yet or when either has changed since. The setters only record a value and raise a
 * generation number; the new cipher is made at the next fetch. One mutex guards this state, but it
 * is released before the enciphering itself runs.
 */
#include "base/Encryptor.h"

#include "base/CipherKeyStore.h"
#include "base/CipherSecretSource.h"

#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Crypto/OpenSSLInitializer.h>
#include <Poco/Mutex.h>

#include <vector>

namespace YEX {

const std::string KEY_PREFIX = "VP1_";

namespace {

const int ITERATIONS = 2000;

// The process's cipher with the configuration it was made from.
class CipherHolder {
public:
    CipherHolder(const std::shared_ptr<CipherSecretSource>& source, const std::string& folder, unsigned generation)
        : _generation(generation) {
        const CipherKeyMaterial secret = CipherKeyStore::obtain(source, folder);
        Poco::Crypto::CipherKey key("aes256", secret.passphrase, secret.salt, ITERATIONS, "md5");
        _cipher = Poco::Crypto::CipherFactory::defaultFactory().createCipher(key);
    }

    Poco::Crypto::Cipher* cipher() { return _cipher.get(); }
    unsigned generation() const { return _generation; }

private:
    // Declared before the cipher, so OpenSSL is initialised before the constructor body makes the
    // key and cipher, and released only after the cipher is destroyed.
    Poco::Crypto::OpenSSLInitializer _openSSL;
    Poco::Crypto::Cipher::Ptr _cipher;
    unsigned _generation;
};

struct Configuration {
    Poco::FastMutex mutex; // guards everything here; held while a cipher is made
    std::shared_ptr<CipherSecretSource> source;
    std::string folder;
    unsigned generation = 0;
    std::unique_ptr<CipherHolder> holder;
    // Ciphers of earlier configurations: a caller may still use the one it
    // was handed.
    std::vector<std::unique_ptr<CipherHolder>> retired;
};

Configuration& configuration() {
    static Configuration instance;
    return instance;
}

} // namespace

Poco::Crypto::Cipher* Encryptor::defaultCipher() {
    Configuration& c = configuration();
    Poco::FastMutex::ScopedLock lock(c.mutex);
    // A holder made at generation 0 stays in use until a setter raises the count to 1; the next
    // call then makes a second one.
    if (!c.holder || c.holder->generation() != c.generation) {
        // When making it fails the configuration stays without a cipher
        // (or with the old one), and the next call tries again.
        std::unique_ptr<CipherHolder> made(new CipherHolder(c.source, c.folder, c.generation));
        if (c.holder) {
            c.retired.push_back(std::move(c.holder));
        }
        c.holder = std::move(made);
    }
    return c.holder->cipher();
}

bool Encryptor::EncryptString(const std::string& plaintext, std::string* out) {
    const std::string ciphertext = defaultCipher()->encryptString(plaintext, Poco::Crypto::Cipher::ENC_NONE);
    *out = KEY_PREFIX + ciphertext;
    return true;
}

bool Encryptor::DecryptString(const std::string& stored, std::string* out) {
    std::string ciphertext = stored;
    // erase clamps its count, so a value shorter than the marker becomes an empty ciphertext.
    ciphertext.erase(0, KEY_PREFIX.size());
    const std::string plaintext = defaultCipher()->decryptString(ciphertext, Poco::Crypto::Cipher::ENC_NONE);
    *out = plaintext;
    return true;
}

void Encryptor::setSecretSource(const std::shared_ptr<CipherSecretSource>& source) {
    Configuration& c = configuration();
    Poco::FastMutex::ScopedLock lock(c.mutex);
    // Setting the same source again keeps the generation, and so the present cipher.
    if (c.source != source) {
        c.source = source;
        ++c.generation;
    }
}

void Encryptor::setKeyFolder(const std::string& folder) {
    Configuration& c = configuration();
    Poco::FastMutex::ScopedLock lock(c.mutex);
    if (c.folder != folder) {
        c.folder = folder;
        ++c.generation;
    }
}

} // namespace YEX
