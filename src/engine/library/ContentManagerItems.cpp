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

} // namespace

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

} // namespace YEX
