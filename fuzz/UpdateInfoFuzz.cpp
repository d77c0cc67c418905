// Reads arbitrary bytes as the update information that the update server
// sends, the way the checker reads it: the format version, the offered
// version against the installed one, the package address resolved against
// the information's and the signature. Only the XML layer's, the version
// parser's and the address parser's errors may come out.
#include "base/LicenseVersion.h"
#include "base/XMLDoc.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    try {
        std::istringstream in(body);
        YEX::XMLDoc info(in);
        info.getInt("/SoftwareUpdate/FormatVersion", 1);
        const std::string latestVersion = info.get("/SoftwareUpdate/AppVersion");
        try {
            const YEX::LicenseVersion installed("7.1.0.7004");
            const YEX::LicenseVersion latest(latestVersion);
            Poco::UInt16 installedParts[4];
            Poco::UInt16 latestParts[4];
            installed.toBinary(installedParts);
            latest.toBinary(latestParts);
            YEX::LicenseVersion::compareVersions(installedParts, latestParts);
        } catch (const Poco::Exception&) {
            // A version that is none: the check fails with its error.
        }
        Poco::URI packageURI("https://updates.example/channel/info.xml");
        packageURI.resolve(info.get("/SoftwareUpdate/DownloadURL"));
        packageURI.toString();
        info.get("/SoftwareUpdate/Signature");
    } catch (const Poco::Exception&) {
        // A malformed document or address: the checker reports it.
    }
    return 0;
}
