// Identifies arbitrary bytes as a package file, and reads them as a
// package description and an EPUB package document: only Poco's
// exceptions (the ZIP reader's, the XML layer's, the version checks') may
// come out, and nothing may crash or leak.
#include "library/item/ContentItem.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // No manager and no row: identification changes only the item's fields.
    for (YEX::ContentItem::ContentType preset :
         {YEX::ContentItem::CT_UNKNOWN, YEX::ContentItem::CT_PACKAGE, YEX::ContentItem::CT_VR}) {
        YEX::ContentItem item(nullptr, YEX::URI(), preset, false);
        std::istringstream package(bytes);
        try {
            item.refreshFileInformation(package);
        } catch (const Poco::Exception&) {
        }
    }
    YEX::ContentItem reader(nullptr, YEX::URI(), YEX::ContentItem::CT_EPUB, false);
    try {
        std::istringstream description(bytes);
        reader.parseVellMetaData(description);
    } catch (const Poco::Exception&) {
    }
    try {
        std::istringstream document(bytes);
        reader.parseEPubMetaData(document);
    } catch (const Poco::Exception&) {
    }
    return 0;
}
