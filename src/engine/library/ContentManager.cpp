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

namespace {

// True when the file lies in the disc folder: its path begins with the
// folder's (compared without regard to case), and the folder's name ends
// there, so that "/media/DISC10/a" is not on the disc "/media/DISC1".
bool isOnDisc(const std::string& file, const std::string& discPath) {
    if (discPath.empty() || file.size() <= discPath.size() ||
        Poco::UTF8::icompare(file.substr(0, discPath.size()), discPath) != 0) {
        return false;
    }
    return discPath.back() == '/' || file[discPath.size()] == '/';
}

// The sign-in window: a session used less than this long ago is not
// signed in again.
const Poco::Timestamp::TimeDiff SIGN_IN_WINDOW = Poco::Timestamp::TimeDiff(240) * 1000000;

// The hosts of the other service environments.
const char* const SANDBOX_ENDPOINT = "https://sandbox.service.qera-player.example/MobileHelper.asmx";
const char* const DEVELOPMENT_ENDPOINT = "https://development.service.qera-player.example/MobileHelper.asmx";

} // namespace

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

// --- sign-in and service clients -------------------------------------------

ContentHelperSOAP* ContentManager::createContentHelper(LoginType type) const {
    checkCloudVersionStatus();
    const bool stored = hasUserCredentials();
    if (type == LOGIN_ACCOUNT_REQUIRED && !stored) {
        requestUserAction(UserAction::ACTION_SIGNIN_REQUIRED, std::string(), std::string());
        return nullptr;
    }
    std::unique_ptr<ContentHelperSOAP> client(new ContentHelperSOAP(_serviceURL));
    client->soap.dataStore = _cookieStore.get();
    bool askVersion = false;
    {
        Poco::FastMutex::ScopedLock lock(_signInLock);
        askVersion = _versionStatus == 0;
    }
    if (askVersion) {
        // The first client of the run. When the check fails the status
        // stays "not asked" and the next client asks again.
        Poco::Timestamp serverTime;
        const std::string message = client->CheckVersion(serverTime);
        const Poco::Timestamp local = _clock->now();
        {
            Poco::FastMutex::ScopedLock lock(_signInLock);
            _versionMessage = message;
            if (!message.empty()) {
                _versionStatus = 2;
            } else {
                _versionStatus = 1;
                _serverClockOffset = serverTime - local;
            }
        }
        checkCloudVersionStatus();
    }
    if (type != LOGIN_ANONYMOUS && stored) {
        authenticateUser(client.get());
    }
    return client.release();
}

void ContentManager::checkCloudVersionStatus() const {
    std::string message;
    {
        Poco::FastMutex::ScopedLock lock(_signInLock);
        if (_versionStatus != 2) {
            return;
        }
        message = _versionMessage;
    }
    requestUserAction(UserAction::ACTION_SOFTWARE_UPDATE_REQUIRED, std::string(), message);
    throw ContentSoftwareUpdateRequiredException("Software update required");
}

void ContentManager::authenticateUser(ContentHelperSOAP* client) const {
    const Poco::Timestamp current = _clock->now();
    {
        Poco::FastMutex::ScopedLock lock(_signInLock);
        const Poco::Timestamp::TimeDiff elapsed = current - _lastAuthentication;
        if (elapsed < SIGN_IN_WINDOW) {
            // Used within the window (or the clock went back): the session
            // holds, and this use extends it.
            _lastAuthentication = current;
            return;
        }
        _lastAuthentication = Poco::Timestamp(0);
    }
    std::string login;
    std::string auth;
    if (!readStoredAccount(login, auth)) {
        return; // signed out meanwhile: nothing to sign in
    }
    try {
        std::string password;
        try {
            Encryptor::DecryptString(auth, &password);
        } catch (const Poco::Exception&) {
            // Stored under another key (the key went with its keyring or
            // key file): the stored credentials need renewal, as refused
            // ones do. The cipher's text says nothing of the password.
            throw SOAPException("The stored password cannot be read");
        }
        client->Login(login, password);
    } catch (const SOAPException&) {
        const_cast<ContentManager*>(this)->setCloudStatus(CLOUD_REJECTED);
        requestUserAction(UserAction::ACTION_AUTHENTICATION_FAILED, std::string(), std::string());
        throw;
    } catch (const Poco::Net::NetException&) {
        const_cast<ContentManager*>(this)->setCloudStatus(CLOUD_OFFLINE);
        requestUserAction(UserAction::ACTION_CLOUD_UPDATE_FAILED, std::string(), std::string());
        throw;
    }
    Poco::FastMutex::ScopedLock lock(_signInLock);
    _lastAuthentication = _clock->now();
}

bool ContentManager::readStoredAccount(std::string& login, std::string& auth) const {
    Poco::Data::BLOB blob;
    bool found = false;
    {
        LibraryDatabase::Access session(_database);
        Poco::Data::Statement select = (session << "SELECT login, auth FROM Accounts WHERE type=:type",
                                        useRef(ACCOUNT_QUORVANE), into(login), into(blob));
        found = select.execute() > 0;
    }
    auth.assign(reinterpret_cast<const char*>(blob.rawContent()), blob.size());
    return found && !login.empty();
}

void ContentManager::setUserCredentials(const std::string& login, const std::string& password) {
    std::unique_ptr<ContentHelperSOAP> client(createContentHelper(LOGIN_ANONYMOUS));
    client->Login(login, password);
    {
        Poco::FastMutex::ScopedLock lock(_signInLock);
        _lastAuthentication = _clock->now();
    }
    std::string stored;
    {
        LibraryDatabase::Access session(_database);
        session << "SELECT login FROM Accounts WHERE type=:type", useRef(ACCOUNT_QUORVANE), into(stored), now;
    }
    if (!stored.empty() && stored != login) {
        // Another account replaces the one stored.
        doLogout();
    }
    if (login.empty()) {
        return;
    }
    std::string auth;
    Encryptor::EncryptString(password, &auth);
    const Poco::Data::BLOB blob(reinterpret_cast<const unsigned char*>(auth.data()), auth.size());
    {
        LibraryDatabase::Access session(_database);
        session << "INSERT OR REPLACE INTO Accounts (type, login, auth) VALUES (?, ?, ?)", useRef(ACCOUNT_QUORVANE),
            useRef(login), useRef(blob), now;
    }
    _filter.store(FILTER_DEFAULT);
    requestUserAction(UserAction::ACTION_CREDENTIALS_CHANGED, std::string(), std::string());
}

std::string ContentManager::getDisplayUserCredentials() const {
    const std::string login = doGetUserCredentials();
    if (!login.empty()) {
        return login;
    }
    Poco::FastMutex::ScopedLock guard(_guard);
    return _rememberedEmail;
}

std::string ContentManager::getRememberedEmail() const {
    Poco::FastMutex::ScopedLock guard(_guard);
    return _rememberedEmail;
}

void ContentManager::setRememberedEmail(const std::string& email) {
    Poco::FastMutex::ScopedLock guard(_guard);
    _rememberedEmail = email;
}

std::string ContentManager::getUserID() const {
    const std::string login = getDisplayUserCredentials();
    if (login.empty()) {
        return std::string();
    }
    Poco::SHA1Engine sha1;
    sha1.update(login);
    return Poco::DigestEngine::digestToHex(sha1.digest());
}

Poco::Int64 ContentManager::getServerClockOffset() const {
    Poco::FastMutex::ScopedLock lock(_signInLock);
    return _serverClockOffset;
}

void ContentManager::setServerClockOffset(Poco::Int64 offset) {
    Poco::FastMutex::ScopedLock lock(_signInLock);
    _serverClockOffset = offset;
}

std::string ContentManager::getUniqueMachineId() const {
    if (_statusPath.empty()) {
        // Without it the file would land in whatever the current folder is.
        throw Poco::IllegalStateException("The status folder is not set");
    }
    Poco::Path path(_statusPath);
    path.makeDirectory();
    path.setFileName("compid");
    const std::string file = path.toString();
    Poco::File compid(file);
    if (compid.exists()) {
        if (compid.getSize() >= 200) {
            return std::string();
        }
        Poco::FileInputStream in(file);
        std::string id;
        in >> id;
        return id;
    }
    Poco::File(_statusPath).createDirectories();
    const std::string id = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    Poco::FileOutputStream out(file, std::ios::binary | std::ios::trunc);
    out << id;
    out.close();
    if (!out.good()) {
        throw Poco::WriteFileException("Cannot write the machine id", file);
    }
    return id;
}

std::string ContentManager::doGetUserCredentials() const {
    const Status status = getStatus();
    if (status == STATUS_NOT_ACTIVE || status == STATUS_INITIALISING) {
        return std::string();
    }
    std::string login;
    LibraryDatabase::Access session(_database);
    session << "SELECT login FROM Accounts WHERE type=:type", useRef(ACCOUNT_QUORVANE), into(login), now;
    return login;
}

void ContentManager::doLogout() {
    if (getStatus() != STATUS_UPDATING) {
        enterStatus(STATUS_UPDATING);
    }
    try {
        signOut();
    } catch (...) {
        setStatus(STATUS_READY);
        throw;
    }
    setStatus(STATUS_READY);
}

void ContentManager::signOut() {
    try {
        unregisterDevice(std::string());
    } catch (...) {
        // The service may be out of reach, or the account gone already:
        // the sign-out goes on without it.
    }
    // The account's titles leave the library first, outside the library's
    // lock: leaving cancels and deletes their downloads (which join their
    // threads) and deletes their packages, which are the account's.
    std::vector<ContentItem*> cloudItems;
    {
        Poco::RWLock::ScopedReadLock lock(_itemLock);
        for (const auto& entry : _items) {
            if (entry.second->isCloudAvailable() && entry.second->getStorageStatus() != ContentItem::SS_DISC) {
                cloudItems.push_back(entry.second);
            }
        }
    }
    for (ContentItem* item : cloudItems) {
        item->remove(false);
        item->invalidate(false);
    }
    {
        DBTransaction transaction(_database);
        LibraryDatabase::Access session(_database);
        session << "DELETE FROM Shops", now;
        session << "DELETE FROM ShopCategories", now;
        session << "DELETE FROM Subscriptions", now;
        session << "DELETE FROM Accounts WHERE type=:type", useRef(ACCOUNT_QUORVANE), now;
        session << "DELETE FROM Sync", now;
        session << "DELETE FROM Items WHERE StorageStatus<>:status", bind(static_cast<int>(ContentItem::SS_LOCAL)),
            now;
        // The chapters of every row that went (all of them when no row is
        // left).
        session << "DELETE FROM ItemChapters WHERE item NOT IN (SELECT id FROM Items)", now;
        session << "DELETE FROM UserData", now;
        session << "UPDATE Items SET ProjectId=0", now;
        transaction.commit();
    }
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        _categoryIds.clear();
    }
    notifyItemChange(nullptr, ContentItemChange::CHANGE_ALL, std::string());
    updateCategories();
    _cookieStore->reset();
    {
        Poco::FastMutex::ScopedLock lock(_signInLock);
        _lastAuthentication = Poco::Timestamp(0);
    }
    clean();
    dropRecommendations();
    setCloudStatus(CLOUD_UNAVAILABLE);
    requestUserAction(UserAction::ACTION_SIGNIN_REQUIRED, std::string(), std::string());
}

void ContentManager::loadCloudContent(ContentHelperSOAP* client) {
    CloudLibraryLoad load(*this);
    load.fetch(*client);
    const bool recordsCame = load.store();
    if (recordsCame || itemCount() == 0) {
        ShopList(*this, true).onlineUpdate(client, _vendorType);
        updateCategories();
    }
    Poco::FastMutex::ScopedLock lock(_signInLock);
    _lastCloudLoad = _clock->now();
}

void ContentManager::addCategoryIds(const std::vector<Poco::UInt32>& ids) {
    Poco::FastMutex::ScopedLock lock(_categoryLock);
    _categoryIds.insert(ids.begin(), ids.end());
}

void ContentManager::activatePendingActionTokens(ContentHelperSOAP* client) {
    std::vector<std::string> tokens = getPendingActionTokens();
    for (const std::string& token : tokens) {
        try {
            std::map<std::string, std::string> values = client->ActivateActionToken(token);
            const std::string action = values["action"];
            if (doGetUserCredentials().empty() && (action == "signup" || action == "signin")) {
                if (values["updateShops"] == "1") {
                    ShopList(*this, true).onlineUpdate(client, _vendorType);
                }
                setRememberedEmail(values["email"]);
                requestUserAction(action == "signin" ? UserAction::ACTION_SHOW_SIGNIN
                                                     : UserAction::ACTION_SHOW_REGISTRATION,
                                  std::string(), std::string());
            }
        } catch (const Poco::Exception&) {
            // A token that cannot be activated is dropped; the others go on.
        }
    }
    // The activated ones go; a token queued meanwhile waits for the next run.
    Poco::FastMutex::ScopedLock guard(_guard);
    for (const std::string& token : tokens) {
        _pendingActionTokens.erase(std::remove(_pendingActionTokens.begin(), _pendingActionTokens.end(), token),
                                   _pendingActionTokens.end());
    }
}

void ContentManager::updateCloudLibrary(ContentHelperSOAP* client) {
    activatePendingActionTokens(client);
    loadCloudContent(client);
    userData()->sync(client);
}

void ContentManager::finishCloudUpdate(ContentHelperSOAP* client) {
    if (getCloudStatus() != CLOUD_AVAILABLE) {
        setCloudStatus(CLOUD_AVAILABLE);
    }
    updateRecommendations();
    updateSubscriptions(client);
}

void ContentManager::activateActionToken(const std::string& token) {
    {
        Poco::FastMutex::ScopedLock guard(_guard);
        if (std::find(_pendingActionTokens.begin(), _pendingActionTokens.end(), token) !=
            _pendingActionTokens.end()) {
            return;
        }
        _pendingActionTokens.push_back(token);
    }
    startUpdateTask();
}

std::vector<std::string> ContentManager::getPendingActionTokens() const {
    Poco::FastMutex::ScopedLock guard(_guard);
    return _pendingActionTokens;
}

void ContentManager::reportUserActivity() {
    Poco::Timestamp lastLoad;
    {
        Poco::FastMutex::ScopedLock lock(_signInLock);
        lastLoad = _lastCloudLoad;
    }
    if (getStatus() == STATUS_READY && _clock->now() - lastLoad >= Poco::Timestamp::TimeDiff(43200) * 1000000) {
        startUpdateTask();
    }
}

void ContentManager::registerDevice(const std::string& machineName, const std::string& deviceId) {
    const std::string stored = preferences()->read("deviceId");
    if (deviceId == stored) {
        return;
    }
    std::unique_ptr<ContentHelperSOAP> client(createContentHelper(LOGIN_ACCOUNT_REQUIRED));
    if (!client) {
        return;
    }
    if (!stored.empty()) {
        client->RegisterDevice(std::string(), getDeviceCloudType(), stored, false);
    }
    client->RegisterDevice(machineName, getDeviceCloudType(), deviceId, true);
    preferences()->write("deviceId", deviceId);
}

void ContentManager::unregisterDevice(const std::string& deviceId) {
    const std::string id = deviceId.empty() ? preferences()->read("deviceId") : deviceId;
    if (id.empty()) {
        return;
    }
    std::unique_ptr<ContentHelperSOAP> client(createContentHelper(LOGIN_ACCOUNT_REQUIRED));
    if (!client) {
        return;
    }
    client->RegisterDevice(std::string(), getDeviceCloudType(), id, false);
    preferences()->write("deviceId", std::string());
}

std::string ContentManager::createDeviceId(const unsigned char* bytes, std::size_t length) {
    std::ostringstream text;
    Poco::HexBinaryEncoder encoder(text);
    encoder.rdbuf()->setUppercase(true);
    encoder.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    encoder.close();
    return text.str();
}

std::vector<std::pair<std::string, std::string>> ContentManager::getAvailableEnvironments() {
    return {{"Default", std::string()}, {"Sandbox", SANDBOX_ENDPOINT}, {"Development", DEVELOPMENT_ENDPOINT}};
}

std::string ContentManager::getDisplayEnvironment() const {
    if (_serviceURL.empty()) {
        return std::string();
    }
    for (const auto& environment : getAvailableEnvironments()) {
        if (environment.second == _serviceURL) {
            return environment.first;
        }
    }
    try {
        return Poco::URI(_serviceURL).getHost();
    } catch (const Poco::SyntaxException&) {
        return _serviceURL; // not a URL: shown as it is
    }
}

void ContentManager::setServiceURL(const std::string& url) {
    const Status status = getStatus();
    if (status == STATUS_UPDATING || status == STATUS_READY) {
        doLogout();
    }
    _serviceURL = url;
}

// --- folders, scanning, the item map ---------------------------------------

void ContentManager::setContentPath(const std::string& folder) {
    if (getStatus() != STATUS_NOT_ACTIVE) {
        clean();
    }
    _contentPath = folder;
    _downloadManager->setDownloadPath(folder);
    if (getStatus() != STATUS_NOT_ACTIVE) {
        syncDownloadManager();
    }
}

void ContentManager::setStatusPath(const std::string& folder) {
    _statusPath = folder;
    // Without a keyring the credential key lives in the status folder.
    Encryptor::setKeyFolder(folder);
    _database.setFolder(folder);
    _downloadManager->setStatusPath(folder);
}

void ContentManager::scan() { _scanner.scan(_contentPath, _externalPaths); }

void ContentManager::scanContentPath(const std::string& folder, bool external) {
    _scanner.scanFolder(folder, external);
}

void ContentManager::closeContentPath() {
    // Collected under the lock, changed after it: the writes need the
    // session lock, which comes before the item lock.
    std::vector<ContentItem*> downloading;
    {
        Poco::RWLock::ScopedReadLock lock(_itemLock);
        for (const auto& entry : _items) {
            if (entry.second->getDownload() != nullptr) {
                downloading.push_back(entry.second);
            }
        }
    }
    for (ContentItem* item : downloading) {
        item->setStorageStatus(ContentItem::SS_CLOUD);
        item->setDownload(nullptr);
    }
}

void ContentManager::addItem(ContentItem* item, bool store) {
    const std::string discPath = getDiscPath();
    {
        // The row, the entry and the place on the disc together: the
        // session lock comes before the item lock.
        LibraryDatabase::Lock session(_database);
        if (store) {
            item->DBinsert();
        }
        Poco::RWLock::ScopedWriteLock lock(_itemLock);
        ContentItem*& slot = _items[item->getContentId()];
        if (slot != nullptr && slot != item) {
            _retiredItems.push_back(slot);
        }
        slot = item;
        if (isOnDisc(item->localFileName(), discPath)) {
            item->setStorageStatus(ContentItem::SS_DISC);
        }
    }
    if (getStatus() != STATUS_INITIALISING) {
        notifyItemChange(item, ContentItemChange::CHANGE_ADDED, std::string());
    }
}

void ContentManager::changeListedFields(const std::function<void()>& change) {
    LibraryDatabase::Lock session(_database);
    Poco::RWLock::ScopedWriteLock lock(_itemLock);
    change();
}

void ContentManager::retireItem(ContentItem* item) {
    Poco::RWLock::ScopedWriteLock lock(_itemLock);
    _retiredItems.push_back(item);
}

void ContentManager::clean() {
    const Status status = getStatus();
    if (status == STATUS_INITIALISING || status == STATUS_UPDATING) {
        return;
    }
    const std::string discPath = getDiscPath();
    // The storage check deletes rows: the session lock comes first.
    LibraryDatabase::Lock session(_database);
    Poco::RWLock::ScopedWriteLock lock(_itemLock);
    for (auto it = _items.begin(); it != _items.end();) {
        ContentItem* item = it->second;
        if (item->getStorageStatus() == ContentItem::SS_DISC && !item->isInvalid() &&
            !isOnDisc(item->localFileName(), discPath)) {
            // A title of a disc that is not the active one (a row stored
            // while a disc was active, read at a start without it): its
            // file is out of reach, as a vanished local file is.
            if (item->isCloudAvailable()) {
                item->setStorageStatus(ContentItem::SS_CLOUD);
            } else {
                item->invalidate(false);
            }
        }
        if (!item->checkStorage()) {
            {
                Poco::FastMutex::ScopedLock playback(_playbackLock);
                if (_lastPlayedItem == item) {
                    _lastPlayedItem = nullptr;
                }
            }
            _retiredItems.push_back(item);
            it = _items.erase(it);
        } else {
            ++it;
        }
    }
}

ContentItem* ContentManager::findItem(const std::string& path) const {
    Poco::RWLock::ScopedReadLock lock(_itemLock);
    for (const auto& entry : _items) {
        if (Poco::UTF8::icompare(entry.second->localFileName(), path) == 0) {
            return entry.second;
        }
    }
    return nullptr;
}

ContentItem* ContentManager::findItemByID(const std::string& contentId) const {
    Poco::RWLock::ScopedReadLock lock(_itemLock);
    auto it = _items.find(contentId);
    return it != _items.end() ? it->second : nullptr;
}

ContentItem* ContentManager::findItemByProjectId(Poco::UInt64 projectId) const {
    if (projectId == 0) {
        return nullptr;
    }
    Poco::RWLock::ScopedReadLock lock(_itemLock);
    for (const auto& entry : _items) {
        if (entry.second->getProjectId() == projectId) {
            return entry.second;
        }
    }
    return nullptr;
}

ContentItem* ContentManager::findItemByDownload(const Download* download) const {
    if (download == nullptr) {
        return nullptr;
    }
    Poco::RWLock::ScopedReadLock lock(_itemLock);
    for (const auto& entry : _items) {
        if (entry.second->getDownload() == download) {
            return entry.second;
        }
    }
    for (ContentItem* item : _retiredItems) {
        if (item->getDownload() == download) {
            return item;
        }
    }
    return nullptr;
}

std::size_t ContentManager::itemCount() const {
    Poco::RWLock::ScopedReadLock lock(_itemLock);
    return _items.size();
}

std::string ContentManager::findResource(const std::string& fileName) const {
    if (_resourcePath.empty()) {
        return std::string();
    }
    Poco::Path path(_resourcePath);
    path.makeDirectory();
    path.setFileName(fileName);
    const std::string file = path.toString();
    return Poco::File(file).exists() ? file : std::string();
}

ContentItem* ContentManager::requestItemForURL(const URI& uri, const std::string& contentId,
                                               const std::string& fileName, bool temporary, bool store) {
    // One request at a time from the look-up to the insertion: two threads
    // asking for the same file (the scan and the user) get one item.
    Poco::Mutex::ScopedLock request(_requestLock);
    {
        Poco::RWLock::ScopedReadLock lock(_itemLock);
        for (const auto& entry : _items) {
            if (!contentId.empty() ? entry.second->getContentId() == contentId
                                   : static_cast<const Poco::URI&>(entry.second->getLocation()) == uri) {
                return entry.second;
            }
        }
    }

    // Owned here until the manager takes it: an item that fails on the way
    // (identification, its row) is deleted again.
    std::unique_ptr<ContentItem> item;
    const std::string& scheme = uri.getScheme();
    if (scheme == "file") {
        const std::string extension = Poco::toLower(Poco::Path(uri.getPath()).getExtension());
        if (!_scanner.isPackageExtension(extension)) {
            item.reset(new ContentItem(this, uri,
                                       extension == "exe" ? ContentItem::CT_EXECUTABLE : ContentItem::CT_VIDEO_FILE,
                                       true));
        } else {
            item.reset(new ContentItem(this, uri,
                                       extension == "vellvr" ? ContentItem::CT_VR : ContentItem::CT_UNKNOWN, true));
            ContentItem* existing = findItemByID(item->getContentId());
            if (existing != nullptr) {
                if (existing->getStorageStatus() == ContentItem::SS_CLOUD) {
                    // The account's title whose file this is: it becomes local.
                    existing->setLocalFileName(item->localFileName());
                    existing->setStorageStatus(ContentItem::SS_LOCAL);
                    existing->notifyChange(ContentItemChange::CHANGE_DATA, std::string());
                    return nullptr;
                }
                // A second copy of a title already stored or on the disc.
                item->generateContentId(true);
            }
        }
    } else if (scheme == "disc") {
        const std::string image = findDiscImage(uri.getHost());
        if (image.empty()) {
            return nullptr;
        }
        URI imageURI;
        imageURI.setScheme("file");
        imageURI.setRawPath(image);
        // Asking again for the same disc gives the item made the first time.
        // Its access is marked after the look-up: the row's write needs the
        // session lock, which comes before the item lock.
        ContentItem* found = nullptr;
        {
            Poco::RWLock::ScopedReadLock lock(_itemLock);
            for (const auto& entry : _items) {
                if (static_cast<const Poco::URI&>(entry.second->getLocation()) == imageURI) {
                    found = entry.second;
                    break;
                }
            }
        }
        if (found != nullptr) {
            found->markAccess();
            return found;
        }
        item.reset(new ContentItem(this, imageURI, ContentItem::CT_DVD, true));
    } else {
        // The download manager takes only http ("Unsupported URL scheme").
        const std::vector<Download*> listed = _downloadManager->downloads();
        const std::set<const Download*> before(listed.begin(), listed.end());
        Download* download = _downloadManager->requestDownload(uri.toString(), contentId, fileName, temporary);
        if (before.count(download) != 0) {
            // An existing download (same id or URL): two items on one
            // download would both delete it.
            ContentItem* owner = findItemByDownload(download);
            if (owner != nullptr) {
                owner->markAccess();
                return owner;
            }
        }
        try {
            item.reset(new ContentItem(this, *download));
        } catch (...) {
            // A download made for this request goes again with its item.
            if (before.count(download) == 0) {
                _downloadManager->remove(download);
            }
            throw;
        }
    }

    ContentItem* result = item.get();
    if (!temporary) {
        if (store) {
            result->DBinsert();
        }
        addItem(item.release(), false);
    } else {
        retireItem(item.release());
    }
    result->markAccess();
    return result;
}

ContentItem* ContentManager::requestItemForFileName(const std::string& path, bool store) {
    URI uri;
    uri.setScheme("file");
    uri.setRawPath(path);
    return requestItemForURL(uri, std::string(), std::string(), false, store);
}

std::string ContentManager::findDiscImage(const std::string& discId) {
    std::vector<std::string> roots;
    getOpticalDriveRoots(roots);
    for (const std::string& root : roots) {
        Poco::Path policyPath(root);
        policyPath.makeDirectory();
        policyPath.pushDirectory("LDC");
        policyPath.setFileName("ldc.policy");
        const std::string policyFile = policyPath.toString();
        if (!Poco::File(policyFile).exists()) {
            continue;
        }
        Poco::XML::AutoPtr<Poco::XML::Document> policy = SimpleXMLDoc::createDocumentFromFile(policyFile);
        const Poco::XML::Node* disc = policy->firstChild();
        if (Poco::UTF8::icompare(getChildNodeValue(disc, "discid", std::string()), discId) != 0) {
            continue;
        }
        if (getChildNodeValue(disc, "imagetype", std::string()) != "VELLDVD") {
            throw Poco::Exception("Invalid image format");
        }
        std::string name = getChildNodeValue(disc, "imagefilename", std::string());
        if (!name.empty() && name[0] == '\\') {
            name.erase(0, 1);
        }
        // The name comes from the disc: it must not lead off it.
        const std::string image = ConfinedPath::resolve(root, name, true);
        if (image.empty()) {
            throw Poco::Exception("Invalid image file name", name);
        }
        return image;
    }
    return std::string();
}

void ContentManager::activateDiscCategory(const std::string& path) {
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        _discPath = path;
    }
    if (path.empty()) {
        {
            Poco::RWLock::ScopedReadLock lock(_itemLock);
            for (const auto& entry : _items) {
                if (entry.second->getStorageStatus() == ContentItem::SS_DISC) {
                    entry.second->invalidate(false);
                }
            }
        }
        clean();
        notifyItemChange(nullptr, ContentItemChange::CHANGE_REMOVED, std::string());
    }
    updateCategories();
}

std::string ContentManager::getDiscPath() const {
    Poco::FastMutex::ScopedLock lock(_categoryLock);
    return _discPath;
}

void ContentManager::syncDownloadManager() {
    _downloadManager->resumeIncompleteDownloads();
    for (Download* download : _downloadManager->downloads()) {
        if (download->temporary()) {
            continue;
        }
        if (findItemByDownload(download) != nullptr) {
            continue; // attached already (a restored row, or a second sync)
        }
        const std::string id = download->id();
        ContentItem* item = !id.empty() ? findItemByID(DownloadManager::getBaseContentId(id))
                                        : findItem(download->baseName());
        if (item == nullptr) {
            // The row first: an item that fails on the way is deleted again
            // (which lets its download go; its files stay for the next run).
            std::unique_ptr<ContentItem> created(new ContentItem(this, *download));
            created->DBinsert();
            addItem(created.release(), false);
        } else if (item->getDownload() == nullptr) {
            item->setDownload(download);
        }
    }
}

// --- playback bookkeeping ----------------------------------------------------

void ContentManager::reportItemPlaybackStarted(ContentItem* item) {
    {
        Poco::FastMutex::ScopedLock lock(_playbackLock);
        _lastPlayedItem = item;
        _lastPlaybackStart = _clock->now();
    }
    if (item == nullptr || item->isComplete()) {
        return;
    }
    // The title being played gets the bandwidth. The downloads are collected
    // under the item lock and suspended after it: suspending raises the
    // item's change event on this thread, and an observer that lists the
    // library then needs the item lock for writing.
    std::vector<Download*> running;
    {
        Poco::RWLock::ScopedReadLock lock(_itemLock);
        for (const auto& entry : _items) {
            Download* download = entry.second->getDownload();
            if (entry.second != item && download != nullptr && download->status() == Download::STATUS_DOWNLOADING) {
                running.push_back(download);
            }
        }
    }
    for (Download* download : running) {
        download->suspend(true);
    }
}

ContentItem* ContentManager::requestItemForFeedback() {
    ContentItem* item = nullptr;
    Poco::Timestamp start;
    {
        Poco::FastMutex::ScopedLock lock(_playbackLock);
        item = _lastPlayedItem;
        start = _lastPlaybackStart;
        _lastPlayedItem = nullptr;
    }
    if (item == nullptr || !item->isCloudAvailable()) {
        return nullptr;
    }
    if (_clock->now() - start < Poco::Timestamp::TimeDiff(300) * 1000000) {
        return nullptr;
    }
    if (item->readUserDataBool("ignore_feedback") || item->getUserRating() > 0) {
        return nullptr;
    }
    return item;
}

// --- categories, lists, recommendations ------------------------------------

ContentCategory ContentManager::getCategories() const {
    std::shared_ptr<const ContentCategory> tree;
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        tree = _categoryTree;
    }
    return *tree;
}

void ContentManager::addShopCategories(const ShopInformation& shop, ContentCategory& parent) const {
    std::set<Poco::UInt32> categoryIds;
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        categoryIds = _categoryIds;
    }
    CategoryTreeBuilder::addShopCategories(_database, shop, parent, categoryIds);
}

void ContentManager::updateCategories() {
    Poco::Mutex::ScopedLock build(_categoryBuildLock);
    std::shared_ptr<const ContentCategory> published;
    std::string discPath;
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        published = _categoryTree;
        discPath = _discPath;
    }
    CategoryTreeBuilder builder(*published);
    builder.placeDiscNode(!discPath.empty());
    std::set<Poco::UInt32> categoryIds;
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        categoryIds = _categoryIds;
    }
    const bool hasChildren = builder.buildCategoriesNode(_database, categoryIds);
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        if (builder.differsFrom(*_categoryTree)) {
            // A list filled for the old tree may still point into it.
            _retiredTrees.push_back(_categoryTree);
            _categoryTree = builder.tree();
        }
    }
    categoriesChanged.notify(this, hasChildren);
}

int ContentManager::getItemList(const std::string& search, int number, BaseContentItemList& list) const {
    return getItemList(search, std::string(), number, list);
}

int ContentManager::getItemList(const std::string& search, const std::string& categoryPath, int number,
                                BaseContentItemList& list) const {
    (void)number;
    if (getStatus() == STATUS_INITIALISING) {
        return LIST_EMPTY_CLOUD;
    }
    std::shared_ptr<const ContentCategory> tree;
    {
        Poco::FastMutex::ScopedLock lock(_categoryLock);
        tree = _categoryTree;
    }
    const ContentCategory* node = categoryPath.empty() ? nullptr : tree->findByPath(categoryPath);
    list.prepare(itemCount(), node);
    const_cast<ContentManager*>(this)->clean();

    int emptyAnswer = LIST_EMPTY_CATEGORY;
    if (node != nullptr) {
        if (node->type == ContentCategory::CATEGORY_SHOP || node->type == ContentCategory::CATEGORY_SHOP_CATEGORY) {
            emptyAnswer = LIST_EMPTY_SHOP;
        } else if (node->type == ContentCategory::CATEGORY_CATEGORIES) {
            return LIST_EMPTY_SHOP;
        }
    }
    const std::string needle = search.empty() ? std::string() : Poco::UTF8::toLower(search);
    const Filter filter = _filter.load();
    bool libraryEmpty = true;
    {
        Poco::RWLock::ScopedReadLock lock(_itemLock);
        libraryEmpty = _items.empty();
        for (const auto& entry : _items) {
            ContentItem* item = entry.second;
            if (node != nullptr) {
                if (node->type == ContentCategory::CATEGORY_SHOP_CATEGORY &&
                    !item->isInCategory(static_cast<Poco::UInt32>(node->cloudId))) {
                    continue;
                }
                if (node->type == ContentCategory::CATEGORY_DISC && item->getStorageStatus() != ContentItem::SS_DISC) {
                    continue;
                }
                if (node->type == ContentCategory::CATEGORY_SHOP && item->getShopId() != node->cloudId) {
                    continue;
                }
            }
            if (filter == FILTER_LOCAL && item->getStorageStatus() == ContentItem::SS_CLOUD) {
                continue;
            }
            if (filter != FILTER_ALL && item->getVisibility() != ContentItem::VISIBLE) {
                continue;
            }
            if (!needle.empty() && Poco::UTF8::toLower(item->getTitle()).find(needle) == std::string::npos &&
                Poco::toLower(item->getDirector()).find(needle) == std::string::npos) {
                continue;
            }
            list.addItem(item);
        }
        list.finish();
    }
    if (!list.empty()) {
        return LIST_OK;
    }
    if (!libraryEmpty) {
        return search.empty() ? emptyAnswer : LIST_NO_MATCH;
    }
    return getCloudStatus() == CLOUD_AVAILABLE ? LIST_EMPTY_CLOUD : LIST_EMPTY_NO_CLOUD;
}

void ContentManager::setFilter(Filter filter) {
    if (_filter.exchange(filter) != filter) {
        notifyItemChange(nullptr, ContentItemChange::CHANGE_ALL, std::string());
    }
}

void ContentManager::setRecommendationsEnabled(bool enabled) {
    if (enabled != _recommendationsEnabled) {
        _recommendationsEnabled = enabled;
        startUpdateTask();
    }
}

ShopItems* ContentManager::getRecommendedItems() const {
    ShopItems* recommendations;
    {
        Poco::FastMutex::ScopedLock guard(_guard);
        recommendations = _recommendations;
    }
    if (recommendations == nullptr || recommendations->status() != ShopItems::STATUS_READY ||
        recommendations->categories().empty() || recommendations->categories().front()->items.empty()) {
        return nullptr;
    }
    return recommendations;
}

void ContentManager::dropRecommendations() {
    ShopItems* recommendations;
    {
        Poco::FastMutex::ScopedLock guard(_guard);
        recommendations = _recommendations;
        _recommendations = nullptr;
    }
    // Joins its threads, which may call the manager: outside the guard.
    delete recommendations;
}

std::vector<ContentSubscription> ContentManager::getSubscriptions() const {
    std::vector<ContentSubscription> subscriptions;
    const Status status = getStatus();
    if (status == STATUS_NOT_ACTIVE || status == STATUS_INITIALISING) {
        return subscriptions;
    }
    LibraryDatabase::Access session(_database);
    session << "SELECT id, Title, Description, NextBillingDate, ChargeForNextBillingDate, Currency, NextRenewalDue, "
               "CancelationDate, Status, Active FROM Subscriptions ORDER BY Title",
        into(subscriptions), now;
    return subscriptions;
}

void ContentManager::updateSubscriptions(ContentHelperSOAP* client) {
    // The service is asked before the transaction begins: the transaction
    // holds the session lock, and every other user of the library would
    // wait for the answer.
    std::vector<ContentSubscription> subscriptions;
    {
        std::unique_ptr<SOAPRequest> request(client->GetSubscriptions());
        for (XMLEnum records = request->getResultEnum(); !records.done(); records.next()) {
            subscriptions.emplace_back(records);
        }
    }
    DBTransaction transaction(_database);
    LibraryDatabase::Access session(_database);
    session << "DELETE FROM Subscriptions", now;
    if (!subscriptions.empty()) {
        session << "INSERT INTO Subscriptions VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", useRef(subscriptions), now;
    }
    transaction.commit();
}

void ContentManager::updateRecommendations() {
    const Status status = getStatus();
    if (status == STATUS_NOT_ACTIVE || status == STATUS_INITIALISING) {
        return;
    }
    if (!_recommendationsEnabled || _shopItemVendor == nullptr) {
        dropRecommendations();
        notifyItemChange(nullptr, ContentItemChange::CHANGE_ALL, std::string());
    } else {
        bool make = false;
        {
            Poco::FastMutex::ScopedLock guard(_guard);
            make = _recommendations == nullptr;
        }
        if (make && !ShopList(*this, true).shops().empty()) {
            // Fetched once per run, on its own thread; four titles at most.
            auto* recommendations = new ShopItems(*_shopItemVendor, *this, 0, 0, std::string());
            recommendations->setRange(0, 4);
            recommendations->setDelegate(_recommendationDelegate);
            {
                Poco::FastMutex::ScopedLock guard(_guard);
                _recommendations = recommendations;
            }
            recommendations->update();
        }
    }
    if (_recommendationsEnabled) {
        try {
            _blogPosts->update(*this);
        } catch (const Poco::Net::NetException&) {
            // The news keep what they had.
        }
    } else {
        _blogPosts->clear();
    }
}

} // namespace YEX
