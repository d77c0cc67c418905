/*
 * Handles the account side of the content manager: it signs in to the cloud service, stores and
 * removes the account, loads the cloud library, and keeps device and machine ids. Service calls
 * start from createContentHelper, which checks the version verdict first and then signs in through
 * authenticateUser when an account is stored. Clients share one cookie store, so a session opened
 * by one serves the next until the sign-in window passes or signOut resets it. _signInLock guards
 * the version verdict, clock offset and sign-in and load times; _guard guards the remembered email
 * and the pending tokens. Both are held only for short reads and writes, not during service calls.
 */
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

namespace {

// The sign-in window: a session used less than this long ago is not
// signed in again.
const Poco::Timestamp::TimeDiff SIGN_IN_WINDOW = Poco::Timestamp::TimeDiff(240) * 1000000;

// The hosts of the other service environments.
const char* const SANDBOX_ENDPOINT = "https://sandbox.service.qera-player.example/MobileHelper.asmx";
const char* const DEVELOPMENT_ENDPOINT = "https://development.service.qera-player.example/MobileHelper.asmx";

} // namespace

// --- sign-in and service clients -------------------------------------------

ContentHelperSOAP* ContentManager::createContentHelper(LoginType type) const {
    checkCloudVersionStatus();
    const bool stored = hasUserCredentials();
    if (type == LOGIN_ACCOUNT_REQUIRED && !stored) {
        requestUserAction(UserAction::ACTION_SIGNIN_REQUIRED, std::string(), std::string());
        return nullptr;
    }
    std::unique_ptr<ContentHelperSOAP> client(new ContentHelperSOAP(_serviceURL));
    // The session cookies live in the manager, not in the client. This is what lets
    // authenticateUser skip the login for a fresh client.
    client->soap.dataStore = _cookieStore.get();
    bool askVersion = false;
    {
        // _versionStatus is 0 while not asked, 1 when accepted and 2 when refused. The lock is
        // dropped before the service call, so two early clients may both ask; each writes its own
        // complete answer.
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
                // Server minus local time, in microseconds: a server at 12:00:05 against a local
                // 12:00:00 gives 5000000. Adding the offset to local time gives server time.
                _serverClockOffset = serverTime - local;
            }
        }
        // Asked again because the verdict may just have become a refusal, and no client may be
        // handed out after one.
        checkCloudVersionStatus();
    }
    // Without a stored account, a type that merely allows a login goes on unsigned; only
    // LOGIN_ACCOUNT_REQUIRED stopped above.
    if (type != LOGIN_ANONYMOUS && stored) {
        authenticateUser(client.get());
    }
    return client.release();
}

// True for a refusal as well as for an acceptance; it tells only that the service has answered.
bool ContentManager::hasVersionVerdict() const {
    Poco::FastMutex::ScopedLock lock(_signInLock);
    return _versionStatus != 0;
}

// Returns quietly while the version is unasked or accepted. After a refusal each call asks for the
// update again and throws, so callers need no check of their own. The message is copied so that
// the lock is free before the user action is raised.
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

// Makes sure the shared session is signed in. The window slides with use: with 240 seconds, a
// login at second 100 and a use at 300 (200 elapsed) move the mark to 300, so a use at 530 (230
// elapsed) still needs no login.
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
        // Cleared before the attempt, so a failed login leaves no mark that would make the next
        // client believe a session exists. Only a successful login sets the time again.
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
        // A refused login and an unreadable password both arrive in the SOAPException handler
        // below and mark the account rejected. A network failure marks the cloud offline instead.
        // Both are rethrown, so the caller gets no client.
        client->Login(login, password);
    } catch (const SOAPException&) {
        // The cast is needed because clients are created from const methods, while setCloudStatus
        // changes the manager.
        const_cast<ContentManager*>(this)->setCloudStatus(CLOUD_REJECTED);
        requestUserAction(UserAction::ACTION_AUTHENTICATION_FAILED, std::string(), std::string());
        throw;
    } catch (const Poco::Net::NetException&) {
        const_cast<ContentManager*>(this)->setCloudStatus(CLOUD_OFFLINE);
        requestUserAction(UserAction::ACTION_CLOUD_UPDATE_FAILED, std::string(), std::string());
        throw;
    }
    Poco::FastMutex::ScopedLock lock(_signInLock);
    // The clock is read anew, since the login itself may have taken a while and the window should
    // start at its end.
    _lastAuthentication = _clock->now();
}

// Fills both arguments from the account row and returns false when there is no row or its login is
// empty. The password stays encrypted in auth; decrypting is left to the caller.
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
    // Anonymous, so that the account stored so far is not signed in first. The new login is tried
    // before anything local changes: when the service refuses it, the exception leaves the stored
    // account as it was.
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
    // The same login with a new password skips the sign-out and keeps the library; only its row is
    // replaced below.
    if (!stored.empty() && stored != login) {
        // Another account replaces the one stored.
        doLogout();
    }
    // An empty login stores nothing. If an account was stored, it differed from the empty login
    // and has been signed out above.
    if (login.empty()) {
        return;
    }
    std::string auth;
    // Only the encrypted form reaches the database; authenticateUser decrypts it for each login.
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

// Prefers the stored login and falls back to the remembered email, so a name can be shown while
// signed out. An empty result means neither is known.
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

// The SHA-1 of the displayed login as hex text, so the same login gives the same id on every
// machine. Because it uses the display name, a remembered email yields an id even without a stored
// account.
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

// Returns the id kept in the status folder, creating a random one on the first call. Later calls
// read the same file, so the id stays the same for as long as the file does.
std::string ContentManager::getUniqueMachineId() const {
    if (_statusPath.empty()) {
        // Without it the file would land in whatever the current folder is.
        throw Poco::IllegalStateException("The status folder is not set");
    }
    Poco::Path path(_statusPath);
    // Marks the last part as a folder. Otherwise setFileName would replace it: "/data/status"
    // would become "/data/compid" instead of "/data/status/compid".
    path.makeDirectory();
    path.setFileName("compid");
    const std::string file = path.toString();
    Poco::File compid(file);
    if (compid.exists()) {
        // A file this large is not taken for an id, as a UUID is 36 characters long. The caller
        // gets an empty string and the file is left alone.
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
    // Closed before the check because buffered text may reach the disk only now; a full disk would
    // otherwise go unnoticed and the id would differ on the next call.
    out.close();
    if (!out.good()) {
        throw Poco::WriteFileException("Cannot write the machine id", file);
    }
    return id;
}

std::string ContentManager::doGetUserCredentials() const {
    const Status status = getStatus();
    // In these states the database is not queried, and the account counts as absent.
    if (status == STATUS_NOT_ACTIVE || status == STATUS_INITIALISING) {
        return std::string();
    }
    std::string login;
    LibraryDatabase::Access session(_database);
    session << "SELECT login FROM Accounts WHERE type=:type", useRef(ACCOUNT_QUORVANE), into(login), now;
    return login;
}

// Runs the sign-out under STATUS_UPDATING, which keeps reportUserActivity from starting an update
// meanwhile. READY is set on both ways out, so an exception does not leave the manager stuck in
// the updating state.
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
        // Must come first: it needs the stored account to get a client, and that row is deleted
        // further down.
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
        // One transaction covers all the tables, so the account and its records go together. Rows
        // with SS_LOCAL storage survive and lose only their project id.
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
        // Belongs with the cookie reset above. If the old time stayed, a client made within the
        // window would skip its login and call the service without a session.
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
    // The shop lists are fetched again only when records arrived or the library is empty, which
    // spares the request when nothing changed.
    if (recordsCame || itemCount() == 0) {
        ShopList(*this, true).onlineUpdate(client, _vendorType);
        updateCategories();
    }
    Poco::FastMutex::ScopedLock lock(_signInLock);
    // Reached only when every step above succeeded. A failed load keeps the old time, so the next
    // user activity can start another try.
    _lastCloudLoad = _clock->now();
}

void ContentManager::addCategoryIds(const std::vector<Poco::UInt32>& ids) {
    Poco::FastMutex::ScopedLock lock(_categoryLock);
    _categoryIds.insert(ids.begin(), ids.end());
}

void ContentManager::activatePendingActionTokens(ContentHelperSOAP* client) {
    // Works on a copy, because the service calls are slow and setRememberedEmail takes _guard
    // itself; holding that non-recursive mutex here would deadlock.
    std::vector<std::string> tokens = getPendingActionTokens();
    for (const std::string& token : tokens) {
        try {
            std::map<std::string, std::string> values = client->ActivateActionToken(token);
            const std::string action = values["action"];
            // Sign-up and sign-in tokens matter only while nobody is signed in; otherwise they are
            // activated without further effect. Keys absent from the answer read as empty strings.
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

// The steps run in this order, and a failure in loading keeps the user data from being
// synchronised. Failing tokens do not stop it, as they are handled one by one.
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
        // A token already waiting is not queued twice and starts no second update.
        if (std::find(_pendingActionTokens.begin(), _pendingActionTokens.end(), token) !=
            _pendingActionTokens.end()) {
            return;
        }
        _pendingActionTokens.push_back(token);
    }
    // Started after _guard is released, since activating the tokens needs the same mutex.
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
    // 43200 seconds are twelve hours: after a load at 08:00, activity at 19:59 does nothing and
    // activity at 20:00 starts an update. Any status other than READY is left alone.
    if (getStatus() == STATUS_READY && _clock->now() - lastLoad >= Poco::Timestamp::TimeDiff(43200) * 1000000) {
        startUpdateTask();
    }
}

// Does nothing when the id is already the registered one. Otherwise the old id is withdrawn before
// the new one is added, so a replaced id does not stay registered beside it.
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
    // Written last, so a refused registration is not remembered as done and the next call tries
    // again.
    preferences()->write("deviceId", deviceId);
}

// An empty argument stands for the id in the preferences; if that is empty too, there is nothing
// to withdraw. The preference is cleared only after the service call has returned.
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

// Two upper-case hex digits per byte, leading zeros kept: the bytes 10 and 255 become "0AFF".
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

// A known address shows its environment's name, any other its host alone. An unset address gives
// an empty string.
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
        // Signs out while the old address is still set, so the device is withdrawn at the service
        // where it was registered. In the other states only the address changes.
        doLogout();
    }
    _serviceURL = url;
}

} // namespace YEX
