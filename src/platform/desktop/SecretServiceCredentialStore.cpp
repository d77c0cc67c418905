/*
 * Looks up, stores and removes passwords through libsecret's blocking calls, each run as a job on
 * _queue so that the caller does not wait for the keyring or for a prompt to unlock it. The three
 * operations share one schema and name an item by its "service" and "account" attributes. Every
 * job fills a Result and hands it to the Done callback, if there is one, on the queue's thread.
 */
#include "platform/desktop/SecretServiceCredentialStore.h"

#include <libsecret/secret.h>

namespace QeraPlatform {

const char* const SecretServiceCredentialStore::SCHEMA_NAME = "org.qera.Player.Credential";

namespace {

// Built on first use and kept for the life of the process. The entry with a null name ends the
// attribute list. With SECRET_SCHEMA_NONE the schema's name takes part in matching, so an item
// with equal attributes under another schema is not found.
const SecretSchema* schema() {
    static const SecretSchema theSchema = {
        SecretServiceCredentialStore::SCHEMA_NAME,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &theSchema;
}

// Frees the error after copying its text, and copes with a call that failed without setting one.
void fail(CredentialStore::Result& result, GError*& error) {
    result.succeeded = false;
    result.error = error != nullptr ? error->message : "the credential store did not answer";
    g_clear_error(&error);
}

} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore() = default;

void SecretServiceCredentialStore::lookup(const std::string& service, const std::string& account, Done done) {
    // The arguments are copied into the job, as it may run after the caller's strings are gone.
    _queue.post([this, service, account, done] {
        Result result;
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), _queue.cancellable(), &error, "service",
                                                    service.c_str(), "account", account.c_str(), nullptr);
        // A null secret has two meanings, so the error decides: with an error the lookup failed,
        // without one it succeeded and found no item.
        if (error != nullptr) {
            fail(result, error);
        } else {
            result.succeeded = true;
            result.found = secret != nullptr;
            if (secret != nullptr) {
                result.secret = secret;
                // Memory from a libsecret lookup goes back through secret_password_free(), which
                // wipes it before freeing.
                secret_password_free(secret);
            }
        }
        if (done) {
            done(result);
        }
    });
}

void SecretServiceCredentialStore::store(const std::string& service, const std::string& account,
                                         const std::string& label, const std::string& secret, Done done) {
    _queue.post([this, service, account, label, secret, done] {
        Result result;
        GError* error = nullptr;
        // An item with the same service and account is replaced, not duplicated. The label is only
        // what a keyring manager shows; it plays no part in lookups.
        gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                 _queue.cancellable(), &error, "service", service.c_str(), "account",
                                                 account.c_str(), nullptr);
        if (!ok) {
            fail(result, error);
        } else {
            result.succeeded = true;
        }
        if (done) {
            done(result);
        }
    });
}

void SecretServiceCredentialStore::remove(const std::string& service, const std::string& account, Done done) {
    _queue.post([this, service, account, done] {
        Result result;
        GError* error = nullptr;
        gboolean removed = secret_password_clear_sync(schema(), _queue.cancellable(), &error, "service",
                                                      service.c_str(), "account", account.c_str(), nullptr);
        // FALSE without an error means that nothing matched. That is a success with found false,
        // so removing an absent credential is no failure.
        if (error != nullptr) {
            fail(result, error);
        } else {
            result.succeeded = true;
            result.found = removed != FALSE;
        }
        if (done) {
            done(result);
        }
    });
}

} // namespace QeraPlatform
