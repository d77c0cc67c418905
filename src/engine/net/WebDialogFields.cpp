/*
 * Fetches a dialog's fields from the service and sends them back with the values they then hold.
 * load fills the list, callers may find or change entries, and execute posts the list under the
 * same dialogId and returns the service's message.
 */
#include "net/WebDialogFields.h"

#include "net/ContentHelperSOAP.h"
#include "net/SOAPRequest.h"

#include <memory>

namespace YEX {

WebDialogFields::WebDialogFields(const std::string& dialogId_) : dialogId(dialogId_) {}

void WebDialogFields::load(ContentHelperSOAP* client) {
    // Cleared before the call, so a failed request leaves an empty list instead of the old fields.
    fields.clear();
    std::unique_ptr<SOAPRequest> request(client->GetDialogFields(dialogId, title, iconURL, buttonText));
    for (XMLEnum items = request->getResultEnum(); !items.done(); items.next()) {
        fields.emplace_back(items);
    }
}

std::string WebDialogFields::execute(ContentHelperSOAP* client) const {
    SOAPRequest request(client->soap, "ExecuteDialog");
    request.addParam("Dialog", dialogId);
    Poco::XML::AutoPtr<Poco::XML::Element> items = request.addParamNode("FieldItems");
    // Fields go out in list order, labels and links included.
    for (const WebDialogField& field : fields) {
        field.prepareExecute(items);
    }
    request.execute();
    return request.getParam("sMessage");
}

// Returns fields.end() when none matches, so compare before dereferencing; a later load
// invalidates the iterator.
std::vector<WebDialogField>::const_iterator WebDialogFields::findWithType(WebDialogField::FieldType type) const {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it->type == type) {
            return it;
        }
    }
    return fields.end();
}

// An empty result can mean no such field or a field with an empty value.
std::string WebDialogFields::getValueForFirstFieldOfType(WebDialogField::FieldType type) const {
    const auto it = findWithType(type);
    return it != fields.end() ? it->values : std::string();
}

} // namespace YEX
