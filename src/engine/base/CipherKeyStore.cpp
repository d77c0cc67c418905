#include "base/CipherKeyStore.h"

#include "base/CipherSecretSource.h"
#include "platform/FileSystem.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/RandomStream.h>

#include <vector>

namespace YEX {

const std::string CipherKeyStore::KEY_FILE_NAME = "credentials.key";

namespace {

const std::size_t PASSPHRASE_LENGTH = 20;
const std::size_t SALT_LENGTH = 17;
// The key file's text: the secret and a line end.
const std::size_t KEY_FILE_MAX = 64;

bool isPassphraseChar(char c) { return c >= 'A' && c <= 'Z'; }
bool isSaltChar(char c) { return c >= '!' && c <= '~'; }

// count characters from the system's random source, drawn evenly from the
// size consecutive characters that begin with first.
std::string randomText(std::size_t count, char first, unsigned size) {
    Poco::RandomInputStream random;
    std::string text;
    // The largest multiple of the alphabet's size below 256: bytes above it
    // are drawn again, so that no character is likelier than another.
    const unsigned limit = 256 - 256 % size;
    while (text.size() < count) {
        const unsigned byte = static_cast<unsigned char>(random.get());
        if (byte < limit) {
            text.push_back(static_cast<char>(first + byte % size));
        }
    }
    return text;
}

// The key file's secret; false when there is no file or it holds no
// secret of the form.
bool readKeyFile(const std::string& path, CipherKeyMaterial& key) {
    if (!QeraPlatform::exists(path)) {
        return false;
    }
    QeraPlatform::File file(path, QeraPlatform::File::READ_ONLY);
    std::vector<char> buffer(KEY_FILE_MAX + 1);
    const std::size_t length = file.readAt(0, buffer.data(), buffer.size());
    std::string text(buffer.data(), length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (length > KEY_FILE_MAX || !key.parse(text)) {
        // Damaged: what it enciphered cannot be read any more, and a new
        // key replaces it (the account signs in again).
        return false;
    }
    // A file of an older run, or copied in, may be open to others.
    QeraPlatform::restrictToOwner(path);
    key.origin = CipherKeyMaterial::FROM_KEY_FILE;
    return true;
}

void writePrivate(const std::string& path, const std::string& text) {
    QeraPlatform::File file(path, QeraPlatform::File::CREATE_PRIVATE);
    file.writeAt(0, text.data(), text.size());
    file.syncData();
}

// The key file's secret, made when missing or damaged.
CipherKeyMaterial keyFileSecret(const std::string& folder) {
    if (folder.empty()) {
        throw Poco::IllegalStateException("The status folder is not set");
    }
    Poco::File(folder).createDirectories();
    QeraPlatform::restrictToOwner(folder);
    const std::string path = CipherKeyStore::keyFilePath(folder);
    CipherKeyMaterial key;
    if (readKeyFile(path, key)) {
        return key;
    }
    key = CipherKeyMaterial::generate();
    const std::string text = key.text() + "\n";
    if (!QeraPlatform::exists(path)) {
        try {
            writePrivate(path, text);
            return key;
        } catch (const Poco::FileExistsException&) {
            // Made meanwhile by another process of this user: its key is
            // the one in use.
            if (readKeyFile(path, key)) {
                return key;
            }
        }
    }
    // A damaged file is replaced whole: the new one is written apart and
    // renamed over it.
    const std::string fresh = path + ".new";
    QeraPlatform::removeFile(fresh);
    writePrivate(fresh, text);
    Poco::File(fresh).renameTo(path);
    return key;
}

} // namespace

bool CipherKeyMaterial::parse(const std::string& text) {
    if (text.size() != PASSPHRASE_LENGTH + SALT_LENGTH) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i < PASSPHRASE_LENGTH ? !isPassphraseChar(text[i]) : !isSaltChar(text[i])) {
            return false;
        }
    }
    passphrase = text.substr(0, PASSPHRASE_LENGTH);
    salt = text.substr(PASSPHRASE_LENGTH);
    return true;
}

CipherKeyMaterial CipherKeyMaterial::generate() {
    CipherKeyMaterial key;
    key.passphrase = randomText(PASSPHRASE_LENGTH, 'A', 26);
    key.salt = randomText(SALT_LENGTH, '!', '~' - '!' + 1);
    return key;
}

std::string CipherKeyStore::keyFilePath(const std::string& folder) {
    Poco::Path path(folder);
    path.makeDirectory();
    path.setFileName(KEY_FILE_NAME);
    return path.toString();
}

CipherKeyMaterial CipherKeyStore::obtain(const std::shared_ptr<CipherSecretSource>& source, const std::string& folder) {
    if (source) {
        std::string secret;
        std::string error;
        const CipherSecretSource::LookupResult found = source->lookup(secret, error);
        CipherKeyMaterial key;
        if (found == CipherSecretSource::SECRET_FOUND && key.parse(secret)) {
            key.origin = CipherKeyMaterial::FROM_SOURCE;
            return key;
        }
        // A secret not of the form is damaged and replaced, as a damaged
        // key file is.
        if (found != CipherSecretSource::STORE_UNAVAILABLE) {
            const std::string path = folder.empty() ? std::string() : keyFilePath(folder);
            const bool fromFile = !path.empty() && readKeyFile(path, key);
            if (!fromFile) {
                key = CipherKeyMaterial::generate();
            }
            if (source->store(key.text(), error)) {
                if (fromFile) {
                    // The key lives on in the source alone.
                    QeraPlatform::removeFile(path);
                }
                key.origin = CipherKeyMaterial::FROM_SOURCE;
                return key;
            }
            // The source cannot keep it: the key file does.
            if (fromFile) {
                return key;
            }
        }
    }
    return keyFileSecret(folder);
}

} // namespace YEX
