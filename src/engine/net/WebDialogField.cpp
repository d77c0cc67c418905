/*
 * Converts a dialog field between the service's XML and its members. load reads an item and maps
 * its type name through the table in getFieldTypesMap; prepareExecute writes the field back,
 * finding the name by searching the same table. The option list stays as raw text in values and is
 * parsed anew by getUnsortedValues, on which getValues builds.
 */
#include "net/WebDialogField.h"

#include "base/SimpleXMLDoc.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/Exception.h>
#include <Poco/String.h>

namespace YEX {

namespace {

// Splits at every separator; every part is trimmed and kept, empty ones too.
std::vector<std::string> splitTrimmed(const std::string& text, char separator) {
    // The result has at least one part: empty text gives one empty string, and "a&" gives "a" and
    // "".
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, start);
        parts.push_back(Poco::trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

} // namespace

std::map<std::string, WebDialogField::FieldType> WebDialogField::getFieldTypesMap() {
    return {{"Text", Text},         {"Password", Password}, {"EMail", EMail}, {"CheckBox", CheckBox},
            {"ComboBox", ComboBox}, {"Link", Link},         {"Label", Label}};
}

std::string WebDialogField::getFieldTypeName(FieldType type) {
    // The map is keyed by name, so finding a name by type takes a walk through it.
    for (const auto& entry : getFieldTypesMap()) {
        if (entry.second == type) {
            return entry.first;
        }
    }
    return "Text";
}

WebDialogField::WebDialogField(const XMLEnum& item) { load(item); }

WebDialogField::WebDialogField(const std::string& id_, FieldType type_, const std::string& name_,
                               const std::string& description_, const std::string& values_)
    : id(id_), type(type_), name(name_), description(description_), values(values_) {}

// Overwrites all five members, so nothing of an earlier item remains.
void WebDialogField::load(const XMLEnum& item) {
    id = item.get("ID");
    const std::map<std::string, FieldType> types = getFieldTypesMap();
    const auto found = types.find(item.get("Type"));
    type = found != types.end() ? found->second : Text;
    name = item.get("Name");
    description = item.get("Description");
    values = item.get("Values");
}

std::vector<std::pair<std::string, std::string>> WebDialogField::getUnsortedValues() const {
    std::vector<std::pair<std::string, std::string>> options;
    // Without this return, the single empty part that splitTrimmed gives for empty text would
    // throw below.
    if (values.empty()) {
        return options;
    }
    for (const std::string& item : splitTrimmed(values, '&')) {
        const std::vector<std::string> parts = splitTrimmed(item, '=');
        // A trailing '&' also ends here, since it leaves an empty last item. Parts after a second
        // '=' are ignored: "a=b=c" reads as text "a" and value "b".
        if (parts.size() < 2) {
            throw Poco::RangeException("An option needs a text and a value", item);
        }
        // The wire order is text first, the pair's order value first: "Red=1&Blue=2" gives ("1",
        // "Red") and ("2", "Blue").
        options.emplace_back(parts[1], parts[0]);
    }
    return options;
}

Poco::Net::NameValueCollection WebDialogField::getValues() const {
    Poco::Net::NameValueCollection options;
    for (const auto& option : getUnsortedValues()) {
        // add keeps both options when two share a value, where set would overwrite the first.
        options.add(option.first, option.second);
    }
    return options;
}

void WebDialogField::prepareExecute(Poco::XML::Element* fieldItems) const {
    // The element must come from the document that owns fieldItems, because DOM nodes cannot be
    // appended across documents. The AutoPtr releases the creation reference; the tree holds its
    // own.
    Poco::AutoPtr<Poco::XML::Element> item = fieldItems->ownerDocument()->createElement("clsFieldItem");
    fieldItems->appendChild(item);
    setChildNodeValue(item, "Type", getFieldTypeName(type));
    setChildNodeValue(item, "ID", id);
    setChildNodeValue(item, "Name", name);
    setChildNodeValue(item, "Values", values);
}

} // namespace YEX
