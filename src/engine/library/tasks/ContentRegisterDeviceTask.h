// "ContentRegisterDevice": registers a device id with the account's list of
// devices (ContentManager::registerDevice) on a task.
#pragma once

#include "library/tasks/ContentTask.h"

#include <string>

namespace YEX {

class ContentManager;

class ContentRegisterDeviceTask : public ContentTask {
public:
    ContentRegisterDeviceTask(ContentManager& manager, const std::string& machineName, const std::string& deviceId);

protected:
    ~ContentRegisterDeviceTask() override;
    void runTask() override;

private:
    ContentManager& _manager;
    std::string _machineName;
    std::string _deviceId;
};

} // namespace YEX
