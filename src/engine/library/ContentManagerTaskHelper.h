// Follows one named task of the content manager at a time: a dialog that
// starts a task names it with monitorTask, learns of its start and its end
// (onTargetTaskStarted, onTargetTaskFinished) and then reads whether it
// failed, its result and its message. Each run of the task keeps its own
// outcome until its end, so a second run of the same name that starts
// before the first has ended does not change what the first reports. The
// fields are written on the ending task's thread under the helper's lock,
// which onTargetTaskFinished runs inside; a window copies them there and
// hands the copy over to its own thread.
#pragma once

#include "library/ContentManagerDelegate.h"

#include <map>
#include <mutex>
#include <string>

namespace YEX {

class ContentManagerTaskHelper : public ContentManagerDelegate {
public:
    explicit ContentManagerTaskHelper(ContentManager& manager);
    ~ContentManagerTaskHelper() override;

    // Follows tasks of this name (also a second one of the same name) until
    // stopMonitorTask or another monitorTask.
    void monitorTask(const std::string& taskName);
    void stopMonitorTask();

    void contentTaskStarted(const Poco::AutoPtr<Poco::TaskStartedNotification>& notification) override;
    void contentTaskFinished(const Poco::AutoPtr<Poco::TaskFinishedNotification>& notification) override;
    void contentTaskFailed(const Poco::AutoPtr<Poco::TaskFailedNotification>& notification) override;

    virtual void onTargetTaskStarted();
    // Runs under the helper's lock, with the fields below holding the
    // outcome of the run that ended.
    virtual void onTargetTaskFinished();

protected:
    bool targetTaskFailed = false;
    std::string monitoredTask;
    ContentManager::ContentTaskResult targetTaskResult = TASK_RESULT_SUCCESS;
    std::string targetTaskMessage;

private:
    struct Outcome {
        bool failed = false;
        std::string message;
    };

    bool isTarget(const std::string& taskName) const { return !monitoredTask.empty() && taskName == monitoredTask; }

    std::recursive_mutex m_mutex;
    // The failures of the followed runs that have not ended yet.
    std::map<const Poco::Task*, Outcome> m_running;
};

} // namespace YEX
