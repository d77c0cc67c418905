#include "support/desktop/CaseIsolation.h"

#include <Poco/File.h>

#include <libsecret/secret.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>

namespace QeraTest {

namespace {

const char* const FOLDER_VARIABLES[] = {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                        "XDG_CACHE_HOME"};

class FolderPerCase : public testing::EmptyTestEventListener {
public:
    explicit FolderPerCase(std::string root) : _root(std::move(root)) {
        for (const char* name : FOLDER_VARIABLES) {
            const char* value = std::getenv(name);
            _session[name] = value ? value : "";
        }
    }

    void OnTestStart(const testing::TestInfo&) override {
        _folder = _root + "/case-" + std::to_string(++_cases);
        const std::string home = _folder + "/home";
        const std::string run = _folder + "/run";
        Poco::File(home).createDirectories();
        // The runtime folder belongs to the user alone, as the desktop's own.
        ::mkdir(run.c_str(), 0700);
        setFolders({{"HOME", home},
                    {"XDG_RUNTIME_DIR", run},
                    {"XDG_CONFIG_HOME", home + "/.config"},
                    {"XDG_DATA_HOME", home + "/.local/share"},
                    {"XDG_CACHE_HOME", home + "/.cache"}});
    }

    void OnTestEnd(const testing::TestInfo&) override {
        // The Secret Service client keeps its connection to the keyring the
        // case started, which has ended: the next case connects anew.
        secret_service_disconnect();
        setFolders(_session);
        try {
            Poco::File(_folder).remove(true);
        } catch (...) {
            // A daemon of the case may still write into it: the session's
            // folder goes with the session.
        }
    }

private:
    static void setFolders(const std::map<std::string, std::string>& values) {
        for (const auto& value : values) {
            if (value.second.empty()) {
                ::unsetenv(value.first.c_str());
            } else {
                ::setenv(value.first.c_str(), value.second.c_str(), 1);
            }
        }
    }

    const std::string _root;
    std::map<std::string, std::string> _session;
    std::string _folder;
    int _cases = 0;
};

} // namespace

void isolateDesktopCases() {
    const char* root = std::getenv("QERA_CASE_ROOT");
    if (root == nullptr || *root == '\0') {
        return;
    }
    testing::UnitTest::GetInstance()->listeners().Append(new FolderPerCase(root));
}

} // namespace QeraTest
