// Secrets kept by the desktop's credential store (never in a plain file),
// each under a service name and an account.
#pragma once

#include <functional>
#include <string>

namespace QeraPlatform {

class CredentialStore {
public:
    struct Result {
        bool succeeded = false; // the store answered
        bool found = false;     // lookup: a secret is stored; remove: one was removed
        std::string secret;     // lookup
        std::string error;      // when not succeeded
    };
    // Told once per request, on a thread of the implementation.
    using Done = std::function<void(const Result&)>;

    virtual ~CredentialStore() = default;

    virtual void lookup(const std::string& service, const std::string& account, Done done) = 0;
    // Replaces what is stored under the service and account. label: what the
    // desktop's key manager shows for the entry.
    virtual void store(const std::string& service, const std::string& account, const std::string& label,
                       const std::string& secret, Done done) = 0;
    virtual void remove(const std::string& service, const std::string& account, Done done) = 0;
};

} // namespace QeraPlatform
