// Reading XML by XPath (over pugixml): typed getters on a context, parsed
// documents, and enumerations of the nodes an XPath selects.
#pragma once

#include <Poco/Timestamp.h>

#include <pugixml.hpp>

#include <cstddef>
#include <istream>
#include <string>

namespace YEX {

// A context that XPath expressions are evaluated from. The getters work on
// the node that selectSingleNode returns for their path and never fail for
// a missing node: they give "", the default, 0, false or the current time.
// A malformed XPath throws pugi::xpath_exception.
class XMLValues {
public:
    virtual ~XMLValues();

    // The first node (in document order) that the path selects, or an empty one.
    virtual pugi::xpath_node selectSingleNode(const std::string& xpath) const = 0;
    // Every node that the path selects, in document order.
    virtual pugi::xpath_node_set selectNodes(const std::string& xpath) const = 0;

    // An attribute: its value. An element: the text of its first text or
    // CDATA child. Anything else (a text node too, which has no child), or
    // nothing: "".
    std::string get(const std::string& xpath) const;
    // get() as a decimal integer (leading white space and a sign allowed,
    // "," skipped as thousands separator); not a number: defaultValue.
    int getInt(const std::string& xpath, int defaultValue) const;
    // get() as a floating-point number ("." decimal, "," thousands); else 0.
    double getDouble(const std::string& xpath) const;
    // True only for the exact text "true".
    bool getBool(const std::string& xpath) const;
    // get() as an ISO 8601 date and time ("2016-05-04T10:20:30.5+02:00"; the
    // time, its seconds, the fraction and the offset are optional) converted
    // to UTC; empty or not such a date: the current time.
    Poco::Timestamp getTimestamp(const std::string& xpath) const;

    // The text value of a selected node, as get() gives it.
    static std::string nodeText(const pugi::xpath_node& node);
    // The ISO 8601 parsing of getTimestamp; false when text is not a date.
    static bool parseTimestamp(const std::string& text, Poco::Timestamp& result);
};

// A parsed document; XPaths are evaluated from its document node.
class XMLDoc : public XMLValues {
public:
    // isFile: textOrPath names a file, opened as a Poco::FileInputStream
    // (its Poco file exception when it cannot be opened) and parsed with
    // encoding detection. Else textOrPath is the UTF-8 text of the document,
    // up to its first zero byte. A document that does not parse throws
    // Poco::Exception "XML Error" with the parser's description.
    XMLDoc(const std::string& textOrPath, bool isFile);
    // Parses the rest of the stream, with encoding detection.
    explicit XMLDoc(std::istream& in);
    // Parses the rest of the stream in the given encoding;
    // pugi::encoding_utf8 leaves the bytes of 8-bit text as they are stored,
    // whatever the declaration names.
    XMLDoc(std::istream& in, pugi::xml_encoding encoding);

    // True when the document's bytes are UTF-16 or UTF-32 (by its byte-order
    // mark or the zero bytes around its first "<").
    static bool isWideText(const std::string& data);

    XMLDoc(const XMLDoc&) = delete;
    XMLDoc& operator=(const XMLDoc&) = delete;

    // Throws Poco::Exception("XML Error", description) unless the status is success.
    static void checkParseResult(const pugi::xml_parse_result& result);

    // Writes the document in UTF-8 with an XML declaration, indented with
    // one tab per level; false when the file could not be written.
    bool saveToFile(const std::string& path) const;

    pugi::xpath_node selectSingleNode(const std::string& xpath) const override;
    pugi::xpath_node_set selectNodes(const std::string& xpath) const override;

    pugi::xml_document& document() { return _doc; }
    const pugi::xml_document& document() const { return _doc; }

private:
    pugi::xml_document _doc;
};

// The nodes that an XPath selects from a context, with a current node that
// is itself a context for relative paths. The nodes belong to the context's
// document, which must outlive the enumeration.
//
//   for (XMLEnum e(doc, "/Audio/Chapters/Chapter"); !e.done(); e.next())
//       title = e.get("Title"), length = e.getInt("PlayLength", 0);
class XMLEnum : public XMLValues {
public:
    XMLEnum(const XMLValues& context, const std::string& xpath);

    // True when the current node is past the last (at once for no nodes).
    bool done() const { return _index >= _nodes.size(); }
    // Moves to the next node; true when there is a current node afterwards.
    bool next();
    // Back to the first node.
    void reset() { _index = 0; }

    // The current node's text as get() gives it; "" when done.
    std::string getNodeValue() const;
    // The current node itself; empty when done.
    pugi::xpath_node current() const;

    // A path without "/" that does not begin with "@" names the first child
    // element of the current node with exactly that qualified name (so ".",
    // "text()", "*" and "ID[2]" give nothing); any other path is evaluated
    // as XPath from the current node. Empty when done.
    pugi::xpath_node selectSingleNode(const std::string& xpath) const override;
    // Evaluated as XPath from the current node; empty when done.
    pugi::xpath_node_set selectNodes(const std::string& xpath) const override;

private:
    pugi::xpath_node_set _nodes;
    std::size_t _index = 0;
};

} // namespace YEX
