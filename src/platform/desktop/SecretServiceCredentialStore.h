// The credential store of a freedesktop session: the Secret Service (GNOME
// Keyring, KWallet) through libsecret, in the default (login) collection,
// under a schema of this application with the attributes "service" and
// "account". Requests run on a thread of their own.
#pragma once

#include "platform/desktop/CredentialStore.h"
#include "platform/desktop/DBusCallQueue.h"

namespace QeraPlatform {

class SecretServiceCredentialStore : public CredentialStore {
public:
    static const char* const SCHEMA_NAME;

    SecretServiceCredentialStore();

    void lookup(const std::string& service, const std::string& account, Done done) override;
    void store(const std::string& service, const std::string& account, const std::string& label,
               const std::string& secret, Done done) override;
    void remove(const std::string& service, const std::string& account, Done done) override;

private:
    DBusCallQueue _queue;
};

} // namespace QeraPlatform
