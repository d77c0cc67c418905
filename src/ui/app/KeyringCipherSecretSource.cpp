/*
 * Keeps one secret in the asynchronous credential store behind a blocking interface. lookup() and
 * store() each pass a request to ask(), which waits on a future until the callback delivers the
 * result or the time runs out.
 */
#include "ui/app/KeyringCipherSecretSource.h"

#include "platform/desktop/CredentialStore.h"
#include "ui/common/ApplicationInfo.h"

#include <chrono>
#include <functional>
#include <future>

const char* const KeyringCipherSecretSource::SERVICE = "QERA Player credential key";
const char* const KeyringCipherSecretSource::ACCOUNT = "engine";

namespace {

using Result = QeraPlatform::CredentialStore::Result;

// Runs one request and waits for its answer. The promise goes with the
// callback, which may still come after a wait that gave up.
Result ask(const std::function<void(QeraPlatform::CredentialStore::Done)>& request, int seconds) {
    // Shared with the callback so that a late answer still finds a live promise. The callback may
    // run once at most, as a second set_value() would throw, and must not depend on the thread
    // that is blocked here.
    std::shared_ptr<std::promise<Result>> promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    request([promise](const Result& result) { promise->set_value(result); });
    if (future.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        Result none;
        none.error = "The keyring did not answer";
        return none;
    }
    return future.get();
}

} // namespace

KeyringCipherSecretSource::KeyringCipherSecretSource(std::shared_ptr<QeraPlatform::CredentialStore> store,
                                                     int waitSeconds)
    : _store(std::move(store)), _waitSeconds(waitSeconds) {}

// Keeps a failed or late request apart from an answer without an entry; error is set just for the
// former, and secret is written only when found.
YEX::CipherSecretSource::LookupResult KeyringCipherSecretSource::lookup(std::string& secret, std::string& error) {
    const Result result =
        ask([this](QeraPlatform::CredentialStore::Done done) { _store->lookup(SERVICE, ACCOUNT, done); }, _waitSeconds);
    if (!result.succeeded) {
        error = result.error;
        return STORE_UNAVAILABLE;
    }
    if (!result.found) {
        return SECRET_NOT_FOUND;
    }
    secret = result.secret;
    return SECRET_FOUND;
}

bool KeyringCipherSecretSource::store(const std::string& secret, std::string& error) {
    const Result result = ask(
        [&](QeraPlatform::CredentialStore::Done done) {
            _store->store(SERVICE, ACCOUNT, ApplicationInfo::DISPLAY_NAME + " credential key", secret, done);
        },
        _waitSeconds);
    if (!result.succeeded) {
        error = result.error;
    }
    return result.succeeded;
}
