// Where the application keeps the secret of the credential cipher (its
// passphrase and salt) when it has a better place than the key file of the
// engine: the desktop's keyring, say. The engine asks it once per key
// configuration, on the thread that first needs the cipher; both calls may
// block for as long as the store takes to answer.
#pragma once

#include <string>

namespace YEX {

class CipherSecretSource {
public:
    enum LookupResult {
        SECRET_FOUND,     // secret holds what the store keeps
        SECRET_NOT_FOUND, // the store answered and keeps nothing
        STORE_UNAVAILABLE // the store did not answer (error says why)
    };

    virtual ~CipherSecretSource();

    virtual LookupResult lookup(std::string& secret, std::string& error) = 0;
    // Replaces what the store keeps; false (error says why) when it could not.
    virtual bool store(const std::string& secret, std::string& error) = 0;
};

} // namespace YEX
