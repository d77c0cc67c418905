#include "library/ContentManagerTaskHelper.h"

namespace YEX {

ContentManagerTaskHelper::ContentManagerTaskHelper(ContentManager& manager_)
    : ContentManagerDelegate(manager_, false, true) {}

ContentManagerTaskHelper::~ContentManagerTaskHelper() = default;

void ContentManagerTaskHelper::monitorTask(const std::string& taskName) { monitoredTask = taskName; }

void ContentManagerTaskHelper::stopMonitorTask() { monitoredTask.clear(); }

void ContentManagerTaskHelper::onContentTaskStarted(const std::string& taskName) {
    if (!isTarget(taskName)) {
        return;
    }
    targetTaskFailed = false;
    targetTaskResult = TASK_RESULT_SUCCESS;
    targetTaskMessage.clear();
    onTargetTaskStarted();
}

void ContentManagerTaskHelper::onContentTaskFailed(const std::string& taskName,
                                                   ContentManager::ContentTaskResult result,
                                                   const std::string& message) {
    if (!isTarget(taskName)) {
        return;
    }
    targetTaskFailed = true;
    targetTaskResult = result;
    targetTaskMessage = message;
}

void ContentManagerTaskHelper::onContentTaskFinished(const std::string& taskName,
                                                     ContentManager::ContentTaskResult result,
                                                     const std::string& message) {
    if (!isTarget(taskName)) {
        return;
    }
    // After a failure the finish carries the task's untouched result; the
    // failure's result and text are what the follower must see.
    if (!targetTaskFailed) {
        targetTaskResult = result;
        targetTaskMessage = message;
    }
    onTargetTaskFinished();
}

void ContentManagerTaskHelper::onTargetTaskStarted() {}
void ContentManagerTaskHelper::onTargetTaskFinished() {}

} // namespace YEX
