// XML property lists as usbmuxd speaks them: a view of one "dict" element
// (ApplePropertyDictionary) and a whole document whose top-level "dict" it
// views (ApplePropertyList). Keys keep the order in which they were set.
#pragma once

#include <Poco/AutoPtr.h>

#include <memory>
#include <string>

namespace Poco {
namespace XML {
class Document;
class Element;
class Node;
} // namespace XML
} // namespace Poco

namespace VellTransfer {

class ApplePropertyDictionary {
public:
    ApplePropertyDictionary() = default;
    explicit ApplePropertyDictionary(Poco::XML::Node* dict) : _dict(dict) {}
    virtual ~ApplePropertyDictionary() = default;

    // The text of the element after the key (empty for an element without
    // text, such as "true"); the default when the key or the element is missing.
    std::string get(const std::string& key, const std::string& defaultValue = std::string()) const;
    // get() as a signed decimal ("," may separate thousands); the default
    // when it does not parse.
    int getInt(const std::string& key, int defaultValue) const;
    // A view of the element after the key; none when the key is missing or
    // no element follows it.
    std::unique_ptr<ApplePropertyDictionary> getDict(const std::string& key) const;
    // Sets a "string" value.
    void set(const std::string& key, const std::string& text);
    // Sets an "integer" value.
    void set(const std::string& key, int number);
    // Sets the key's value element (appending the key and an element of the
    // type when the key is new) to the text.
    void setValue(const std::string& key, const std::string& text, const std::string& type);
    // The first "key" element of the dict whose text is exactly the name.
    Poco::XML::Element* getKeyNode(const std::string& name) const;

    bool valid() const { return _dict != nullptr; }

protected:
    void setDict(Poco::XML::Node* dict) { _dict = dict; }

private:
    Poco::XML::Element* valueElement(const std::string& key) const;

    Poco::XML::Node* _dict = nullptr;
};

class ApplePropertyList : public ApplePropertyDictionary {
public:
    // An empty property list ("plist" version 1.0 holding one empty "dict").
    ApplePropertyList();
    // Parses the text; throws the XML parser's exception when it is malformed.
    explicit ApplePropertyList(const std::string& text);
    ~ApplePropertyList() override;

    // Replaces the held document by the text's. Throws
    // Poco::NullPointerException when the text gives no document.
    void parse(const std::string& text);
    // The document with its declaration, pretty printed, "\n" line ends.
    std::string getContents() const;

private:
    Poco::AutoPtr<Poco::XML::Document> _document;
};

} // namespace VellTransfer
