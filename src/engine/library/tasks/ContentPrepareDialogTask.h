// "ContentPrepareDialog": loads a dialog that the service describes and
// parks it in the manager; the message is the key under which the user
// interface takes it (ContentManager::getDialogFields). Preparing the
// final step of a password reset with an account stored asks the service
// again to send the reset for that account and shows its answer above the
// fields.
#pragma once

#include "library/tasks/ContentTask.h"

#include <string>

namespace YEX {

class ContentManager;

class ContentPrepareDialogTask : public ContentTask {
public:
    ContentPrepareDialogTask(ContentManager& manager, const std::string& dialogId);

protected:
    ~ContentPrepareDialogTask() override;
    void runTask() override;

private:
    ContentManager& _manager;
    std::string _dialogId;
};

} // namespace YEX
