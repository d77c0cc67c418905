// Parses outside text as a usbmuxd property list, reads and edits it as the
// client does, and reads back what it writes: a key the client added must
// hold the value it was given.
#include "devicetransfer/ApplePropertyList.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<VellTransfer::ApplePropertyList> list;
    try {
        list = std::make_unique<VellTransfer::ApplePropertyList>(text);
    } catch (const Poco::Exception&) {
        return 0;
    }
    const std::string key = list->get("Key", "MessageType");
    list->get(key);
    list->getInt("Number", -1);
    list->getKeyNode(key);
    if (std::unique_ptr<VellTransfer::ApplePropertyDictionary> properties = list->getDict("Properties")) {
        properties->getInt("DeviceID", 0);
        properties->get("SerialNumber");
    }
    if (!list->valid())
        return 0;
    const bool freshKey = list->getKeyNode("DeviceID") == nullptr;
    try {
        // A key whose value is a container (its first child an element)
        // has no text to set: the DOM refuses the edit with its exception.
        list->set("MessageType", std::string("Connect"));
        list->set("DeviceID", 7);
        list->setValue(key, "value", "string");
    } catch (const Poco::Exception&) {
        return 0;
    }

    // What the list now holds is written and read again. A document type
    // with a public but an empty system identifier is written without the
    // latter and does not parse again; the client writes only the lists it
    // builds itself, whose document type is the standard one.
    std::unique_ptr<VellTransfer::ApplePropertyList> again;
    try {
        again = std::make_unique<VellTransfer::ApplePropertyList>(list->getContents());
    } catch (const Poco::Exception&) {
        return 0;
    }
    // A key the client added keeps its value.
    if (!again->valid() || (freshKey && again->getInt("DeviceID", -1) != 7))
        std::abort();
    return 0;
}
