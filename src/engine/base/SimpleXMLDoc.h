// Building and editing XML over the Poco DOM: a document made from text, a
// file or a stream, with simple path look-ups and writing, and functions
// that find, read and set child elements and attributes of DOM nodes.
#pragma once

#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/Node.h>
#include <Poco/SAX/NamespaceSupport.h>

#include <istream>
#include <ostream>
#include <string>

namespace YEX {

// A reference to a DOM document (shared by copies; freed with the last
// reference). Parse errors are Poco::XML::SAXParseException; external
// entities are refused, and elements nested deeper than MAX_ELEMENT_DEPTH
// are a parse error, so that no document from outside can exhaust the stack
// of the recursive DOM code.
class SimpleXMLDoc {
public:
    static const int MAX_ELEMENT_DEPTH = 1000;

    // No document: getValue and the writers throw Poco::NullPointerException.
    SimpleXMLDoc() = default;
    explicit SimpleXMLDoc(Poco::XML::AutoPtr<Poco::XML::Document> document);
    // createDocumentFromString(xml).
    explicit SimpleXMLDoc(const std::string& xml);
    // isFile: createDocumentFromFile(textOrPath), else createDocumentFromString.
    SimpleXMLDoc(const std::string& textOrPath, bool isFile);
    // createDocumentFromStream(in).
    explicit SimpleXMLDoc(std::istream& in);

    // Parses the text; a text without an encoding declaration is read as
    // windows-1252 (a declaration with any encoding, or a UTF-8 byte-order
    // mark, names the encoding).
    static Poco::XML::AutoPtr<Poco::XML::Document> createDocumentFromString(const std::string& xml);
    // Opens the file as a Poco::FileInputStream (its Poco file exception
    // when it cannot be opened) and parses it as a stream.
    static Poco::XML::AutoPtr<Poco::XML::Document> createDocumentFromFile(const std::string& path);
    // Parses the stream: the encoding of its declaration, else UTF-8.
    static Poco::XML::AutoPtr<Poco::XML::Document> createDocumentFromStream(std::istream& in);

    // The document (shared with this object), or null.
    Poco::XML::AutoPtr<Poco::XML::Document> getDocument() const { return _document; }

    // The node that Poco's getNodeByPath finds ("a/b", "/a/b[1]",
    // "a[@id='x']", "//b", "a[@attr]" for an attribute): the value of its
    // first child when it has one, else its own value; no node: "".
    std::string getValue(const std::string& path) const;
    // The same with namespace prefixes of the path resolved by ns.
    std::string getValueNS(const std::string& path, const Poco::XML::NamespaceSupport& ns) const;
    // getValue as a decimal integer, read as XMLValues::getInt reads it.
    int getIntValue(const std::string& path, int defaultValue) const;

    // Writes the document with an XML declaration, pretty printed, in UTF-8;
    // line ends CR LF when crlf, else LF. A text that XML cannot hold
    // (invalid UTF-8, control characters) throws Poco::XML::XMLException
    // and nothing is written.
    void saveToStream(std::ostream& out, bool crlf = false) const;
    // The same into a file that is created or truncated; the document is
    // serialised before the file is opened, so a document that cannot be
    // written leaves the file as it was. Write errors throw
    // Poco::WriteFileException.
    void saveToFile(const std::string& path, bool crlf = false) const;
    // The same with LF line ends, as a string.
    std::string toString() const;

private:
    std::string serialize(bool crlf) const;

    Poco::XML::AutoPtr<Poco::XML::Document> _document;
};

// Element names are compared exactly with the qualified name unless said
// otherwise; only element children count. A null node gives the default
// (or null).

// The first child element with the name, or null.
Poco::XML::Node* getChildNode(const Poco::XML::Node* node, const std::string& name);
// The value of the first child of the first child element with the name
// that has a child at all (empty elements of the name are passed over);
// none: defaultValue.
std::string getChildNodeValue(const Poco::XML::Node* node, const std::string& name,
                              const std::string& defaultValue);
// The first child element with the name: its own value as an integer, else
// its first child's value as an integer; none or not a number: defaultValue.
int getChildNodeIntValue(const Poco::XML::Node* node, const std::string& name, int defaultValue);
// The node's own value as an integer, else its first child's value; null or
// not a number: defaultValue.
int getNodeNumberValue(const Poco::XML::Node* node, int defaultValue);
// The next following sibling element whose local name (the qualified name
// without its prefix) is the name; an empty name matches any element.
Poco::XML::Element* getNextSiblingElement(const Poco::XML::Element* element, const std::string& name);

// Finds the first child element named name below node, or creates and
// appends it; gives it a text child when it has no child; sets the first
// child's value to a non-empty value. An empty value removes the element
// unless keepEmpty. A null node throws Poco::NullPointerException, an empty
// name Poco::InvalidArgumentException.
void setChildNodeValue(Poco::XML::Node* node, const std::string& name, const std::string& value, bool keepEmpty);
void setChildNodeValue(Poco::XML::Node* node, const std::string& name, const std::string& value);
// Sets the attribute on the element node, replacing one of the same name.
// Not an element: Poco::InvalidArgumentException.
void setNodeAttribute(Poco::XML::Node* node, const std::string& name, const std::string& value);
// The path's parts (split at "/", so it is relative: "Info/Title") are found
// or created as nested elements (kept even when empty); the last one gets
// the value, or is removed for an empty value. An empty part throws
// Poco::InvalidArgumentException before anything changes.
void setNodeValue(Poco::XML::Node* node, const std::string& path, const std::string& value);
// The value written in decimal.
void setNodeValue(Poco::XML::Node* node, const std::string& path, int value);

} // namespace YEX
