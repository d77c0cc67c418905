// "ContentRedeemCodeTask": redeems a code with the service (UnlockCode).
// An accepted code updates the library when the manager is ready; a
// refused one ends with TASK_RESULT_CODE_REFUSED. Either way the message
// is the service's text.
#pragma once

#include "library/tasks/ContentTask.h"

#include <string>

namespace YEX {

class ContentManager;

class ContentRedeemCodeTask : public ContentTask {
public:
    ContentRedeemCodeTask(ContentManager& manager, const std::string& code, const std::string& projectId);

protected:
    ~ContentRedeemCodeTask() override;
    void runTask() override;

private:
    ContentManager& _manager;
    std::string _code;
    std::string _projectId;
};

} // namespace YEX
