/*
 * Runs one library update: the local folders are scanned first, then the account's library is
 * loaded through the service client. The manager's status frames the run: updating from the start,
 * and ready again both on success and when a scan or the cloud part throws, in which case the
 * exception travels on to the caller.
 */
#include "library/ContentUpdateTask.h"

#include "library/ContentManager.h"

#include <Poco/Net/NetException.h>

namespace YEX {

ContentUpdateTask::ContentUpdateTask(ContentManager& manager)
    : ContentTask(ContentManager::TASK_UPDATE), _manager(manager) {}

ContentUpdateTask::~ContentUpdateTask() = default;

void ContentUpdateTask::runTask() {
    if (_manager.getStatus() != ContentManager::STATUS_UPDATING) {
        _manager.enterStatus(ContentManager::STATUS_UPDATING);
    }
    try {
        try {
            _manager.scanContentPath(_manager.getContentPath(), false);
            for (const std::string& folder : _manager._externalPaths) {
                _manager.scanContentPath(folder, true);
            }
            // Without an account client the cloud load is left out; pending action tokens are
            // still activated, through an anonymous client.
            ContentHelperSOAP* client = _manager.createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED);
            if (client == nullptr) {
                if (!_manager.getPendingActionTokens().empty()) {
                    ContentHelperSOAP* anonymous = _manager.createContentHelper(ContentManager::LOGIN_ANONYMOUS);
                    _manager.activatePendingActionTokens(anonymous);
                }
            } else {
                _manager.updateCloudLibrary(client);
            }
        } catch (const Poco::Net::NetException& exc) {
            // Network errors alone raise a user action; the rethrow lets the outer handler restore
            // the status.
            _manager.requestUserAction(UserAction::ACTION_CLOUD_UPDATE_FAILED, exc.displayText(), std::string());
            throw;
        }
    } catch (...) {
        _manager.setStatus(ContentManager::STATUS_READY);
        throw;
    }
    _manager.setStatus(ContentManager::STATUS_READY);
}

} // namespace YEX
