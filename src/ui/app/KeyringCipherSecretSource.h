// The secret of the engine's credential cipher kept in the desktop's
// keyring (the Secret Service), under the application's own entry. The
// engine asks on the thread that first needs the cipher; this waits there
// for the keyring's answer, and a keyring that does not answer within the
// time limit counts as unavailable (the engine then uses its key file).
#pragma once

#include "base/CipherSecretSource.h"

#include <memory>
#include <string>

namespace QeraPlatform {
class CredentialStore;
}

class KeyringCipherSecretSource : public YEX::CipherSecretSource {
public:
    // The keyring entry (service, account) of the secret.
    static const char* const SERVICE;
    static const char* const ACCOUNT;

    // waitSeconds: how long one request may take.
    explicit KeyringCipherSecretSource(std::shared_ptr<QeraPlatform::CredentialStore> store, int waitSeconds = 60);

    LookupResult lookup(std::string& secret, std::string& error) override;
    bool store(const std::string& secret, std::string& error) override;

private:
    std::shared_ptr<QeraPlatform::CredentialStore> _store;
    int _waitSeconds;
};
