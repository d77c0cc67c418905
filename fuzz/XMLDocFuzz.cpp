// Parses outside input with the XPath layer and reads it the way the engine
// does: typed getters, enumerations with relative paths, and writing.
#include "base/XMLDoc.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        YEX::XMLDoc doc(text, false);
        doc.get("/*");
        doc.getInt("//*[1]", -1);
        doc.getDouble("//@*");
        doc.getBool("/*/*");
        doc.getTimestamp("//*[last()]");
        int count = 0;
        for (YEX::XMLEnum e(doc, "//*"); !e.done() && count < 64; e.next(), ++count) {
            e.getNodeValue();
            e.get("ID");
            e.get("@identifier");
            e.getInt("./PlayLength", 0);
            e.getTimestamp("Date");
            YEX::XMLEnum inner(e, "*");
            inner.get(".");
        }
        std::ostringstream out;
        doc.document().save(out, "\t");
    } catch (const Poco::Exception&) {
    }
    try {
        std::istringstream in(text);
        YEX::XMLDoc doc(in);
        doc.get("//text()");
    } catch (const Poco::Exception&) {
    }
    return 0;
}
