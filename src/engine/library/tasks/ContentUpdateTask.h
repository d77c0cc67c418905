// "ContentUpdateTask": scans the content folders, signs in with the stored
// account, loads the account's cloud titles, synchronises user data,
// refreshes recommendations and subscriptions, and always ends in
// STATUS_READY.
#pragma once

#include "library/tasks/ContentTask.h"

namespace YEX {

class ContentManager;

class ContentUpdateTask : public ContentTask {
public:
    explicit ContentUpdateTask(ContentManager& manager);

protected:
    ~ContentUpdateTask() override;
    void runTask() override;

private:
    ContentManager& _manager;
};

} // namespace YEX
