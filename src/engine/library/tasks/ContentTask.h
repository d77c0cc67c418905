// Base of every background task of the content manager. The inherited
// run() reports start, failure (an exception out of runTask) and end
// through the task manager's notifications, on the task's own thread.
#pragma once

#include <Poco/Task.h>

#include <string>

namespace YEX {

// How a task ended (ContentManager::ContentTaskResult). No task reports
// any other value.
enum ContentTaskResult {
    TASK_RESULT_SUCCESS = 0,
    TASK_RESULT_FAILED = 1,        // the message is the error text
    TASK_RESULT_CODE_REFUSED = 3,  // the message is the service's text
};

class ContentTask : public Poco::Task {
public:
    explicit ContentTask(const std::string& name);

    ContentTaskResult result = TASK_RESULT_SUCCESS;
    std::string resultMessage;

protected:
    ~ContentTask() override;
};

} // namespace YEX
