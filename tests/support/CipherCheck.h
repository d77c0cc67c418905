// The credential cipher computed apart from the engine: python's hashlib
// for EVP_BytesToKey (MD5, 2000 iterations, the salt folded to 8 bytes as
// Poco's CipherKey folds it), then the openssl tool for AES-256-CBC.
#pragma once

#include "support/TestSupport.h"

#include <string>

namespace QeraTest {

// The ciphertext of the plaintext under the passphrase and salt, as hex
// digits (work files go to dir).
std::string opensslCiphertext(const TempDir& dir, const std::string& passphrase, const std::string& salt,
                              const std::string& plaintext);

// Lower-case hex digits of the bytes.
std::string hex(const std::string& bytes);

} // namespace QeraTest
