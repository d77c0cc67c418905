/*
 * Submits a filled-in web dialog to the service, keeps the answer as the task's message and then
 * acts on the kind of dialog. Registration and a completed password reset sign the user in and ask
 * for a library update. A reset spans two dialogs, linked by the email that the manager remembers
 * from the first.
 */
#include "library/tasks/ContentExecuteDialogTask.h"

#include "library/ContentManager.h"
#include "net/ContentHelperSOAP.h"

#include <memory>

namespace YEX {

ContentExecuteDialogTask::ContentExecuteDialogTask(ContentManager& manager, const WebDialogFields& fields)
    : ContentTask(ContentManager::TASK_EXECUTE_DIALOG), _manager(manager), _fields(fields) {}

ContentExecuteDialogTask::~ContentExecuteDialogTask() = default;

void ContentExecuteDialogTask::runTask() {
    std::unique_ptr<ContentHelperSOAP> client(_manager.createContentHelper(ContentManager::LOGIN_WHEN_STORED));
    // The submission comes first: if it throws, no credentials are changed and no email is
    // remembered.
    resultMessage = _fields.execute(client.get());
    client.reset();
    const std::string& id = _fields.dialogId;
    if (id == ContentHelperSOAP::DialogRegister) {
        const std::string email = _fields.getValueForFirstFieldOfType(WebDialogField::EMail);
        const std::string password = _fields.getValueForFirstFieldOfType(WebDialogField::Password);
        // The new account signs in at once: a stored login that was never
        // refused is taken as signed in, so nothing else would update.
        if (!email.empty() && !password.empty()) {
            _manager.setUserCredentials(email, password);
            _manager.update();
        }
    } else if (id == ContentHelperSOAP::DialogRequestResetPassword) {
        _manager.setRememberedEmail(_fields.getValueForFirstFieldOfType(WebDialogField::EMail));
    } else if (id == ContentHelperSOAP::DialogExecuteResetPassword) {
        // The email comes from the earlier reset request; if none was remembered, nobody is signed
        // in.
        const std::string email = _manager.getRememberedEmail();
        const std::string password = _fields.getValueForFirstFieldOfType(WebDialogField::Password);
        if (!email.empty() && !password.empty()) {
            _manager.setUserCredentials(email, password);
            _manager.update();
        }
    }
}

} // namespace YEX
