// A dialog that the service describes (registration, the two steps of a
// password reset): its id, title, button text, icon and fields, loaded
// from the service and sent back to it with the user's values.
#pragma once

#include "net/WebDialogField.h"

#include <string>
#include <vector>

namespace YEX {

class ContentHelperSOAP;

class WebDialogFields {
public:
    WebDialogFields() = default;
    explicit WebDialogFields(const std::string& dialogId);

    // Replaces the fields, title, icon and button text by the service's
    // (GetDialogFields). On a failure the fields may be partly filled and
    // the dialog should be discarded.
    void load(ContentHelperSOAP* client);
    // Sends every field with its value (ExecuteDialog); the service's
    // message ("" when it sends none).
    std::string execute(ContentHelperSOAP* client) const;

    // The first field of the type, or fields.end().
    std::vector<WebDialogField>::const_iterator findWithType(WebDialogField::FieldType type) const;
    // The value of the first field of the type; "" when none has it.
    std::string getValueForFirstFieldOfType(WebDialogField::FieldType type) const;

    std::vector<WebDialogField> fields;
    std::string dialogId;
    std::string title;
    std::string buttonText;
    std::string iconURL;
};

} // namespace YEX
