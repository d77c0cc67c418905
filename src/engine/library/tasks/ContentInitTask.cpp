/*
 * Takes the manager from nothing loaded to ready, one step after the other on the task's thread.
 * The task keeps no data of its own and works on the manager it was given, which must outlive it.
 * An exception from a step leaves runTask at once, so the steps after it, STATUS_READY and the
 * first update included, do not happen.
 */
#include "library/tasks/ContentInitTask.h"

#include "library/ContentManager.h"
#include "library/RevokedFiles.h"

#include <Poco/File.h>

namespace YEX {

ContentInitTask::ContentInitTask(ContentManager& manager)
    : ContentTask(ContentManager::TASK_INIT), _manager(manager) {}

ContentInitTask::~ContentInitTask() = default;

void ContentInitTask::runTask() {
    if (_manager.getStatus() != ContentManager::STATUS_INITIALISING) {
        _manager.enterStatus(ContentManager::STATUS_INITIALISING);
    }
    if (!_manager.getContentPath().empty()) {
        // createDirectories also makes missing parents and accepts a folder that is already there,
        // so later runs pass through.
        Poco::File(_manager.getContentPath()).createDirectories();
    }
    if (!_manager.getStatusPath().empty()) {
        Poco::File(_manager.getStatusPath()).createDirectories();
    }
    _manager.initDataBase();
    _manager.syncDownloadManager();
    // Before the first scan, which would take them for local titles.
    RevokedFiles::deleteListed(_manager);
    _manager.updateCategories();
    _manager.notifyItemChange(nullptr, ContentItemChange::CHANGE_ALL, std::string());
    _manager.setStatus(ContentManager::STATUS_READY);
    // With an account stored, the cloud status is put to offline before the update starts; without
    // one it stays as it is.
    if (!_manager.doGetUserCredentials().empty() && _manager.getCloudStatus() != ContentManager::CLOUD_OFFLINE) {
        _manager.setCloudStatus(ContentManager::CLOUD_OFFLINE);
    }
    _manager.startUpdateTask();
}

} // namespace YEX
