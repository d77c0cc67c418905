// Follows one named task of the content manager at a time: a dialog that
// starts a task names it with monitorTask, learns of its start and its end
// (onTargetTaskStarted, onTargetTaskFinished) and then reads whether it
// failed, its result and its message. The fields are written on the
// task's thread; a window reads them after it has handed the end of the
// task over to its own thread.
#pragma once

#include "library/ContentManagerDelegate.h"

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

    void onContentTaskStarted(const std::string& taskName) override;
    void onContentTaskFailed(const std::string& taskName, ContentManager::ContentTaskResult result,
                             const std::string& message) override;
    void onContentTaskFinished(const std::string& taskName, ContentManager::ContentTaskResult result,
                               const std::string& message) override;

    virtual void onTargetTaskStarted();
    virtual void onTargetTaskFinished();

protected:
    bool targetTaskFailed = false;
    std::string monitoredTask;
    ContentManager::ContentTaskResult targetTaskResult = TASK_RESULT_SUCCESS;
    std::string targetTaskMessage;

private:
    bool isTarget(const std::string& taskName) const { return !monitoredTask.empty() && taskName == monitoredTask; }
};

} // namespace YEX
