/*
 * Makes sure that an account is available, then hands the real work to a separate update task.
 * Credentials are replaced when both parts are given; otherwise the stored account is used.
 */
#include "library/tasks/ContentAccountUpdateTask.h"

#include "library/ContentManager.h"
#include "library/tasks/ContentUpdateTask.h"
#include "net/ContentHelperSOAP.h"

#include <memory>

namespace YEX {

ContentAccountUpdateTask::ContentAccountUpdateTask(ContentManager& manager, const std::string& login,
                                                   const std::string& password)
    : ContentTask(ContentManager::TASK_ACCOUNT_UPDATE), _manager(manager), _login(login), _password(password) {}

ContentAccountUpdateTask::~ContentAccountUpdateTask() = default;

void ContentAccountUpdateTask::runTask() {
    if (!_login.empty() && !_password.empty()) {
        _manager.setUserCredentials(_login, _password);
    }
    std::unique_ptr<ContentHelperSOAP> client(_manager.createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED));
    if (!client) {
        return; // no account: the manager has asked for sign-in
    }
    // The client served to establish that there is an account; it is released before the next task
    // starts.
    client.reset();
    _manager.startTask(new ContentUpdateTask(_manager));
}

} // namespace YEX
