// The credential string cipher: the signed-in account's password is kept
// in the library database only enciphered, as the marker "VP1_" followed
// by the raw AES-256-CBC ciphertext (OpenSSL's padding to whole 16-byte
// blocks). Key and initialisation vector come from a passphrase and a salt
// the way Poco::Crypto::CipherKey derives them (EVP_BytesToKey with MD5 and
// 2000 iterations, the salt folded to 8 bytes), so values stored by earlier
// runs stay readable under the same secret.
//
// The secret is the user's own (CipherKeyStore): kept by the secret source
// that the application installs (the desktop's keyring), else by the key
// file in the status folder. One cipher serves the process; it is made on
// first use from the configuration of that moment and made again after the
// configuration changes (another status folder or source).
#pragma once

#include <Poco/Crypto/Cipher.h>

#include <memory>
#include <string>

namespace YEX {

class CipherSecretSource;

// The marker at the front of every enciphered value.
extern const std::string KEY_PREFIX;

class Encryptor {
public:
    // out = the marker and the ciphertext. Always true; the errors of
    // making the cipher (its secret, OpenSSL) are thrown.
    static bool EncryptString(const std::string& plaintext, std::string* out);
    // Drops the first four characters (not compared with the marker) and
    // deciphers the rest into out. Always true; a value that does not
    // decipher under the key throws Poco::IOException with OpenSSL's text
    // (out is left as it was).
    static bool DecryptString(const std::string& stored, std::string* out);
    // The process's cipher, made when missing or when the configuration
    // changed. Valid until the process ends.
    static Poco::Crypto::Cipher* defaultCipher();

    // The configuration. The source may be null (the key file alone).
    static void setSecretSource(const std::shared_ptr<CipherSecretSource>& source);
    static void setKeyFolder(const std::string& folder);
};

} // namespace YEX
