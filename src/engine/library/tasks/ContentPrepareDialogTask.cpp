/*
 * Fetches a dialog and leaves it in the manager, passing back just a key, because the user
 * interface reads it later and outside this task. One client serves the whole run, so the load and
 * the extra reset request use the same kind of sign-in. An exception from either ends the task
 * before anything is parked.
 */
#include "library/tasks/ContentPrepareDialogTask.h"

#include "library/ContentManager.h"
#include "net/ContentHelperSOAP.h"
#include "net/WebDialogFields.h"

#include <memory>

namespace YEX {

ContentPrepareDialogTask::ContentPrepareDialogTask(ContentManager& manager, const std::string& dialogId)
    : ContentTask(ContentManager::TASK_PREPARE_DIALOG), _manager(manager), _dialogId(dialogId) {}

ContentPrepareDialogTask::~ContentPrepareDialogTask() = default;

void ContentPrepareDialogTask::runTask() {
    // A password reset is asked for without an account signed in.
    const bool anonymous = _dialogId == ContentHelperSOAP::DialogRequestResetPassword ||
                           _dialogId == ContentHelperSOAP::DialogExecuteResetPassword;
    std::unique_ptr<ContentHelperSOAP> client(_manager.createContentHelper(
        anonymous ? ContentManager::LOGIN_ANONYMOUS : ContentManager::LOGIN_WHEN_STORED));
    WebDialogFields dialog(_dialogId);
    dialog.load(client.get());
    // The stored account's address stands in for what the user would type, so the request dialog
    // is built by hand with its one field and is not loaded first.
    if (_dialogId == ContentHelperSOAP::DialogExecuteResetPassword && !_manager.doGetUserCredentials().empty()) {
        const std::string email = _manager.getDisplayUserCredentials();
        _manager.setRememberedEmail(email);
        WebDialogFields request(ContentHelperSOAP::DialogRequestResetPassword);
        request.fields.emplace_back("EMail", WebDialogField::EMail, std::string(), std::string(), email);
        const std::string message = request.execute(client.get());
        if (!message.empty()) {
            // Inserted at the front so that the answer is the first entry; an empty answer adds no
            // label.
            dialog.fields.insert(dialog.fields.begin(), WebDialogField("requestLabel", WebDialogField::Label, message,
                                                                       std::string(), std::string()));
        }
    }
    resultMessage = _manager.parkDialogFields(dialog);
}

} // namespace YEX
