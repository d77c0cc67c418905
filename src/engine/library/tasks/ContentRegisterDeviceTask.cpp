/*
 * Carries the machine name and device id to a task thread as its own copies, so the caller's
 * strings may be gone by the time the manager registers the device.
 */
#include "library/tasks/ContentRegisterDeviceTask.h"

#include "library/ContentManager.h"

namespace YEX {

ContentRegisterDeviceTask::ContentRegisterDeviceTask(ContentManager& manager, const std::string& machineName,
                                                     const std::string& deviceId)
    : ContentTask(ContentManager::TASK_REGISTER_DEVICE), _manager(manager), _machineName(machineName),
      _deviceId(deviceId) {}

ContentRegisterDeviceTask::~ContentRegisterDeviceTask() = default;

void ContentRegisterDeviceTask::runTask() { _manager.registerDevice(_machineName, _deviceId); }

} // namespace YEX
