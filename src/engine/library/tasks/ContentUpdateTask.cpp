/*
 * Brings the local and the cloud library up to date while the manager's status is STATUS_UPDATING.
 * The inner try decides whether the user is asked about a failure, the outer one resets the
 * status, and both rethrow so that the inherited run() still reports the error.
 */
#include "library/tasks/ContentUpdateTask.h"

#include "library/ContentManager.h"
#include "net/ContentHelperSOAP.h"

#include <Poco/Net/NetException.h>

#include <memory>

namespace YEX {

ContentUpdateTask::ContentUpdateTask(ContentManager& manager)
    : ContentTask(ContentManager::TASK_UPDATE), _manager(manager) {}

ContentUpdateTask::~ContentUpdateTask() = default;

void ContentUpdateTask::runTask() {
    if (_manager.getStatus() != ContentManager::STATUS_UPDATING) {
        _manager.enterStatus(ContentManager::STATUS_UPDATING);
    }
    try {
        // The clients are deleted whatever ends the task.
        std::unique_ptr<ContentHelperSOAP> client;
        try {
            // The scan needs no client and comes first, so local titles are found even when
            // signing in fails.
            _manager.scan();
            client.reset(_manager.createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED));
            // No client means that no account could be used; pending action tokens are then
            // activated through an anonymous one.
            if (!client) {
                if (!_manager.getPendingActionTokens().empty()) {
                    std::unique_ptr<ContentHelperSOAP> anonymous(
                        _manager.createContentHelper(ContentManager::LOGIN_ANONYMOUS));
                    _manager.activatePendingActionTokens(anonymous.get());
                }
            } else {
                _manager.updateCloudLibrary(client.get());
            }
        } catch (const Poco::Net::NetException& exc) {
            _manager.requestUserAction(UserAction::ACTION_CLOUD_UPDATE_FAILED, exc.displayText(), std::string());
            throw;
        }
        // A failure of the later steps ends the task without asking the
        // user anything.
        if (client) {
            _manager.finishCloudUpdate(client.get());
        }
    } catch (...) {
        _manager.setStatus(ContentManager::STATUS_READY);
        throw;
    }
    _manager.setStatus(ContentManager::STATUS_READY);
}

} // namespace YEX
