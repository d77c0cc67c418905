#include "library/ContentManagerTaskHelper.h"

#include "library/tasks/ContentTask.h"

namespace YEX {

ContentManagerTaskHelper::ContentManagerTaskHelper(ContentManager& manager_)
    : ContentManagerDelegate(manager_, false, true) {}

ContentManagerTaskHelper::~ContentManagerTaskHelper() {
    // Before the lock and the runs go (a class deriving from this one
    // that overrides onTargetTaskFinished stops in its own destructor).
    stopObserving();
}

void ContentManagerTaskHelper::monitorTask(const std::string& taskName) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    monitoredTask = taskName;
}

void ContentManagerTaskHelper::stopMonitorTask() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    monitoredTask.clear();
}

void ContentManagerTaskHelper::contentTaskStarted(const Poco::AutoPtr<Poco::TaskStartedNotification>& notification) {
    ContentManagerDelegate::contentTaskStarted(notification);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!isTarget(notification->task()->name())) {
            return;
        }
        m_running[notification->task()] = Outcome();
    }
    onTargetTaskStarted();
}

void ContentManagerTaskHelper::contentTaskFailed(const Poco::AutoPtr<Poco::TaskFailedNotification>& notification) {
    ContentManagerDelegate::contentTaskFailed(notification);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!isTarget(notification->task()->name())) {
        return;
    }
    Outcome& outcome = m_running[notification->task()];
    outcome.failed = true;
    outcome.message = failureText(notification->reason());
}

void ContentManagerTaskHelper::contentTaskFinished(
    const Poco::AutoPtr<Poco::TaskFinishedNotification>& notification) {
    ContentManagerDelegate::contentTaskFinished(notification);
    const Poco::Task* task = notification->task();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A run that started before it was followed has no entry: it did not
    // fail as far as the helper saw.
    Outcome outcome;
    auto running = m_running.find(task);
    if (running != m_running.end()) {
        outcome = running->second;
        m_running.erase(running);
    }
    if (!isTarget(task->name())) {
        return;
    }
    targetTaskFailed = outcome.failed;
    if (outcome.failed) {
        // After a failure the task still holds its untouched result; the
        // failure's result and text are what the follower must see.
        targetTaskResult = TASK_RESULT_FAILED;
        targetTaskMessage = outcome.message;
    } else {
        const auto* contentTask = dynamic_cast<const ContentTask*>(task);
        targetTaskResult = contentTask != nullptr ? contentTask->result : TASK_RESULT_SUCCESS;
        targetTaskMessage = contentTask != nullptr ? contentTask->resultMessage : std::string();
    }
    onTargetTaskFinished();
}

void ContentManagerTaskHelper::onTargetTaskStarted() {}
void ContentManagerTaskHelper::onTargetTaskFinished() {}

} // namespace YEX
