#include "library/item/ContentItem.h"

#include "library/item/ContentItemDownloadLink.h"
#include "library/item/ContentTypeUnsupportedException.h"
#include "base/EpochSeconds.h"
#include "base/FileReadStream.h"
#include "base/LittleEndian.h"
#include "base/StringUtils.h"
#include "base/XMLDoc.h"
#include "library/ContentManager.h"
#include "library/UserData.h"
#include "library/item/Bookmark.h"
#include "library/item/BookmarkList.h"
#include "library/item/SummaryFilter.h"
#include "library/item/UserDataText.h"
#include "library/package/PackageIdentifier.h"
#include "library/package/PackagePath.h"
#include "base/ZipArchive.h"
#include "net/ContentHelperSOAP.h"
#include "net/DownloadManager.h"
#include "net/DownloadStream.h"
#include "net/NetworkSettings.h"
#include "net/ShareInformation.h"

#include <Poco/AbstractDelegate.h>
#include <Poco/Data/LOB.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Session.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/Mutex.h>
#include <Poco/Net/DNS.h>
#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>
#include <Poco/Path.h>
#include <Poco/URI.h>
#include <Poco/UUIDGenerator.h>

#include <algorithm>
#include <iomanip>
#include <locale>
#include <iterator>
#include <memory>
#include <sstream>

using namespace Poco::Data::Keywords;

namespace YEX {

// --- the download of the item -----------------------------------------------

std::string ContentItem::downloadFileExtension(ContentType type) {
    switch (type) {
    case CT_MOVIE:
        return "vellmobile";
    case CT_AUDIO_COLLECTION:
        return "vellaudio";
    case CT_PACKAGE:
        return "vellpackage";
    case CT_DVD:
        return "velldvd";
    case CT_SOFTWARE:
        return "zip";
    case CT_EPUB:
        return "epub";
    case CT_VR:
        return "vellvr";
    default:
        return std::string();
    }
}

void ContentItem::subscribe(Download* download) {
    download->statusChanged +=
        LinkDelegate<const Download::Status>(_link, &ContentItem::onDownloadStatusChanged);
    download->progressChanged += LinkDelegate<const int>(_link, &ContentItem::onDownloadProgressChanged);
}

void ContentItem::unsubscribe(Download* download) {
    // Called without the item's lock, once the link no longer names the
    // download: the event's own lock is taken here, and a handler holding
    // the item's lock may take it too.
    download->statusChanged -=
        LinkDelegate<const Download::Status>(_link, &ContentItem::onDownloadStatusChanged);
    download->progressChanged -= LinkDelegate<const int>(_link, &ContentItem::onDownloadProgressChanged);
}

void ContentItem::releaseDownload() {
    Download* download = nullptr;
    {
        // Later handlers see no download; running ones are cancelled and
        // waited for.
        Poco::Mutex::ScopedLock lock(_link->mutex);
        download = _download.exchange(nullptr);
        _link->download = nullptr;
        _link->settle();
    }
    if (download != nullptr) {
        unsubscribe(download);
    }
}

void ContentItem::setDownload(Download* download) {
    Download* previous = nullptr;
    {
        Poco::Mutex::ScopedLock lock(_link->mutex);
        if (download == _download.load()) {
            return;
        }
        previous = _download.exchange(nullptr);
        _link->download = nullptr;
        if (previous != nullptr) {
            _link->settle();
        }
    }
    if (previous != nullptr) {
        unsubscribe(previous);
        // Deleting the download joins its thread, so the item's lock is not
        // held here, except by a handler on the download's own thread,
        // where the manager defers the deletion.
        if (_manager != nullptr) {
            _manager->getDownloadManager()->remove(previous);
        }
    }
    if (download == nullptr) {
        return;
    }
    {
        Poco::Mutex::ScopedLock lock(_link->mutex);
        _download = download;
        _link->download = download;
    }
    subscribe(download);
    setStorageStatus(download->status() == Download::STATUS_COMPLETED ? SS_LOCAL : SS_DOWNLOADING);
}

void ContentItem::startDownload() {
    if (_storageStatus == SS_LOCAL) {
        return;
    }
    Download* download = _download;
    if (download != nullptr && download->status() == Download::STATUS_DOWNLOADING) {
        return;
    }
    if (download == nullptr && !isCloudAvailable()) {
        return;
    }
    if (isCloudAvailable()) {
        // A fresh download URL for the title; its file type names the package.
        std::unique_ptr<ContentHelperSOAP> client(
            _manager->createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED));
        if (!client) {
            return; // no account: the manager has asked for sign-in
        }
        int screenSize = 0;
        {
            NetworkSettings& settings = NetworkSettings::defaultSettings();
            Poco::FastMutex::ScopedLock lock(settings.mutex);
            screenSize = static_cast<int>(settings.screenSize * 10);
        }
        std::string fileType;
        const std::string url =
            client->GetDownloadURL(_projectId, contentTypeToLocalUploadType(_contentType), screenSize, _serverXML,
                                   ContentHelperSOAP::LicenseTypePlay, fileType);
        const ContentType type = localUploadTypeToContentType(fileType);
        if (type != _contentType) {
            _contentType = type;
        }
        if (download != nullptr) {
            download->setURL(URI(url));
        } else {
            const std::string fileName = buildFileNameFromStr(_title) + "." + downloadFileExtension(_contentType);
            download = _manager->getDownloadManager()->requestDownload(url, _contentId, fileName, false);
            // Attaching sets storage status SS_DOWNLOADING (SS_LOCAL for
            // files complete already).
            setDownload(download);
            setLocalFileName(download->baseName());
        }
        client.reset();
    }

    download->init();
    if (download->status() == Download::STATUS_FAILED) {
        const std::string text = download->errorText();
        if (download->bytesDone() == 0) {
            // Nothing fetched: dropped with its files, so that the next
            // attempt starts afresh.
            download->cancel();
            setDownload(nullptr);
            if (isCloudAvailable()) {
                setStorageStatus(SS_CLOUD);
            }
            notifyChange(ContentItemChange::CHANGE_DOWNLOAD_STATE, std::string());
        }
        throw Poco::Exception(text);
    }
    download->resume();
    markAccess();
}

bool ContentItem::reportDownloadStatus(const std::string& status) const {
    if (_projectId == 0 || _manager == nullptr) {
        return false;
    }
    Download* download = _download;
    if (download == nullptr) {
        return false;
    }
    try {
        std::unique_ptr<ContentHelperSOAP> client(
            _manager->createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED));
        if (!client) {
            return false;
        }
        const Poco::UInt32 size = static_cast<Poco::UInt32>(download->dataSize() & 0xFFFFFFFFu);
        const int rate = download->transferRate();
        const int answer = client->ReportEx2(_projectId, contentTypeToLocalUploadType(_contentType), size,
                                             Poco::Net::DNS::hostName(), _manager->getUniqueMachineId(), status,
                                             _serverXML, rate > 0 ? static_cast<unsigned>(rate) : 0u,
                                             download->url().toString());
        return answer != 0;
    } catch (const Poco::Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

void ContentItem::completeDownload() {
    try {
        setStorageStatus(SS_LOCAL);
    } catch (const Poco::Exception&) {
        // The row keeps its status; the package is there all the same.
    }
    try {
        // Read through the download, which is still attached. The title,
        // director and type it may change are what lists search and sort
        // by, so no list is built meanwhile.
        std::unique_ptr<std::istream> package(openStoredPackage());
        if (_manager != nullptr) {
            _manager->changeListedFields([&] { refreshFileInformation(*package); });
        } else {
            refreshFileInformation(*package);
        }
    } catch (const Poco::Exception&) {
        // Not identified: the item keeps the type it had.
    } catch (const std::exception&) {
        // Neither is a package the XML or ZIP readers give up on with a
        // standard exception; the download completed all the same.
    }
    reportDownloadStatus(ContentHelperSOAP::ReportStatusComplete);
    notifyChange(ContentItemChange::CHANGE_DOWNLOAD_STATE, std::string());
}

// The handlers run without the link's lock (see ContentItemDownloadLink):
// they take it only for the speed report's state, and their network calls
// end when the download is let go.
void ContentItem::onDownloadStatusChanged(const Download::Status& status) {
    Download* download = _download;
    switch (status) {
    case Download::STATUS_INITIALIZING:
    case Download::STATUS_DOWNLOADING:
        {
            Poco::Mutex::ScopedLock lock(_link->mutex);
            _speedReportPending = false;
            _speedReportTime = clockNow();
        }
        notifyChange(ContentItemChange::CHANGE_DOWNLOAD_RUNNING, std::string());
        break;
    case Download::STATUS_SUSPENDED: {
        // An error text tells a suspension after repeated failures from
        // one by the user or the network.
        const std::string text = download != nullptr ? download->errorText() : std::string();
        if (!text.empty()) {
            notifyChange(ContentItemChange::CHANGE_DOWNLOAD_PROBLEM, text);
        } else {
            notifyChange(ContentItemChange::CHANGE_DOWNLOAD_STATE, std::string());
        }
        break;
    }
    case Download::STATUS_COMPLETED:
        completeDownload();
        break;
    case Download::STATUS_FAILED: {
        const std::string text = download != nullptr ? download->errorText() : std::string();
        const Poco::UInt64 size = download != nullptr ? download->knownDataSize() : 0;
        if (size != 0 && !text.empty() && text != "Canceled") {
            reportDownloadStatus(ContentHelperSOAP::ReportStatusFailed);
            notifyChange(ContentItemChange::CHANGE_DOWNLOAD_PROBLEM, text);
        } else {
            notifyChange(ContentItemChange::CHANGE_DOWNLOAD_STATE, std::string());
        }
        break;
    }
    default:
        break;
    }
}

void ContentItem::onDownloadProgressChanged(const int& progress) {
    (void)progress;
    notifyChange(ContentItemChange::CHANGE_DOWNLOAD_PROGRESS, std::string());
    const Poco::Timestamp::TimeDiff period = Poco::Timestamp::TimeDiff(120) * 1000000;
    {
        Poco::Mutex::ScopedLock lock(_link->mutex);
        if (!isCloudAvailable() || _speedReportPending || clockNow() - _speedReportTime < period) {
            return;
        }
        _speedReportPending = true;
    }
    if (!reportDownloadStatus(ContentHelperSOAP::ReportStatusSpeed)) {
        return; // no further report until the download (re)starts
    }
    {
        Poco::Mutex::ScopedLock lock(_link->mutex);
        _speedReportPending = false;
        _speedReportTime = clockNow();
    }
    // The service wants the download to go on from a fresh URL.
    Download* download = _download;
    if (download == nullptr) {
        return;
    }
    const URI previous = download->url();
    download->suspend(false);
    try {
        startDownload();
    } catch (...) {
        // No new URL (the service failed, or the new one was refused): the
        // download goes on from where it came, instead of staying
        // suspended for good.
        if (_download == download && download->status() == Download::STATUS_SUSPENDED) {
            if (!(download->url() == previous)) {
                download->setURL(previous);
            }
            download->resume();
        }
    }
}

// --- the server record and data access --------------------------------------

void ContentItem::updateWithServerData(const XMLEnum& record) {
    // 64 bits as the item keeps it; a missing or unreadable id is -1, with
    // every bit set once widened, so the title still counts as the
    // account's.
    Poco::Int64 projectId = -1;
    if (!Poco::NumberParser::tryParse64(Poco::trim(record.get("ProjectID")), projectId, ',')) {
        projectId = -1;
    }
    std::vector<Poco::UInt32> categories;
    for (XMLEnum category(record, "Categories/Category"); !category.done(); category.next()) {
        unsigned value = 0;
        if (Poco::NumberParser::tryParseUnsigned(Poco::trim(category.getNodeValue()), value, ',')) {
            categories.push_back(value);
        }
    }
    const std::string directorPath = Poco::format("Tagging/Entries/Entry[Type='%s']/Name",
                                                  std::string(isContentTypeVideo(_contentType) ? "Directors"
                                                                                                : "Author"));
    // Title, director and dates are what lists sort and search by.
    auto takeOver = [&] {
        _visibility = VISIBLE;
        _projectId = static_cast<Poco::UInt64>(projectId);
        _serverXML = record.get("ServerXML");
        _shopId = record.getInt("ShopID", 0);
        _title = record.get("Title");
        _orderDate = record.getTimestamp("OrderDate");
        _releaseDate = record.getTimestamp("ReleaseDate");
        _thumbURL = record.get("PictureURL");
        _summary = record.get("Description");
        _year = record.getInt("Tagging/Year", 0);
        _director = record.get(directorPath);
        _categories = categories;
    };
    if (_manager != nullptr) {
        _manager->changeListedFields(takeOver);
    } else {
        takeOver();
    }
    DBinsert();
    if (_id == 0) {
        return;
    }
    LibraryDatabase::Access session(_manager->database());
    session << "DELETE FROM ItemChapters WHERE item=?", bind(_id), now;
    for (XMLEnum chapter(record, "Tagging/ChapterDetails/ChapterDetail"); !chapter.done(); chapter.next()) {
        const std::string name = chapter.get("Name");
        const int runtime = chapter.getInt("Runtime", -1);
        session << "INSERT INTO ItemChapters (item,title,runtime) VALUES(?,?,?)", bind(_id), useRef(name),
            bind(runtime), now;
    }
}

} // namespace YEX
