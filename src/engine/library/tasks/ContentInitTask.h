// "ContentInitTask": creates the folders, opens (creates or upgrades) the
// library database and loads its items, re-attaches the downloads of the
// last run, builds the categories, announces the whole library, reaches
// STATUS_READY and starts the first update.
#pragma once

#include "library/tasks/ContentTask.h"

namespace YEX {

class ContentManager;

class ContentInitTask : public ContentTask {
public:
    explicit ContentInitTask(ContentManager& manager);

protected:
    ~ContentInitTask() override;
    void runTask() override;

private:
    ContentManager& _manager;
};

} // namespace YEX
