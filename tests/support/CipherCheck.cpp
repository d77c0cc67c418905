#include "support/CipherCheck.h"

#include <gtest/gtest.h>

namespace QeraTest {

// The key and IV as OpenSSL's EVP_BytesToKey gives them for the passphrase
// and the salt folded to 8 bytes, computed by python; then the plaintext
// enciphered by the openssl tool. Returns the ciphertext's hex digits.
std::string opensslCiphertext(const TempDir& dir, const std::string& passphrase, const std::string& salt,
                              const std::string& plaintext) {
    const std::string script = R"PY(
import hashlib, sys
password = sys.argv[1].encode()
salt = sys.argv[2].encode()
folded = bytearray(salt[i % len(salt)] for i in range(8))
for i in range(8, len(salt)):
    folded[i % 8] ^= salt[i]
def rounds(data):
    d = hashlib.md5(data).digest()
    for _ in range(1, 2000):
        d = hashlib.md5(d).digest()
    return d
out = prev = rounds(password + bytes(folded))
while len(out) < 48:
    prev = rounds(prev + password + bytes(folded))
    out += prev
print(out[:32].hex(), out[32:48].hex())
)PY";
    CommandResult derived = runPython(dir.path(), script, {passphrase, salt});
    EXPECT_EQ(derived.exitCode, 0) << derived.output;
    const std::string key = derived.output.substr(0, 64);
    const std::string iv = derived.output.substr(65, 32);
    writeFile(dir.file("plain"), plaintext);
    CommandResult enc =
        runShell("openssl enc -aes-256-cbc -K " + key + " -iv " + iv + " -in " + shellQuote(dir.file("plain")) +
                 " | od -An -v -tx1 | tr -d ' \\n'");
    EXPECT_EQ(enc.exitCode, 0) << enc.output;
    return enc.output;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace QeraTest
