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
            // A name without "/" or a leading "@" (as every element name is)
            // is the child element of that name, never XPath.
            const pugi::xml_node child = e.current().node().first_child();
            if (child.type() == pugi::node_element &&
                e.get(child.name()) != e.current().node().child(child.name()).child_value())
                __builtin_trap();
        }
        for (YEX::XMLEnum t(doc, "//text()"); !t.done() && count < 128; t.next(), ++count) {
            if (!t.getNodeValue().empty()) // a text node has no text child
                __builtin_trap();
        }
        std::ostringstream out;
        doc.document().save(out, "\t");
    } catch (const Poco::Exception&) {
        // A document that does not parse: the clear error is all we check.
    }
    try {
        std::istringstream in(text);
        YEX::XMLDoc doc(in);
        doc.get("//text()");
    } catch (const Poco::Exception&) {
        // As above: only exceptions of the parser may come out.
    }
    return 0;
}
