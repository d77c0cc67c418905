// The centre of the content engine: the library (content id -> item), its
// database session, the category tree, the stores made on first use, and
// the background tasks that start and refresh the library. Exactly one
// instance exists; it runs its tasks on Poco's default thread pool.
//
// The user interface learns everything through the five events below and
// through the task manager's notifications; both run synchronously on the
// thread that raises them.
//
// Locks, always taken in this order (never the other way round):
//   guard mutex   -> start of updates, first creation of each store,
//                    the pending action tokens, the parked service
//                    dialogs and their key counter, the remembered
//                    e-mail, the recommendations pointer (deleted
//                    outside it: their threads call the manager)
//   sync lock of the user data
//                 -> one synchronisation with the account at a time (the
//                    service is asked without any lock below it; the
//                    answer is stored in one transaction)
//   download lock of an item
//                 -> the item's link to its download; held by the item's
//                    download event handlers, which write the row, notify
//                    (observers may request items and read the map) and
//                    report to the service. Never held across a call that
//                    deletes a download: that joins the download's thread,
//                    which may be waiting for the lock. (A request takes
//                    the lock of the item it makes while holding the
//                    request lock; no other thread knows that item yet.)
//   request lock  -> turning a file or link into an item (the look-up and
//                    the insertion of one request belong together; the
//                    change notifications of that request are raised
//                    while it is held, and it is recursive)
//   build lock    -> rebuilding the category tree (never held together
//                    with the request lock)
//   session lock  -> every statement and every whole DBTransaction on the
//                    shared library connection (recursive; the lock of
//                    the LibraryDatabase, taken through its Access, Lock
//                    and DBTransaction)
//   item lock     -> the item map: read for look-ups and lists, write for
//                    insertion and clean-up
//   status lock, category lock, playback lock, an item's location lock,
//   sign-in lock
//                 -> leaf locks: the status and held-back change flag; the
//                    published category tree, the category ids and the
//                    disc path; the last played item; where an item's data
//                    lies; the version check, the clock offset and the
//                    time of the last authentication. Nothing else is
//                    taken and no event is raised while one is held.
//
// No network call is made while the session lock is held: the service is
// asked first and its answer stored in one transaction afterwards.
//
// The category tree is built apart and published whole: getCategories
// hands out copies, and a tree that a list was filled for stays alive
// until the manager goes.
#pragma once

#include "library/lists/ContentCategory.h"
#include "library/ContentSubscription.h"
#include "base/Clock.h"
#include "base/URI.h"
#include "library/LocalContentScanner.h"
#include "library/database/LibraryDatabase.h"
#include "library/item/ContentItemChange.h"
#include "library/tasks/ContentTask.h"
#include "library/UserAction.h"
#include "net/WebDialogFields.h"

#include <Poco/BasicEvent.h>
#include <Poco/Crypto/OpenSSLInitializer.h>
#include <Poco/Mutex.h>
#include <Poco/RWLock.h>
#include <Poco/TaskManager.h>
#include <Poco/Timestamp.h>
#include <Poco/Types.h>

#include <atomic>
#include <map>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace YEX {

class BaseContentItemList;
class BlogPostList;
class ContentHelperSOAP;
class ContentItem;
class ContentManagerRecommendationDelegate;
class Download;
class DownloadManager;
class Preferences;
class ShopInformation;
class ShopItems;
class ShopItemVendor;
class SupportReportCreator;
class UserData;
class WebCache;
class WebDataStore;
class WebDataStorePoco;
class WebDialogFields;

class ContentManager : public Poco::TaskManager {
public:
    enum Status {
        STATUS_NOT_ACTIVE = 1,
        STATUS_INITIALISING = 2,
        STATUS_UPDATING = 3,
        STATUS_READY = 4,
    };

    enum CloudStatus {
        CLOUD_UNAVAILABLE = 0,
        CLOUD_REJECTED = 1,
        CLOUD_OFFLINE = 2,
        CLOUD_AVAILABLE = 3,
    };

    enum LoginType {
        LOGIN_ACCOUNT_REQUIRED = 0,
        LOGIN_ANONYMOUS = 1,
        LOGIN_WHEN_STORED = 2,
    };

    enum Filter {
        FILTER_DEFAULT = 0, // visible items
        FILTER_LOCAL = 1,   // visible items that are not only in the cloud
        FILTER_ALL = 2,     // also the hidden ones
    };

    typedef YEX::ContentTaskResult ContentTaskResult;

    // Results of getItemList.
    enum ItemListResult {
        LIST_OK = 0,
        LIST_EMPTY_NO_CLOUD = 1,
        LIST_EMPTY_CLOUD = 2, // also at once while initialising
        LIST_NO_MATCH = 3,
        LIST_EMPTY_CATEGORY = 4,
        LIST_EMPTY_SHOP = 5,
    };

    static const std::string TASK_INIT;
    static const std::string TASK_UPDATE;
    static const std::string TASK_ACCOUNT_UPDATE;
    static const std::string TASK_REDEEM_CODE;
    static const std::string TASK_PREPARE_DIALOG;
    static const std::string TASK_EXECUTE_DIALOG;
    static const std::string TASK_REGISTER_DEVICE;
    static const std::string TASK_SUPPORT_REQUEST;

    ContentManager();
    ~ContentManager();

    ContentManager(const ContentManager&) = delete;
    ContentManager& operator=(const ContentManager&) = delete;

    // Events; the sender is the manager. Raised on the raising thread.
    mutable Poco::BasicEvent<const ContentItemChange> itemChanged;
    Poco::BasicEvent<const Status> statusChanged;
    Poco::BasicEvent<const CloudStatus> cloudStatusChanged;
    mutable Poco::BasicEvent<const UserAction> userActionRequired;
    Poco::BasicEvent<const bool> categoriesChanged;

    // --- state and notifications ---------------------------------------

    // Starts the initialisation task (whatever the status).
    void activate();
    // Only in STATUS_READY: STATUS_UPDATING and the update task. Otherwise
    // nothing happens and nothing is queued. When the task cannot be started
    // (no free thread in the pool) the status goes back to STATUS_READY and
    // the exception reaches the caller.
    void update();

    Status getStatus() const { return _status.load(); }
    CloudStatus getCloudStatus() const { return _cloudStatus.load(); }
    // Reaching STATUS_READY first delivers a held-back whole-library change.
    void setStatus(Status status);
    void setCloudStatus(CloudStatus status);

    // Raised at once in STATUS_NOT_ACTIVE and STATUS_READY; in
    // STATUS_INITIALISING and STATUS_UPDATING only remembered, and all such
    // changes become one whole-library change on reaching STATUS_READY.
    void notifyItemChange(ContentItem* item, ContentItemChange::ChangeType type, const std::string& text) const;
    void requestUserAction(UserAction::ActionType type, const std::string& message, const std::string& details) const;

    // --- tasks of the account and service ---------------------------------
    // "ContentAccountUpdateTask": with both texts given, signs them in and
    // stores them (setUserCredentials); then, when an account is stored,
    // starts an update task whatever the status.
    void login(const std::string& login, const std::string& password);
    // "ContentRegisterDevice": registerDevice on a task.
    void registerDeviceAsync(const std::string& machineName, const std::string& deviceId);
    // "ContentSupportRequest"; the task owns the report (may be null).
    void sendSupportRequest(const std::string& email, const std::string& subject, const std::string& message,
                            SupportReportCreator* report);
    // "ContentRedeemCodeTask".
    void redeemCode(const std::string& code, const std::string& projectId);
    // "ContentPrepareDialog": its message is the key for getDialogFields.
    void prepareDialog(const std::string& dialogId);
    // "ContentExecuteDialog", on a copy of the fields.
    void executeDialog(const WebDialogFields& fields);
    // Takes out the dialog parked under the key; a key never parked or
    // taken already throws Poco::Exception("Unknown dialogId", key).
    WebDialogFields getDialogFields(const std::string& key);
    // Parks a prepared dialog under a new key, the dialog id, "_" and a
    // number that is never handed out twice, so that a later dialog cannot
    // replace one not yet taken.
    std::string parkDialogFields(const WebDialogFields& fields);

    // --- stores, made on first use under the guard mutex ------------------
    Preferences* preferences() const;
    // Making it starts its synchronisation worker.
    UserData* userData() const;
    // The web image cache, created on first use (which starts its worker);
    // deleted with the manager.
    WebCache* webCache() const;

    // --- library database ----------------------------------------------------
    // The library's database: every statement goes through its Access (a
    // session copy that holds the lock), every transaction is a
    // DBTransaction on it.
    const LibraryDatabase& database() const { return _database; }
    // The session on "content.db" in the status folder, opened on first
    // call. A copy of it alone holds no lock: statements go through
    // LibraryDatabase::Access.
    Poco::Data::Session* getSession() const { return _database.session(); }
    // Creates or upgrades the schema and loads every item row.
    void initDataBase();
    // The stored time with the server's clock offset added (LibraryDatabase).
    void getSyncTime(const std::string& type, int& version, Poco::Timestamp& time) const;
    void updateSyncTime(const std::string& type, int version, const Poco::Timestamp& time) const;

    // --- the clock of the timing rules ----------------------------------------
    // The sign-in window, the user-data delays, the speed reports and the
    // refresh after user activity follow this clock (not owned; the system
    // clock unless a test sets another before the manager is used).
    void setClock(Clock* clock) { _clock = clock != nullptr ? clock : &Clock::system(); }
    Clock& clock() const { return *_clock; }

    // --- sign-in and service clients ----------------------------------------
    // A new client of the service (the caller deletes it), on the shared
    // cookie store. The first client of the run asks for the version
    // (CheckVersion) and measures the server's clock; a newer version
    // required raises ACTION_SOFTWARE_UPDATE_REQUIRED and throws, then and
    // at every later call. LOGIN_ACCOUNT_REQUIRED without a stored login:
    // ACTION_SIGNIN_REQUIRED and null. LOGIN_ACCOUNT_REQUIRED and
    // LOGIN_WHEN_STORED with a stored login sign in (authenticateUser).
    // Every exception of the service reaches the caller.
    ContentHelperSOAP* createContentHelper(LoginType type) const;
    // Whether the service has answered the version check of this run: a
    // client made from now on asks nothing before it is used.
    bool hasVersionVerdict() const;
    void checkCloudVersionStatus() const;
    // Signs the stored account in again when the session has not been used
    // for 240 s; a use within the window extends it. A refusal by the
    // service (or a stored password that no longer deciphers): cloud
    // status CLOUD_REJECTED and ACTION_AUTHENTICATION_FAILED; an
    // unreachable service: CLOUD_OFFLINE and ACTION_CLOUD_UPDATE_FAILED;
    // the exception goes on.
    void authenticateUser(ContentHelperSOAP* client) const;
    // Signs the login in (anonymous client) and stores it with the
    // enciphered password; another stored login is signed out first. An
    // empty login stores nothing. The password appears in no exception,
    // event or row but the enciphered one.
    void setUserCredentials(const std::string& login, const std::string& password);
    // The stored login, else the remembered e-mail.
    std::string getDisplayUserCredentials() const;
    // SHA-1 of the display login in lower-case hex; "" without one.
    std::string getUserID() const;
    void setRememberedEmail(const std::string& email);
    std::string getRememberedEmail() const;
    // The id of this machine: the first word of "compid" in the status
    // folder (made with a random UUID when missing; "" when the file is
    // 200 bytes or more).
    std::string getUniqueMachineId() const;
    // The stored login; "" in STATUS_NOT_ACTIVE and STATUS_INITIALISING and
    // when none is stored.
    std::string doGetUserCredentials() const;
    bool hasUserCredentials() const { return !doGetUserCredentials().empty(); }
    // Forgets the account: its device registration, shops, subscriptions,
    // sync times, user data and the rows of titles that are not stored
    // locally; the account's titles leave the library (their downloaded
    // packages are deleted: another account may sign in next), local
    // titles stay. Ends in STATUS_READY, also after a failure.
    void doLogout();
    // The account's titles since the last load, fetched page by page and
    // then stored in one transaction with the new sync time (a failure
    // stores nothing and the next load asks for the same range).
    void loadCloudContent(ContentHelperSOAP* client);
    // Activates every pending token once; a failing one is dropped.
    void activatePendingActionTokens(ContentHelperSOAP* client);
    // Queues a token (once) and, in STATUS_READY, starts an update.
    void activateActionToken(const std::string& token);
    std::vector<std::string> getPendingActionTokens() const;
    // In STATUS_READY, 12 hours after the last cloud load: starts an update.
    void reportUserActivity();
    // The service's list of devices that carry a device id (kept in the
    // preference "deviceId"); both need a stored login.
    void registerDevice(const std::string& machineName, const std::string& deviceId);
    // An empty id means the stored one.
    void unregisterDevice(const std::string& deviceId);
    std::string getDeviceCloudType() const { return "None"; }
    // Upper-case hex, a line break after every 72 digits.
    static std::string createDeviceId(const unsigned char* bytes, std::size_t length);
    // The service environments (name, endpoint): "Default" (the built-in
    // endpoint), "Sandbox", "Development".
    static std::vector<std::pair<std::string, std::string>> getAvailableEnvironments();
    // "" for the built-in endpoint; the name of the environment of the
    // service URL; else the URL's host.
    std::string getDisplayEnvironment() const;

    // --- folders, scanning, the item map -------------------------------------
    void setContentPath(const std::string& folder);
    void setStatusPath(const std::string& folder);
    void setResourcePath(const std::string& folder) { _resourcePath = folder; }
    const std::string& getContentPath() const { return _contentPath; }
    const std::string& getStatusPath() const { return _statusPath; }
    const std::string& getResourcePath() const { return _resourcePath; }
    void addExternalContentPath(const std::string& folder) { _externalPaths.push_back(folder); }
    void clearExternalContentPaths() { _externalPaths.clear(); }
    const std::vector<std::string>& getExternalContentPaths() const { return _externalPaths; }
    // The scan rules are the LocalContentScanner's.
    void removeScanFileExtension(const std::string& extension) { _scanner.removeScanFileExtension(extension); }
    bool isSupportedContentFile(const std::string& path) const { return _scanner.isSupportedContentFile(path); }
    // Every item with a running download goes back to the cloud and loses it.
    void closeContentPath();
    // The content folder, then each external folder.
    void scan();
    // One folder level: files of a scanned extension that are not in the
    // library yet are requested as items; those that cannot become one are
    // skipped (whatever the request throws), and so is a folder that cannot
    // be listed. In an external folder "zip" and "exe" files are skipped.
    void scanContentPath(const std::string& folder, bool external);
    // With store the item writes its row first. The manager owns the item;
    // an item of the same content id that it replaces lives on until the
    // manager goes (pointers to it may still be held).
    void addItem(ContentItem* item, bool store);
    // Runs a change of fields that item lists read (title, director, type,
    // dates) while no list is being built: under the session lock and the
    // item lock for writing, in the library's lock order. The change may run
    // statements but must not take the item lock.
    void changeListedFields(const std::function<void()>& change);
    // In STATUS_NOT_ACTIVE or STATUS_READY: drops every item whose storage check fails; a title
    // marked as on the disc that is not on the active disc (none, or
    // another) is checked as a local file that is gone: a title of the
    // account goes back to the cloud, any other is dropped. Dropped
    // items leave the map (and their rows the database) but are deleted
    // only with the manager, so that a pointer still held on another
    // thread (an item being played, say) does not dangle.
    void clean();
    ContentItem* findItem(const std::string& path) const;
    ContentItem* findItemByID(const std::string& contentId) const;
    ContentItem* findItemByProjectId(Poco::UInt64 projectId) const;
    // The item (in the library, or one that left it) that holds the
    // download; a download belongs to at most one item.
    ContentItem* findItemByDownload(const Download* download) const;
    std::string findResource(const std::string& fileName) const;
    // An item for a URL: an item of the library that matches (by content
    // id when one is given, else by URI) is returned as it is. Otherwise
    // "file" makes a local item (plain videos, executables, packages
    // identified from their contents; a package of a title of the account
    // makes that title local and yields null), "disc" the item of the disc
    // image of a mounted content disc, and other schemes a download item
    // (SS_DOWNLOADING; the download starts when the item's startDownload
    // is called). A download that an item holds already yields that item.
    // Temporary items are not added to the library (the manager still owns
    // them). Exceptions of identification and of the download manager
    // reach the caller; nothing is left behind then.
    ContentItem* requestItemForURL(const URI& uri, const std::string& contentId, const std::string& fileName,
                                   bool temporary, bool store);
    ContentItem* requestItemForFileName(const std::string& path, bool store);
    // The disc image of the mounted content disc whose "LDC/ldc.policy"
    // names the disc id; "" when no mounted medium is that disc. Throws
    // "Invalid image format" for another image type and "Invalid image
    // file name" for an image outside the disc.
    std::string findDiscImage(const std::string& discId);
    // Sets the disc path (empty when the disc went: its items are dropped)
    // and rebuilds the categories, which adds or removes the node "disc".
    void activateDiscCategory(const std::string& path);
    std::string getDiscPath() const;
    // Re-attaches the downloads left from the last run to their items (by
    // download id, else by file name), and makes items for those that have
    // none. A download that an item holds already is left alone.
    void syncDownloadManager();
    std::size_t itemCount() const;

    // --- playback bookkeeping --------------------------------------------------
    // Remembers the item and the time; when it is not complete, every other
    // running download is suspended so that it gets the bandwidth.
    void reportItemPlaybackStarted(ContentItem* item);
    // The last played item, at most once: null when there is none, it is
    // not a title of the account, its playback started less than 300 s
    // ago, the user asked not to be asked, or it is rated already.
    ContentItem* requestItemForFeedback();

    // --- categories, lists, recommendations ----------------------------------
    // Rebuilds the tree apart (CategoryTreeBuilder: disc node, shop
    // categories) and publishes it when it changed; raises categoriesChanged
    // with whether "categories" has children.
    void updateCategories();
    // The shop's stored categories that an item of the library belongs
    // to, appended to the parent.
    void addShopCategories(const ShopInformation& shop, ContentCategory& parent) const;
    // A copy of the tree, safe to walk while the manager rebuilds it.
    ContentCategory getCategories() const;
    int getItemList(const std::string& search, const std::string& categoryPath, int number,
                    BaseContentItemList& list) const;
    int getItemList(const std::string& search, int number, BaseContentItemList& list) const;
    void setFilter(Filter filter);
    Filter getFilter() const { return _filter.load(); }
    void setRecommendationsEnabled(bool enabled);
    bool getRecommendationsEnabled() const { return _recommendationsEnabled; }
    void updateRecommendations();
    // The recommendations when they are ready and their first category
    // holds titles; else null.
    ShopItems* getRecommendedItems() const;
    BlogPostList* getBlogPosts() { return _blogPosts; }
    // The account's stored subscriptions ordered by title; empty before the
    // library is open, when signed out and when the account has none.
    std::vector<ContentSubscription> getSubscriptions() const;
    // Replaces the stored subscriptions by those the service lists now, in
    // one transaction: a failure (the service's or the database's) rolls
    // back and keeps the stored ones.
    void updateSubscriptions(ContentHelperSOAP* client);
    void setShopItemVendor(ShopItemVendor* vendor) { _shopItemVendor = vendor; }

    // --- plain values --------------------------------------------------------
    int getPictureSize() const { return _pictureSize; }
    // Pixels of the covers asked of the service; set before activate (the
    // engine's tasks read it).
    void setPictureSize(int pixels) { _pictureSize = pixels; }
    void setServiceURL(const std::string& url);
    const std::string& getServiceURL() const { return _serviceURL; }
    // Microseconds: server time minus local time, measured at the version check.
    Poco::Int64 getServerClockOffset() const;
    void setServerClockOffset(Poco::Int64 offset);
    // The cookies of the signed-in session, shared by every client.
    WebDataStorePoco* getCookieStore() const { return _cookieStore.get(); }
    DownloadManager* getDownloadManager() const { return _downloadManager; }

private:
    friend class CloudLibraryLoad;
    friend class ContentAccountUpdateTask;
    friend class ContentInitTask;
    friend class ContentUpdateTask;

    // The step shared by update(), the triggered updates and the end of the
    // initialisation task: under the guard mutex, STATUS_READY becomes
    // STATUS_UPDATING; then the event and the task. False when the status
    // was not STATUS_READY.
    bool startUpdateTask();
    // Starts a task of the manager unless the manager is being destroyed
    // (then the task is dropped and false returned). Every task start goes
    // through here: Poco's pool holds its mutex while the destructor joins
    // it, so a task started from a running task at that moment would wait
    // for the pool for ever.
    bool startTask(Poco::Task* task);
    // Sets the status without the held-back change (the tasks on entering
    // STATUS_INITIALISING and STATUS_UPDATING); raises statusChanged when it
    // differs.
    void enterStatus(Status status);
    // Steps of the update task that need a service client. First action
    // tokens, cloud library and user data, whose network failures ask the
    // user; then cloud status, recommendations and subscriptions, whose
    // failures only end the task.
    void updateCloudLibrary(ContentHelperSOAP* client);
    void finishCloudUpdate(ContentHelperSOAP* client);
    void loadItems();
    // The steps of doLogout between the status changes.
    void signOut();
    void addCategoryIds(const std::vector<Poco::UInt32>& ids);
    // The stored login and enciphered password ("" when none).
    bool readStoredAccount(std::string& login, std::string& auth) const;
    // Keeps an item that left the map (or never entered it) until the
    // manager goes. Takes the item lock for writing.
    void retireItem(ContentItem* item);
    // Deletes the recommendations (joining their threads) and forgets them.
    void dropRecommendations();

    std::atomic<Status> _status{STATUS_NOT_ACTIVE};
    std::atomic<CloudStatus> _cloudStatus{CLOUD_UNAVAILABLE};
    mutable int _versionStatus = 0; // under the sign-in lock: 0 not asked, 1 current, 2 newer version required
    mutable std::string _versionMessage; // under the sign-in lock
    std::atomic<Filter> _filter{FILTER_DEFAULT};
    std::string _serviceURL;
    std::map<std::string, ContentItem*> _items; // owned
    DownloadManager* _downloadManager = nullptr; // owned; deleted last
    std::string _contentPath;
    std::string _statusPath;
    std::string _resourcePath;
    std::vector<std::string> _externalPaths;
    LocalContentScanner _scanner{*this};
    mutable Poco::RWLock _itemLock;
    LibraryDatabase _database; // closed in the destructor, after the items went
    Poco::Crypto::OpenSSLInitializer _cryptoInitializer;
    mutable Preferences* _preferences = nullptr;
    mutable WebCache* _webCache = nullptr;
    mutable UserData* _userData = nullptr;
    int _pictureSize = 128;
    std::shared_ptr<const ContentCategory> _categoryTree;    // under the category lock
    std::vector<std::shared_ptr<const ContentCategory>> _retiredTrees; // under the category lock
    std::set<Poco::UInt32> _categoryIds;                     // under the category lock
    std::string _rememberedEmail; // under the guard mutex
    std::map<std::string, WebDialogFields> _parkedDialogs; // under the guard mutex
    unsigned _nextDialogNumber = 0;                        // under the guard mutex; only grows
    std::vector<std::string> _pendingActionTokens;
    std::unique_ptr<WebDataStorePoco> _cookieStore;
    mutable Poco::Timestamp _lastAuthentication{0}; // under the sign-in lock
    mutable std::atomic<bool> _changePending{false};
    std::string _vendorType = "Web";
    mutable Poco::Int64 _serverClockOffset = 0; // under the sign-in lock
    ContentItem* _lastPlayedItem = nullptr; // under the playback lock
    Poco::Timestamp _lastPlaybackStart;     // under the playback lock
    std::string _discPath;                  // under the category lock
    Poco::Timestamp _lastCloudLoad; // under the sign-in lock
    Clock* _clock = &Clock::system(); // not owned
    bool _recommendationsEnabled = false;
    ShopItems* _recommendations = nullptr;     // owned; the pointer under the guard mutex
    ShopItemVendor* _shopItemVendor = nullptr; // not owned
    ContentManagerRecommendationDelegate* _recommendationDelegate = nullptr; // owned
    BlogPostList* _blogPosts = nullptr;        // owned
    // Items that left the map (replaced by a later item of the same content
    // id, or dropped by clean) and temporary items: pointers to them may
    // still be held, so they live on until the manager goes. Under the item
    // lock.
    std::vector<ContentItem*> _retiredItems;
    mutable Poco::FastMutex _guard;
    mutable Poco::Mutex _requestLock;
    mutable Poco::Mutex _categoryBuildLock;
    mutable Poco::FastMutex _statusLock;
    mutable Poco::FastMutex _categoryLock;
    mutable Poco::FastMutex _playbackLock;
    mutable Poco::FastMutex _signInLock;
    // Set under the guard mutex when destruction begins; no task starts after.
    bool _closing = false;
};

} // namespace YEX
