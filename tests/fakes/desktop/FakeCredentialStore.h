// A credential store in memory that answers at once, or fails every
// request when told to.
#pragma once

#include "platform/desktop/CredentialStore.h"

#include <map>
#include <string>
#include <utility>

namespace QeraTest {

class FakeCredentialStore : public QeraPlatform::CredentialStore {
public:
    bool reachable = true;
    std::map<std::pair<std::string, std::string>, std::string> secrets;
    int stores = 0;

    void lookup(const std::string& service, const std::string& account, Done done) override {
        Result result = answer();
        auto it = secrets.find({service, account});
        if (result.succeeded && it != secrets.end()) {
            result.found = true;
            result.secret = it->second;
        }
        done(result);
    }
    void store(const std::string& service, const std::string& account, const std::string&, const std::string& secret,
               Done done) override {
        ++stores;
        Result result = answer();
        if (result.succeeded) {
            secrets[{service, account}] = secret;
        }
        done(result);
    }
    void remove(const std::string& service, const std::string& account, Done done) override {
        Result result = answer();
        result.found = result.succeeded && secrets.erase({service, account}) > 0;
        done(result);
    }

private:
    Result answer() const {
        Result result;
        result.succeeded = reachable;
        if (!reachable) {
            result.error = "the store cannot be reached";
        }
        return result;
    }
};

} // namespace QeraTest
