/*
 * Reads and edits XML property lists through Poco's DOM. parse() builds a document and points the
 * inherited dictionary view at its "plist/dict" element. A lookup finds a "key" child there and
 * takes the next sibling element as its value; setValue() changes the same tree, which
 * getContents() writes out. The view is a bare pointer into the document, so a dictionary from
 * getDict() may be used only until the list is parsed again or destroyed.
 */
#include "devicetransfer/ApplePropertyList.h"

#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/Text.h>
#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/XML/XMLWriter.h>

#include <sstream>

namespace VellTransfer {

namespace {

// The empty "dict" has to be there: parse() looks it up, and setValue() throws when there is none
// to append to.
const char* const EMPTY_LIST = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                               "<plist version=\"1.0\">\n"
                               "<dict/>\n"
                               "</plist>\n";

// Passes over whitespace and comments between elements. A null node gives null, so a key that was
// not found needs no check by the caller.
Poco::XML::Element* nextElement(Poco::XML::Node* node) {
    for (Poco::XML::Node* next = node ? node->nextSibling() : nullptr; next; next = next->nextSibling())
        if (next->nodeType() == Poco::XML::Node::ELEMENT_NODE)
            return static_cast<Poco::XML::Element*>(next);
    return nullptr;
}

} // namespace

Poco::XML::Element* ApplePropertyDictionary::getKeyNode(const std::string& name) const {
    if (_dict == nullptr)
        return nullptr;
    // Only direct children are compared, so a key inside a nested dict does not match. Of
    // duplicate keys the first one counts.
    for (Poco::XML::Node* child = _dict->firstChild(); child; child = child->nextSibling()) {
        if (child->nodeType() != Poco::XML::Node::ELEMENT_NODE || child->nodeName() != "key")
            continue;
        // The name is held by the text node below the element; an empty "key" has no such child
        // and matches nothing, not even an empty name.
        if (child->firstChild() != nullptr && child->firstChild()->getNodeValue() == name)
            return static_cast<Poco::XML::Element*>(child);
    }
    return nullptr;
}

Poco::XML::Element* ApplePropertyDictionary::valueElement(const std::string& key) const {
    return nextElement(getKeyNode(key));
}

std::string ApplePropertyDictionary::get(const std::string& key, const std::string& defaultValue) const {
    Poco::XML::Element* value = valueElement(key);
    if (value == nullptr)
        return defaultValue;
    if (value->firstChild() != nullptr)
        return value->firstChild()->getNodeValue();
    // An element's own node value is empty, so a present "true" gives an empty string and not the
    // default.
    return value->getNodeValue();
}

int ApplePropertyDictionary::getInt(const std::string& key, int defaultValue) const {
    int number = 0;
    // A missing key reads as an empty string, which does not parse and so ends at the default.
    // "1,234" gives 1234.
    if (Poco::NumberParser::tryParse(get(key), number, ','))
        return number;
    return defaultValue;
}

std::unique_ptr<ApplePropertyDictionary> ApplePropertyDictionary::getDict(const std::string& key) const {
    Poco::XML::Element* value = valueElement(key);
    if (value == nullptr)
        return nullptr;
    // The element's type is not checked: over a "string" value the lookups find no key and give
    // their defaults.
    return std::make_unique<ApplePropertyDictionary>(value);
}

void ApplePropertyDictionary::set(const std::string& key, const std::string& text) { setValue(key, text, "string"); }

void ApplePropertyDictionary::set(const std::string& key, int number) {
    setValue(key, std::to_string(number), "integer");
}

void ApplePropertyDictionary::setValue(const std::string& key, const std::string& text, const std::string& type) {
    if (_dict == nullptr)
        throw Poco::NullPointerException("The property list has no dict");
    Poco::XML::Document* document = _dict->ownerDocument();
    Poco::XML::Node* value = nullptr;
    // The element after the key (whitespace between them is passed over).
    if (Poco::XML::Element* keyNode = getKeyNode(key))
        value = nextElement(keyNode);
    if (value == nullptr) {
        // Each AutoPtr takes over the reference from its create call, and appendChild() adds the
        // tree's own. That is why the plain pointer in value stays good after this block.
        Poco::AutoPtr<Poco::XML::Element> keyElement = document->createElement("key");
        Poco::AutoPtr<Poco::XML::Text> keyText = document->createTextNode(key);
        keyElement->appendChild(keyText);
        _dict->appendChild(keyElement);
        Poco::AutoPtr<Poco::XML::Element> valueElement = document->createElement(type);
        _dict->appendChild(valueElement);
        value = valueElement;
    }
    // An existing element keeps its name and only its text changes; the type argument matters for
    // a new element alone.
    if (value->firstChild() != nullptr) {
        value->firstChild()->setNodeValue(text);
    } else {
        Poco::AutoPtr<Poco::XML::Text> valueText = document->createTextNode(text);
        value->appendChild(valueText);
    }
}

ApplePropertyList::ApplePropertyList() { parse(EMPTY_LIST); }

ApplePropertyList::ApplePropertyList(const std::string& text) { parse(text); }

// Defaulted here because releasing the document needs the complete class, which the header only
// declares.
ApplePropertyList::~ApplePropertyList() = default;

void ApplePropertyList::parse(const std::string& text) {
    Poco::XML::DOMParser parser;
    // The property-list document type is named, never fetched.
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
    // A malformed text throws here, before any member has changed, so the previous document and
    // its view remain usable.
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(text);
    if (document.isNull())
        throw Poco::NullPointerException("The property list gives no document");
    // The assignment below may free the old tree, so the view lets go of it first.
    setDict(nullptr);
    _document = document;
    // Without a "plist/dict" the view is null: valid() is false, get() gives defaults and set()
    // throws.
    setDict(_document->getNodeByPath("plist/dict"));
}

std::string ApplePropertyList::getContents() const {
    std::ostringstream out;
    Poco::UTF8Encoding utf8;
    Poco::XML::DOMWriter writer;
    writer.setEncoding("UTF-8", utf8);
    writer.setOptions(Poco::XML::XMLWriter::WRITE_XML_DECLARATION | Poco::XML::XMLWriter::PRETTY_PRINT);
    writer.setNewLine("\n");
    writer.writeNode(out, _document);
    return out.str();
}

} // namespace VellTransfer
