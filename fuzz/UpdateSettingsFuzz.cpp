// Reads arbitrary bytes as the update settings document ("SoftwareUpdate.xml")
// and asks it what the update checker asks: the information address, the
// program to start, the version, its key, the dependency list and paths
// relative to the settings folder. Only the XML layer's errors may come out.
#include "softwareupdate/SUSettings.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// A folder of our own, removed when the fuzzer exits.
struct OwnFolder {
    OwnFolder() : path(Poco::Path::temp() + "qera-fuzz-settings-" + std::to_string(getpid())) {
        Poco::File(path).createDirectories();
    }
    ~OwnFolder() {
        try {
            Poco::File(path).remove(true);
        } catch (const Poco::Exception&) {
            // Already gone.
        }
    }
    const std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Paths are normalised against a folder of our own: nothing outside it
    // is named by the file's name.
    static const OwnFolder own;
    static const std::string folder = own.path + "/";
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const SUSettings settings(wxString::FromUTF8(folder + "SoftwareUpdate.xml"), text);
        settings.Get("InfoURL");
        settings.Get("LaunchApp");
        settings.Get("AppVersion");
        settings.Get("Key");
        settings.Get("AppVersionRef/@type");
        settings.GetList("Dependencies/file");
        settings.GetPath("AppVersionRef");
        settings.GetPath("LaunchApp");
        settings.NormalizePath(settings.Get("Dependencies/file"));
    } catch (const Poco::Exception&) {
        // A malformed document: the checker reports it.
    }
    return 0;
}
