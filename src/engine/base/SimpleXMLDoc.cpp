/*
 * Parses XML from a string, file or stream into a Poco DOM, reads and edits values in it by path
 * or child name, and writes it back as indented text. Input passes through a SAX parser into a
 * builder that limits nesting; the string and stream routes differ in how they settle the
 * encoding. Output passes through one serialising step that checks the tree first, so a tree that
 * fails the check leaves the target untouched. The free functions work on single nodes, and the
 * path setter is built from the single-child one.
 */
#include "base/SimpleXMLDoc.h"

#include <Poco/DOM/Attr.h>
#include <Poco/DOM/DOMBuilder.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/DOM/Text.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/SAX/XMLReader.h>
#include <Poco/XML/Name.h>
#include <Poco/XML/XMLException.h>
#include <Poco/XML/XMLWriter.h>

#include <sstream>
#include <vector>

using Poco::XML::AutoPtr;
using Poco::XML::Document;
using Poco::XML::Element;
using Poco::XML::Node;

namespace YEX {

namespace {

// Builds the DOM as Poco's DOMParser does and refuses documents nested
// deeper than the limit: the DOM's writer and searches recurse once per
// level.
class DepthLimitedBuilder : public Poco::XML::DOMBuilder {
public:
    using DOMBuilder::DOMBuilder;

protected:
    void startElement(const Poco::XML::XMLString& uri, const Poco::XML::XMLString& localName,
                      const Poco::XML::XMLString& qname, const Poco::XML::Attributes& attributes) override {
        // The document element counts as 1, so an element exactly at the limit passes and the next
        // level throws, before the base class adds it to the tree.
        if (++_depth > SimpleXMLDoc::MAX_ELEMENT_DEPTH)
            throw Poco::XML::XMLException("Elements nested too deeply");
        DOMBuilder::startElement(uri, localName, qname, attributes);
    }

    void endElement(const Poco::XML::XMLString& uri, const Poco::XML::XMLString& localName,
                    const Poco::XML::XMLString& qname) override {
        // Undoes the count of the matching start, so siblings do not add up: only open elements
        // count.
        --_depth;
        DOMBuilder::endElement(uri, localName, qname);
    }

private:
    int _depth = 0;
};

// The parser as Poco's DOMParser sets it up: namespaces on, prefixes kept,
// no entity resolver (so external entities are refused).
void configure(Poco::XML::SAXParser& parser, const std::string& encoding) {
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACE_PREFIXES, true);
    // An encoding set here overrides what the document says of itself; left unset, the parser goes
    // by the byte-order mark or declaration, else by UTF-8.
    if (!encoding.empty())
        parser.setEncoding(encoding);
}

// Whether a document text names its encoding: the text "encoding=" anywhere,
// an XML declaration with an encoding written with spaces around "=", or a
// UTF-8 byte-order mark.
bool namesEncoding(const std::string& xml) {
    if (xml.find("encoding=") != std::string::npos)
        return true;
    if (xml.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return true;
    if (xml.compare(0, 5, "<?xml") != 0)
        return false;
    // Limits the search to the declaration, so that the word "encoding" in the content does not
    // count. Without a closing "?>" the whole text is searched.
    std::string declaration = xml.substr(0, xml.find("?>"));
    std::size_t pos = declaration.find("encoding");
    if (pos == std::string::npos)
        return false;
    // Steps over the 8 letters of "encoding", then over white space, so that encoding = "UTF-8" is
    // found at its equals sign.
    pos += 8;
    while (pos < declaration.size() && (declaration[pos] == ' ' || declaration[pos] == '\t' ||
                                        declaration[pos] == '\r' || declaration[pos] == '\n'))
        ++pos;
    return pos < declaration.size() && declaration[pos] == '=';
}

// Whether the text is UTF-8 made only of characters that XML 1.0 allows.
bool isXMLText(const std::string& text) {
    // Read as unsigned bytes, since with a signed char the range tests on lead bytes from 0xC2 up
    // would not hold.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        Poco::UInt32 cp = 0;
        int extra = 0;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            cp = c & 0x1Fu;
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            cp = c & 0x0Fu;
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            cp = c & 0x07u;
            extra = 3;
        } else {
            // A continuation byte with no lead byte before it, 0xC0 or 0xC1 (which could only
            // start overlong forms), or a byte above 0xF4.
            return false;
        }
        // The sequence needs extra + 1 bytes: with 2 bytes left and extra 2 it is cut off, and the
        // loop below would read past the end.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0u) != 0x80u)
                return false;
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends
            // as 0x20AC.
            cp = (cp << 6) | (p[i] & 0x3Fu);
        }
        // Overlong forms, surrogates, U+FFFE, U+FFFF and values past U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        p += extra + 1;
    }
    return true;
}

void checkWritable(const Node& node) {
    // An element has an empty value, which passes, so the same test serves elements, attributes
    // and text.
    if (!isXMLText(node.nodeName()) || !isXMLText(node.nodeValue()))
        throw Poco::XML::XMLException("Invalid character in XML text");
}

// Checks every name and text of the document before it is written: Poco's
// writer stops silently at invalid UTF-8 (leaving a cut-off document) and
// throws halfway at control characters. Walks without recursion and checks
// the depth of documents built in memory.
void checkDocument(const Document* document) {
    const Node* node = document->firstChild();
    int depth = 1;
    while (node) {
        checkWritable(*node);
        if (node->nodeType() == Node::ELEMENT_NODE) {
            // attributes() hands over a map that the caller must release; the AutoPtr does so,
            // also when a check throws.
            AutoPtr<Poco::XML::NamedNodeMap> attributes = node->attributes();
            for (unsigned long i = 0; i < attributes->length(); ++i)
                checkWritable(*attributes->item(i));
        }
        // Goes down before it goes sideways, giving document order. Only elements are held to the
        // limit, so the text inside an element at the deepest allowed level, one level further
        // down, still passes.
        if (node->firstChild()) {
            node = node->firstChild();
            // depth is the level of node, the document element's being 1.
            if (++depth > SimpleXMLDoc::MAX_ELEMENT_DEPTH && node->nodeType() == Node::ELEMENT_NODE)
                throw Poco::XML::XMLException("Elements nested too deeply");
            continue;
        }
        // A node without children or a next sibling ends its branch: climb, giving back one level
        // per parent, until an ancestor has a sibling. Arriving at the document itself means that
        // everything was visited, and the null node ends both loops.
        while (node && !node->nextSibling()) {
            node = node->parentNode();
            --depth;
            if (node == document)
                node = nullptr;
        }
        if (node)
            node = node->nextSibling();
    }
}

int parseInt(const std::string& text, int defaultValue, bool& ok) {
    int value = 0;
    // The comma is passed as the thousands separator. ok tells a failed parse from a number that
    // happens to equal the default.
    ok = Poco::NumberParser::tryParse(text, value, ',');
    return ok ? value : defaultValue;
}

// A node's own value as an integer, else its first child's.
int ownOrFirstChildNumber(const Node* node, int defaultValue) {
    bool ok = false;
    // An element's own value is empty and fails to parse, so for <n>42</n> the 42 comes from the
    // text child below. Attributes and text nodes succeed here at once.
    int value = parseInt(node->nodeValue(), defaultValue, ok);
    if (ok)
        return value;
    if (const Node* child = node->firstChild())
        return parseInt(child->nodeValue(), defaultValue, ok);
    return defaultValue;
}

std::string valueOf(const Node* node) {
    if (!node)
        return std::string();
    // Only the first child counts: an element holding "a", then a child element, then "c" gives
    // "a". A node without children gives its own value, which is the text of an attribute and
    // empty for an element.
    if (const Node* child = node->firstChild())
        return child->nodeValue();
    return node->nodeValue();
}

void refuseDirectory(const std::string& path) {
    if (Poco::File(path).isDirectory())
        throw Poco::OpenFileException(path, "is a directory");
}

Document* documentOf(Node* node) {
    // A document has no owner document, so it must stand for itself; otherwise adding a child
    // directly to it would go through a null pointer.
    if (node->nodeType() == Node::DOCUMENT_NODE)
        return static_cast<Document*>(node);
    return node->ownerDocument();
}

} // namespace

// --- SimpleXMLDoc

SimpleXMLDoc::SimpleXMLDoc(AutoPtr<Document> document) : _document(std::move(document)) {}

SimpleXMLDoc::SimpleXMLDoc(const std::string& xml) : _document(createDocumentFromString(xml)) {}

SimpleXMLDoc::SimpleXMLDoc(const std::string& textOrPath, bool isFile)
    : _document(isFile ? createDocumentFromFile(textOrPath) : createDocumentFromString(textOrPath)) {}

SimpleXMLDoc::SimpleXMLDoc(std::istream& in) : _document(createDocumentFromStream(in)) {}

AutoPtr<Document> SimpleXMLDoc::createDocumentFromString(const std::string& xml) {
    Poco::XML::SAXParser parser;
    // Text that names no encoding is read as Windows-1252, where the byte E9 is a valid letter.
    // UTF-8 text beyond ASCII must therefore name its encoding or start with a byte-order mark, or
    // C3 A9 is read as two characters.
    configure(parser, namesEncoding(xml) ? std::string() : std::string("windows-1252"));
    // A new builder for each parse starts the depth at 0, whatever happened to an earlier
    // document.
    DepthLimitedBuilder builder(parser);
    return AutoPtr<Document>(builder.parseMemoryNP(xml.data(), xml.size()));
}

AutoPtr<Document> SimpleXMLDoc::createDocumentFromFile(const std::string& path) {
    Poco::FileInputStream in(path);
    // Tested after the open, so a missing path is reported by the stream's own exception.
    refuseDirectory(path);
    return createDocumentFromStream(in);
}

AutoPtr<Document> SimpleXMLDoc::createDocumentFromStream(std::istream& in) {
    Poco::XML::SAXParser parser;
    // No Windows-1252 fallback here, unlike the string route: the same undeclared bytes may be
    // read differently from a file than from a string.
    configure(parser, std::string());
    DepthLimitedBuilder builder(parser);
    Poco::XML::InputSource source(in);
    return AutoPtr<Document>(builder.parse(&source));
}

std::string SimpleXMLDoc::getValue(const std::string& path) const {
    if (!_document)
        throw Poco::NullPointerException("No XML document");
    // A path that matches nothing gives a null node, which valueOf turns into an empty string;
    // only a missing document throws.
    return valueOf(_document->getNodeByPath(path));
}

std::string SimpleXMLDoc::getValueNS(const std::string& path, const Poco::XML::NamespaceSupport& ns) const {
    if (!_document)
        throw Poco::NullPointerException("No XML document");
    return valueOf(_document->getNodeByPathNS(path, ns));
}

int SimpleXMLDoc::getIntValue(const std::string& path, int defaultValue) const {
    bool ok = false;
    // A missing node gives empty text, which does not parse, so it yields the default just as text
    // that is no number does.
    return parseInt(getValue(path), defaultValue, ok);
}

std::string SimpleXMLDoc::serialize(bool crlf) const {
    if (!_document)
        throw Poco::NullPointerException("No XML document");
    checkDocument(_document.get());
    Poco::XML::DOMWriter writer;
    writer.setOptions(Poco::XML::XMLWriter::WRITE_XML_DECLARATION | Poco::XML::XMLWriter::PRETTY_PRINT);
    if (crlf)
        writer.setNewLine(Poco::XML::XMLWriter::NEWLINE_CRLF);
    std::ostringstream out;
    writer.writeNode(out, _document.get());
    return out.str();
}

void SimpleXMLDoc::saveToStream(std::ostream& out, bool crlf) const {
    std::string text = serialize(crlf);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void SimpleXMLDoc::saveToFile(const std::string& path, bool crlf) const {
    // Serialised before the file is opened, because opening truncates it: a document that cannot
    // be written leaves the old file as it was.
    std::string text = serialize(crlf);
    Poco::FileOutputStream out(path);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so the test below also sees errors of the last
    // write.
    out.close();
    if (!out.good())
        throw Poco::WriteFileException(path);
}

std::string SimpleXMLDoc::toString() const { return serialize(false); }

// --- DOM functions

Node* getChildNode(const Node* node, const std::string& name) {
    if (!node)
        return nullptr;
    for (Node* child = node->firstChild(); child; child = child->nextSibling()) {
        if (child->nodeType() == Node::ELEMENT_NODE && child->nodeName() == name)
            return child;
    }
    return nullptr;
}

std::string getChildNodeValue(const Node* node, const std::string& name, const std::string& defaultValue) {
    if (!node)
        return defaultValue;
    for (Node* child = node->firstChild(); child; child = child->nextSibling()) {
        // Elements of that name without content are passed over: <a/><a>5</a> gives "5".
        // getChildNodeIntValue settles on the first <a/> instead and returns its default.
        if (child->nodeType() == Node::ELEMENT_NODE && child->nodeName() == name && child->firstChild())
            return child->firstChild()->nodeValue();
    }
    return defaultValue;
}

int getChildNodeIntValue(const Node* node, const std::string& name, int defaultValue) {
    const Node* child = getChildNode(node, name);
    return child ? ownOrFirstChildNumber(child, defaultValue) : defaultValue;
}

int getNodeNumberValue(const Node* node, int defaultValue) {
    return node ? ownOrFirstChildNumber(node, defaultValue) : defaultValue;
}

Element* getNextSiblingElement(const Element* element, const std::string& name) {
    if (!element)
        return nullptr;
    // Starts after the element itself, so passing each result back in walks the matches in order.
    // The name is compared without a prefix, so "item" also finds "x:item".
    for (Node* sibling = element->nextSibling(); sibling; sibling = sibling->nextSibling()) {
        if (sibling->nodeType() != Node::ELEMENT_NODE)
            continue;
        if (name.empty())
            return static_cast<Element*>(sibling);
        // Elements made with createElement have no local name of their own.
        const std::string& localName = sibling->localName();
        if ((localName.empty() ? Poco::XML::Name::localName(sibling->nodeName()) : localName) == name)
            return static_cast<Element*>(sibling);
    }
    return nullptr;
}

void setChildNodeValue(Node* node, const std::string& name, const std::string& value, bool keepEmpty) {
    if (!node)
        throw Poco::NullPointerException("No XML node");
    if (name.empty())
        throw Poco::InvalidArgumentException("Empty XML element name");
    Document* document = documentOf(node);
    Node* element = getChildNode(node, name);
    if (!element) {
        AutoPtr<Element> created = document->createElement(name);
        // The parent takes its own reference, so the plain pointer kept in element stays valid
        // once created goes out of scope.
        node->appendChild(created);
        element = created;
    }
    // Gives a childless element a text node, so that there is a first child for the value to go
    // into.
    if (!element->firstChild()) {
        AutoPtr<Poco::XML::Text> text = document->createTextNode(value);
        element->appendChild(text);
    }
    // A value replaces the first child's. An empty one removes the element, even one just created
    // above, unless keepEmpty is set; then existing content stays unchanged.
    if (!value.empty())
        element->firstChild()->setNodeValue(value);
    else if (!keepEmpty)
        node->removeChild(element);
}

void setChildNodeValue(Node* node, const std::string& name, const std::string& value) {
    setChildNodeValue(node, name, value, false);
}

void setNodeAttribute(Node* node, const std::string& name, const std::string& value) {
    if (!node)
        throw Poco::NullPointerException("No XML node");
    if (node->nodeType() != Node::ELEMENT_NODE)
        throw Poco::InvalidArgumentException("Attributes belong to elements");
    if (name.empty())
        throw Poco::InvalidArgumentException("Empty XML attribute name");
    // The new attribute takes the place of one with the same name. It must come from the node's
    // own document to be accepted by the element.
    AutoPtr<Poco::XML::Attr> attribute = node->ownerDocument()->createAttribute(name);
    attribute->setValue(value);
    static_cast<Element*>(node)->setAttributeNode(attribute);
}

void setNodeValue(Node* node, const std::string& path, const std::string& value) {
    if (!node)
        throw Poco::NullPointerException("No XML node");
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        // "a/b" gives the parts a and b. An empty path gives one empty part, and a leading,
        // trailing or doubled slash gives one too.
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // All parts are checked before the tree is touched, so a refused path leaves no half-built
    // branch behind.
    for (const std::string& part : parts) {
        if (part.empty())
            throw Poco::InvalidArgumentException("Empty XML element name in path", path);
    }
    Node* current = node;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // Creates the step if it is missing. The empty value with keepEmpty leaves an existing
        // element's content alone, and ensures that the lookup on the next line finds an element.
        setChildNodeValue(current, parts[i], std::string(), true);
        current = getChildNode(current, parts[i]);
    }
    // An empty value removes only the last element of the path; the steps leading to it stay,
    // including those just created.
    setChildNodeValue(current, parts.back(), value, false);
}

void setNodeValue(Node* node, const std::string& path, int value) {
    setNodeValue(node, path, Poco::NumberFormatter::format(value));
}

} // namespace YEX
