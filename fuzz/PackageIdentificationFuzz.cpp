// Identifies arbitrary bytes as a package file, and reads them as a
// package description and an EPUB package document: only Poco's
// exceptions (the ZIP reader's, the XML layer's, the version checks') may
// come out, and nothing may crash or leak. The identifier runs on its
// own, without an item or a manager.
#include "library/package/PackageIdentifier.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (YEX::ContentItem::ContentType preset :
         {YEX::ContentItem::CT_UNKNOWN, YEX::ContentItem::CT_PACKAGE, YEX::ContentItem::CT_VR}) {
        YEX::PackageIdentifier identifier(preset);
        std::istringstream package(bytes);
        try {
            identifier.identify(package);
        } catch (const Poco::Exception&) {
            // Refused input is what the target expects; only a crash, a
            // leak or another exception is a finding.
        }
    }
    try {
        std::istringstream description(bytes);
        YEX::PackageIdentifier::readDescription(description);
    } catch (const Poco::Exception&) {
        // As above: a refusal is an answer.
    }
    try {
        std::istringstream document(bytes);
        YEX::PackageIdentifier::readPackageDocument(document, "OEBPS/content.opf");
    } catch (const Poco::Exception&) {
        // As above: a refusal is an answer.
    }
    return 0;
}
