#include "library/tasks/ContentRedeemCodeTask.h"

#include "library/ContentManager.h"
#include "net/ContentHelperSOAP.h"

#include <memory>

namespace YEX {

ContentRedeemCodeTask::ContentRedeemCodeTask(ContentManager& manager, const std::string& code,
                                             const std::string& projectId)
    : ContentTask(ContentManager::TASK_REDEEM_CODE), _manager(manager), _code(code), _projectId(projectId) {}

ContentRedeemCodeTask::~ContentRedeemCodeTask() = default;

void ContentRedeemCodeTask::runTask() {
    std::unique_ptr<ContentHelperSOAP> client(_manager.createContentHelper(ContentManager::LOGIN_WHEN_STORED));
    resultMessage.clear();
    if (client->UnlockCode(_code, resultMessage, _projectId)) {
        // Brings the redeemed title into the library; while an update or
        // the start-up runs, that one brings it.
        _manager.update();
    } else {
        result = TASK_RESULT_CODE_REFUSED;
    }
}

} // namespace YEX
