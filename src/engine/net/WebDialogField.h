// One field of a dialog that the service describes: its id on the
// service, the kind of control, its label and description, and its value
// (as received a preset value or, for a choice, the option list; as sent
// back the user's entry).
#pragma once

#include "base/XMLDoc.h"

#include <Poco/DOM/Element.h>
#include <Poco/Net/NameValueCollection.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace YEX {

class WebDialogField {
public:
    // The kinds of control, with their wire names in "Type".
    enum FieldType {
        Text = 0,     // "Text"
        Password = 1, // "Password"
        EMail = 2,    // "EMail"
        CheckBox = 3, // "CheckBox"
        ComboBox = 4, // "ComboBox"
        Link = 5,     // "Link"
        Label = 6,    // "Label"
    };

    // Wire name -> type; built anew on each call.
    static std::map<std::string, FieldType> getFieldTypesMap();
    // The wire name of a type ("Text" for a value outside the enum).
    static std::string getFieldTypeName(FieldType type);

    WebDialogField() = default; // an empty label
    explicit WebDialogField(const XMLEnum& item);
    WebDialogField(const std::string& id, FieldType type, const std::string& name, const std::string& description,
                   const std::string& values);

    // Reads "ID", "Type", "Name", "Description" and "Values" of the item; a
    // missing element reads as empty, a missing or unknown "Type" as Text.
    void load(const XMLEnum& item);

    // The option list ("text=value&text=value"): option value -> display
    // text. An item without "=" throws Poco::RangeException.
    Poco::Net::NameValueCollection getValues() const;
    // The same as (option value, display text) pairs in list order.
    std::vector<std::pair<std::string, std::string>> getUnsortedValues() const;

    // Appends this field as one "clsFieldItem" (Type, ID, Name, Values; an
    // empty one left out, the description never sent) to fieldItems.
    void prepareExecute(Poco::XML::Element* fieldItems) const;

    std::string id;
    FieldType type = Label;
    std::string name;
    std::string description;
    std::string values;
};

} // namespace YEX
