#include "library/ContentManager.h"
#include "library/WebCache.h"

#include "base/Encryptor.h"
#include "library/CloudLibraryLoad.h"
#include "library/UserData.h"
#include "library/lists/BaseContentItemList.h"
#include "library/BlogPostList.h"
#include "library/item/ContentItem.h"
#include "base/ConfinedPath.h"
#include "base/FileManager.h"
#include "base/SimpleXMLDoc.h"
#include "base/XMLDoc.h"
#include "library/tasks/ContentExecuteDialogTask.h"
#include "library/tasks/ContentInitTask.h"
#include "library/tasks/ContentPrepareDialogTask.h"
#include "library/tasks/ContentRedeemCodeTask.h"
#include "library/tasks/ContentSupportRequestTask.h"
#include "library/ContentSoftwareUpdateRequiredException.h"
#include "library/tasks/ContentAccountUpdateTask.h"
#include "library/tasks/ContentRegisterDeviceTask.h"
#include "library/tasks/ContentUpdateTask.h"
#include "library/database/DBTransaction.h"
#include "library/database/Preferences.h"
#include "library/lists/CategoryTreeBuilder.h"
#include "library/shop/ShopItems.h"
#include "library/shop/ShopList.h"
#include "library/ContentManagerRecommendationDelegate.h"
#include "net/ContentHelperSOAP.h"
#include "net/Download.h"
#include "net/DownloadManager.h"
#include "net/SOAPException.h"
#include "net/SOAPRequest.h"
#include "net/WebDataStorePoco.h"
#include "net/WebRequestPoco.h"

#include <Poco/Data/LOB.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/DigestEngine.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/HexBinaryEncoder.h>
#include <Poco/Net/NetException.h>
#include <Poco/Path.h>
#include <Poco/SHA1Engine.h>
#include <Poco/String.h>
#include <Poco/UTF8String.h>
#include <Poco/UUIDGenerator.h>

#include <algorithm>
#include <sstream>

using namespace Poco::Data::Keywords;

namespace YEX {

const std::string ContentManager::TASK_INIT = "ContentInitTask";
const std::string ContentManager::TASK_UPDATE = "ContentUpdateTask";
const std::string ContentManager::TASK_ACCOUNT_UPDATE = "ContentAccountUpdateTask";
const std::string ContentManager::TASK_REDEEM_CODE = "ContentRedeemCodeTask";
const std::string ContentManager::TASK_PREPARE_DIALOG = "ContentPrepareDialog";
const std::string ContentManager::TASK_EXECUTE_DIALOG = "ContentExecuteDialog";
const std::string ContentManager::TASK_REGISTER_DEVICE = "ContentRegisterDevice";
const std::string ContentManager::TASK_SUPPORT_REQUEST = "ContentSupportRequest";

// --- construction and destruction ------------------------------------------

ContentManager::ContentManager() : Poco::TaskManager() {
    _blogPosts = new BlogPostList();
    _cookieStore.reset(WebRequestPoco::createDataStore());
    _downloadManager = new DownloadManager();
    _categoryTree = CategoryTreeBuilder::initialTree();
    _recommendationDelegate = new ContentManagerRecommendationDelegate(*this);
}

ContentManager::~ContentManager() {
    // No task starts from now on (a running task may try to start the
    // update task). The tasks do not look at cancellation: this waits until
    // each has ended (joinAll waits until the whole default pool is idle).
    {
        Poco::FastMutex::ScopedLock guard(_guard);
        _closing = true;
    }
    cancelAll();
    joinAll();
    // The cache's worker reads items (covers inside packages), and the user
    // data's worker the items and the library: both end before those go; a
    // fetch or a synchronisation under way ends first.
    delete _webCache;
    _webCache = nullptr;
    delete _userData;
    _userData = nullptr;
    // Its threads are joined first; they call the manager.
    dropRecommendations();
    delete _recommendationDelegate;
    _recommendationDelegate = nullptr;

    // Deleted outside the item lock: an item deletes its download, which
    // joins the download's thread, and a handler of that download's events
    // may be reading the item map (an observer making a list) meanwhile.
    std::vector<ContentItem*> items;
    {
        Poco::RWLock::ScopedWriteLock lock(_itemLock);
        for (auto& entry : _items) {
            items.push_back(entry.second);
        }
        _items.clear();
        items.insert(items.end(), _retiredItems.begin(), _retiredItems.end());
        _retiredItems.clear();
    }
    for (ContentItem* item : items) {
        delete item;
    }
    _database.close();
    delete _preferences;
    _preferences = nullptr;
    delete _blogPosts;
    _blogPosts = nullptr;
    // Last: each download settles its files (what it fetched is resumed at
    // the next start).
    delete _downloadManager;
    _downloadManager = nullptr;
}

// --- status and notifications ---------------------------------------------

void ContentManager::activate() { startTask(new ContentInitTask(*this)); }

bool ContentManager::startTask(Poco::Task* task) {
    // The guard is held across the start, so the destructor cannot begin
    // joining the pool between the test and the start.
    Poco::FastMutex::ScopedLock guard(_guard);
    if (_closing) {
        task->release();
        return false;
    }
    start(task);
    return true;
}

void ContentManager::update() { startUpdateTask(); }

bool ContentManager::startUpdateTask() {
    {
        Poco::FastMutex::ScopedLock guard(_guard);
        Poco::FastMutex::ScopedLock lock(_statusLock);
        if (_closing || _status.load() != STATUS_READY) {
            return false;
        }
        _status.store(STATUS_UPDATING);
    }
    const Status updating = STATUS_UPDATING;
    statusChanged.notify(this, updating);
    try {
        if (!startTask(new ContentUpdateTask(*this))) {
            // Being destroyed: the update never runs; nobody is told.
            _status.store(STATUS_READY);
            return false;
        }
    } catch (...) {
        // No thread for the task (or any other failure to start it): the
        // update never runs, so it must not leave the library in
        // STATUS_UPDATING.
        setStatus(STATUS_READY);
        throw;
    }
    return true;
}

void ContentManager::enterStatus(Status status) {
    {
        Poco::FastMutex::ScopedLock lock(_statusLock);
        if (_status.load() == status) {
            return;
        }
        _status.store(status);
    }
    statusChanged.notify(this, status);
}

void ContentManager::setStatus(Status status) {
    bool deliver = false;
    {
        Poco::FastMutex::ScopedLock lock(_statusLock);
        if (_status.load() == status) {
            return;
        }
        _status.store(status);
        if (status == STATUS_READY) {
            deliver = _changePending.exchange(false);
        }
    }
    if (deliver) {
        notifyItemChange(nullptr, ContentItemChange::CHANGE_ALL, std::string());
    }
    statusChanged.notify(this, status);
}

void ContentManager::setCloudStatus(CloudStatus status) {
    if (_cloudStatus.exchange(status) != status) {
        cloudStatusChanged.notify(this, status);
    }
}

void ContentManager::notifyItemChange(ContentItem* item, ContentItemChange::ChangeType type,
                                      const std::string& text) const {
    {
        Poco::FastMutex::ScopedLock lock(_statusLock);
        const Status status = _status.load();
        if (status == STATUS_INITIALISING || status == STATUS_UPDATING) {
            _changePending.store(true);
            return;
        }
    }
    const ContentItemChange change(item, type, text);
    itemChanged.notify(this, change);
}

void ContentManager::requestUserAction(UserAction::ActionType type, const std::string& message,
                                       const std::string& details) const {
    const UserAction action(type, message, details);
    userActionRequired.notify(this, action);
}

// --- tasks of the account and service -------------------------------------

void ContentManager::login(const std::string& login, const std::string& password) {
    startTask(new ContentAccountUpdateTask(*this, login, password));
}

void ContentManager::sendSupportRequest(const std::string& email, const std::string& subject,
                                        const std::string& message, SupportReportCreator* report) {
    startTask(new ContentSupportRequestTask(*this, email, subject, message, report));
}

void ContentManager::redeemCode(const std::string& code, const std::string& projectId) {
    startTask(new ContentRedeemCodeTask(*this, code, projectId));
}

void ContentManager::prepareDialog(const std::string& dialogId) {
    startTask(new ContentPrepareDialogTask(*this, dialogId));
}

void ContentManager::executeDialog(const WebDialogFields& fields) {
    startTask(new ContentExecuteDialogTask(*this, fields));
}

WebDialogFields ContentManager::getDialogFields(const std::string& key) {
    Poco::FastMutex::ScopedLock guard(_guard);
    auto it = _parkedDialogs.find(key);
    if (it == _parkedDialogs.end()) {
        throw Poco::Exception("Unknown dialogId", key);
    }
    WebDialogFields fields = std::move(it->second);
    _parkedDialogs.erase(it);
    return fields;
}

std::string ContentManager::parkDialogFields(const WebDialogFields& fields) {
    Poco::FastMutex::ScopedLock guard(_guard);
    const std::string key = Poco::format("%s_%u", fields.dialogId, _nextDialogNumber++);
    _parkedDialogs[key] = fields;
    return key;
}

void ContentManager::registerDeviceAsync(const std::string& machineName, const std::string& deviceId) {
    startTask(new ContentRegisterDeviceTask(*this, machineName, deviceId));
}

// --- stores -----------------------------------------------------------------

Preferences* ContentManager::preferences() const {
    Poco::FastMutex::ScopedLock guard(_guard);
    if (_preferences == nullptr) {
        _preferences = new Preferences(const_cast<ContentManager*>(this));
    }
    return _preferences;
}

UserData* ContentManager::userData() const {
    Poco::FastMutex::ScopedLock guard(_guard);
    if (_userData == nullptr) {
        _userData = new UserData(const_cast<ContentManager*>(this));
    }
    return _userData;
}

WebCache* ContentManager::webCache() const {
    Poco::FastMutex::ScopedLock guard(_guard);
    if (_webCache == nullptr) {
        _webCache = new WebCache(this);
    }
    return _webCache;
}

// --- library database -------------------------------------------------------

void ContentManager::initDataBase() {
    _database.createOrUpgrade();
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        _categoryIds.clear();
    }
    loadItems();
}

void ContentManager::loadItems() {
    _database.readItemRows([this](Poco::Data::RecordSet& rows) {
        for (bool more = rows.moveFirst(); more; more = rows.moveNext()) {
            ContentItem* item = new ContentItem(this, rows);
            addItem(item, false);
            Poco::FastMutex::ScopedLock categories(_categoryLock);
            for (Poco::UInt32 id : item->getCategories()) {
                _categoryIds.insert(id);
            }
        }
    });
}

void ContentManager::getSyncTime(const std::string& type, int& version, Poco::Timestamp& time) const {
    _database.getSyncTime(type, version, time, getServerClockOffset(), _clock->now());
}

void ContentManager::updateSyncTime(const std::string& type, int version, const Poco::Timestamp& time) const {
    _database.updateSyncTime(type, version, time);
}

} // namespace YEX
