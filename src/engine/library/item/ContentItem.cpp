#include "library/item/ContentItem.h"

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

const std::string ContentItem::DP_TITLE = "title";
const std::string ContentItem::DP_AUDIOSTREAM = "audio";
const std::string ContentItem::DP_SUBPICTURE = "subpicture";
const std::string ContentItem::DP_VIDEO_IS_WIDESCREEN = "VideoIsWidescreen";
const std::string ContentItem::FN_AUDIO_INFO = "VellAudio.xml";

namespace {

// The id of a download without its trailing "-00" (the download
// manager's base content id).
std::string baseContentId(const std::string& id) {
    if (id.size() >= 3 && id.compare(id.size() - 3, 3, "-00") == 0) {
        return id.substr(0, id.size() - 3);
    }
    return id;
}

bool columnIsNull(Poco::Data::RecordSet& row, const std::string& name) { return row.isNull(name); }

Poco::Int64 intColumn(Poco::Data::RecordSet& row, const std::string& name, Poco::Int64 fallback) {
    if (columnIsNull(row, name)) {
        return fallback;
    }
    try {
        return row[name].convert<Poco::Int64>();
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

std::string textColumn(Poco::Data::RecordSet& row, const std::string& name) {
    if (columnIsNull(row, name)) {
        return std::string();
    }
    try {
        return row[name].convert<std::string>();
    } catch (const Poco::Exception&) {
        return std::string();
    }
}

bool boolColumn(Poco::Data::RecordSet& row, const std::string& name) {
    if (columnIsNull(row, name)) {
        return false;
    }
    try {
        return row[name].convert<bool>();
    } catch (const Poco::Exception&) {
        return intColumn(row, name, 0) != 0;
    }
}

std::vector<Poco::UInt32> categoriesColumn(Poco::Data::RecordSet& row, const std::string& name) {
    std::vector<Poco::UInt32> result;
    if (columnIsNull(row, name)) {
        return result;
    }
    std::string bytes;
    Poco::Dynamic::Var value = row[name];
    if (value.type() == typeid(Poco::Data::BLOB)) {
        const Poco::Data::BLOB& blob = value.extract<Poco::Data::BLOB>();
        bytes.assign(reinterpret_cast<const char*>(blob.rawContent()), blob.size());
    } else {
        try {
            bytes = value.convert<std::string>();
        } catch (const Poco::Exception&) {
            return result;
        }
    }
    // Little-endian 4-byte ids; bytes beyond the last whole 4 are ignored.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        result.push_back(LittleEndian::get32(bytes.data() + i));
    }
    return result;
}

Poco::Data::BLOB categoriesBlob(const std::vector<Poco::UInt32>& categories) {
    std::string bytes;
    bytes.reserve(categories.size() * 4);
    for (Poco::UInt32 id : categories) {
        LittleEndian::put32(bytes, id);
    }
    return Poco::Data::BLOB(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

ContentItem::ContentType contentTypeFromInt(Poco::Int64 value) {
    if ((value >= 0 && value <= 8) || value == 255) {
        return static_cast<ContentItem::ContentType>(value);
    }
    return ContentItem::CT_UNKNOWN;
}

ContentItem::StorageStatus storageStatusFromInt(Poco::Int64 value) {
    if (value >= 0 && value <= 3) {
        return static_cast<ContentItem::StorageStatus>(value);
    }
    // An unknown status is taken as stored locally: the storage check then
    // looks for the file and drops or downgrades the item.
    return ContentItem::SS_LOCAL;
}

} // namespace

// --- construction -----------------------------------------------------------

// The link between an item and its download's events. The item's delegates
// hold it; the item clears it (under its mutex, which waits for a handler
// that is running) before it unsubscribes, so that a notification already
// on its way calls nothing.
struct ContentItemDownloadLink {
    Poco::Mutex mutex; // recursive: handlers may attach, detach or cancel
    ContentItem* item = nullptr;
    Download* download = nullptr;
};

namespace {

// A delegate of a download event that calls the item through the link.
// Unlike Poco's own delegates it holds no lock of its own while it runs:
// the link's mutex is the only one, so a handler may subscribe to the same
// event (a stream over the download does) while another thread removes
// this delegate.
template <class TArgs>
class LinkDelegate : public Poco::AbstractDelegate<TArgs> {
public:
    typedef void (ContentItem::*Handler)(TArgs&);

    LinkDelegate(const Poco::SharedPtr<ContentItemDownloadLink>& link, Handler handler)
        : _link(link), _handler(handler) {}

    bool notify(const void* sender, TArgs& arguments) override {
        Poco::Mutex::ScopedLock lock(_link->mutex);
        if (_link->item == nullptr || sender == nullptr || sender != static_cast<const void*>(_link->download)) {
            return false; // a download that was let go meanwhile
        }
        try {
            (_link->item->*_handler)(arguments);
        } catch (...) {
            // Nothing may leave into the thread that changed the download.
        }
        return true;
    }

    bool equals(const Poco::AbstractDelegate<TArgs>& other) const override {
        const LinkDelegate* delegate = dynamic_cast<const LinkDelegate*>(other.unwrap());
        return delegate != nullptr && delegate->_link.get() == _link.get() && delegate->_handler == _handler;
    }

    Poco::AbstractDelegate<TArgs>* clone() const override { return new LinkDelegate(*this); }

    void disable() override {}

private:
    Poco::SharedPtr<ContentItemDownloadLink> _link;
    Handler _handler;
};

} // namespace

Poco::Timestamp ContentItem::clockNow() const {
    return _manager != nullptr ? _manager->clock().now() : Poco::Timestamp();
}

void ContentItem::setDefaults(ContentManager* manager) {
    _manager = manager;
    _speedReportTime = clockNow();
    _link = new ContentItemDownloadLink;
    _link->item = this;
}

ContentItem::ContentItem(ContentManager* manager, Download& download) {
    setDefaults(manager);
    _contentType = CT_UNKNOWN;
    _storageStatus = SS_DOWNLOADING;
    _location = download.url();
    _title = titleFromFileName(download.baseName());
    _contentId = download.id();
    // The item needs a key in the library even when the download has no id
    // (a link requested without one); the row would get one anyway.
    generateContentId(false);
    try {
        setDownload(&download);
        if (download.status() == Download::STATUS_COMPLETED) {
            completeDownload();
        }
    } catch (...) {
        releaseDownload();
        throw;
    }
}

ContentItem::ContentItem(ContentManager* manager, const URI& location, ContentType type, bool readFileInformation) {
    setDefaults(manager);
    _contentType = type;
    _storageStatus = SS_LOCAL;
    _location = location;
    _title = titleFromFileName(_location.getPath());
    if (readFileInformation) {
        refreshFileInformation();
    }
    // The content id from the metadata file beside the item file, when
    // there is one; a malformed one makes the constructor fail.
    const std::string metadataFile = getMetadataFilename();
    if (_contentId.empty() && !metadataFile.empty() && Poco::File(metadataFile).exists()) {
        XMLDoc metadata(metadataFile, true);
        _contentId = baseContentId(metadata.get("/metadata/ContentID"));
    }
    generateContentId(false);
}

ContentItem::ContentItem(ContentManager* manager, ContentType type, const XMLEnum& record) {
    setDefaults(manager);
    _contentType = type;
    _storageStatus = SS_CLOUD;
    _contentId = record.get("LongProjectID");
    updateWithServerData(record);
}

ContentItem::ContentItem(ContentManager* manager, Poco::Data::RecordSet& row) {
    setDefaults(manager);
    _location = URI();
    _location.setScheme("file");
    _location.setRawPath(textColumn(row, "LocalFileName"));
    _storageStatus = storageStatusFromInt(intColumn(row, "StorageStatus", 0));
    _contentId = textColumn(row, "ContentId");
    // A downloading title gets its download back from the download manager;
    // without a content id there is nothing to match (downloads without an
    // id would all match). A download that another item holds stays there.
    if (_storageStatus == SS_DOWNLOADING && !_contentId.empty() && _manager != nullptr) {
        Download* download = _manager->getDownloadManager()->findDownloadById(_contentId, true);
        if (download != nullptr && _manager->findItemByDownload(download) == nullptr) {
            setDownload(download);
        }
    }
    try {
        restoreFields(row);
    } catch (...) {
        releaseDownload();
        throw;
    }
}

void ContentItem::restoreFields(Poco::Data::RecordSet& row) {
    _title = textColumn(row, "Title");
    _visibility = intColumn(row, "Visibility", 0) != 0 ? HIDDEN : VISIBLE;
    _projectId = static_cast<Poco::UInt64>(intColumn(row, "ProjectId", 0));
    _serverXML = textColumn(row, "ServerXML");
    _shopId = intColumn(row, "ShopId", 0);
    _metaDataValid = boolColumn(row, "MetaDataValid");
    _thumbURL = textColumn(row, "ThumbURL");
    _thumbFileName = textColumn(row, "ThumbFileName");
    _releaseDate = fromEpochSeconds(intColumn(row, "ReleaseDate", 0));
    _orderDate = fromEpochSeconds(intColumn(row, "OrderDate", 0));
    _lastAccessDate = fromEpochSeconds(intColumn(row, "LastAccessDate", 0));
    _expirationDate = fromEpochSeconds(intColumn(row, "ExpirationDate", 0));
    _id = static_cast<Poco::UInt32>(intColumn(row, "id", 0));
    _contentType = contentTypeFromInt(intColumn(row, "Type", CT_UNKNOWN));
    _director = textColumn(row, "Director");
    _year = static_cast<int>(intColumn(row, "Year", 0));
    _legacyAudio = boolColumn(row, "LegacyAudio");
    _summary = textColumn(row, "Summary");
    _categories = categoriesColumn(row, "Categories");
}

ContentItem::~ContentItem() {
    try {
        setDownload(nullptr);
    } catch (...) {
        // The destructor throws nothing; the download manager still owns
        // the download and deletes it with itself.
        releaseDownload();
    }
    {
        Poco::Mutex::ScopedLock lock(_link->mutex);
        _link->item = nullptr;
    }
    _chapters.clear();
}

std::string ContentItem::titleFromFileName(const std::string& path) {
    std::string title = Poco::Path(path).getBaseName();
    const std::string::size_type dot = title.rfind('.');
    if (dot != std::string::npos) {
        title.erase(dot);
    }
    return title;
}

// --- simple questions -------------------------------------------------------

bool ContentItem::isContentTypeVideo(ContentType type) {
    return type == CT_MOVIE || type == CT_VIDEO_FILE || type == CT_DVD || type == CT_VR;
}

std::string ContentItem::downloadFileName() const {
    // The path of the package the download produces (its data lies in the
    // download's own files until then).
    Download* download = _download;
    return download != nullptr ? download->baseName() : std::string();
}

std::string ContentItem::locationPath() const {
    Poco::FastMutex::ScopedLock lock(_locationLock);
    return _location.getPath();
}

URI ContentItem::getLocation() const {
    Poco::FastMutex::ScopedLock lock(_locationLock);
    return _location;
}

std::string ContentItem::localFileName() const {
    if (_download != nullptr) {
        return downloadFileName();
    }
    return locationPath();
}

std::string ContentItem::getMetadataFilename() const {
    const std::string file = localFileName();
    if (file.empty()) {
        return std::string();
    }
    Poco::Path path(file);
    path.setFileName(path.getBaseName() + "." + path.getExtension() + ".fmd");
    return path.toString();
}

bool ContentItem::isInCategory(Poco::UInt32 categoryId) const {
    for (Poco::UInt32 id : _categories) {
        if (id == categoryId) {
            return true;
        }
    }
    return false;
}

const Poco::Timestamp& ContentItem::mostRecentDate() const {
    return toEpochSeconds(_lastAccessDate) != 0 ? _lastAccessDate : _orderDate;
}

// --- storage ----------------------------------------------------------------

void ContentItem::setLocalFileName(const std::string& path) {
    {
        Poco::FastMutex::ScopedLock lock(_locationLock);
        if (_location.empty() || _location.getScheme() == "file") {
            URI location;
            location.setScheme("file");
            location.setRawPath(path);
            _location = location;
        }
    }
    if (_id != 0) {
        LibraryDatabase::Access session(_manager->database());
        session << "UPDATE Items SET LocalFileName=:localFileName, Type=:contentType WHERE id=:id", useRef(path),
            bind(static_cast<int>(_contentType)), bind(_id), now;
    }
}

void ContentItem::setStorageStatus(StorageStatus status) {
    if (status == SS_CLOUD) {
        Poco::FastMutex::ScopedLock lock(_locationLock);
        _location = URI();
    }
    if (status == _storageStatus) {
        return;
    }
    if (_id != 0) {
        LibraryDatabase::Access session(_manager->database());
        session << "UPDATE Items SET StorageStatus=:status, LocalFileName=:fileName WHERE id=:id",
            bind(static_cast<int>(status)), bind(localFileName()), bind(_id), now;
    }
    _storageStatus = status;
}

void ContentItem::markAccess() {
    // The date orders the "recent" lists: it must not change under a sort.
    const Poco::Timestamp accessed = clockNow();
    if (_manager != nullptr) {
        _manager->changeListedFields([&] { _lastAccessDate = accessed; });
    } else {
        _lastAccessDate = accessed;
    }
    if (_id != 0) {
        LibraryDatabase::Access session(_manager->database());
        session << "UPDATE Items SET LastAccessDate=:accessDate WHERE id=:id", bind(toEpochSeconds(_lastAccessDate)),
            bind(_id), now;
    }
    writeUserDataDate("LastAccess", _lastAccessDate);
}

void ContentItem::setVisibility(Visibility visibility) {
    if (visibility == _visibility) {
        return;
    }
    _visibility = visibility;
    notifyChange(ContentItemChange::CHANGE_DATA, std::string());
    if (_id != 0) {
        LibraryDatabase::Access session(_manager->database());
        session << "UPDATE Items SET Visibility=:visibility WHERE id=:id", bind(static_cast<int>(visibility)),
            bind(_id), now;
    }
    writeUserDataInt("Visibility", visibility);
}

void ContentItem::remove(bool hide) {
    if (Download* download = _download) {
        // Cancelled, the download deletes its files when it goes.
        download->cancel();
        setDownload(nullptr);
    } else if (_storageStatus != SS_CLOUD) {
        const std::string path = locationPath();
        if (!path.empty()) {
            Poco::File file(path);
            if (file.exists()) {
                file.remove();
            }
        }
    }
    if (_storageStatus != SS_CLOUD) {
        const std::string metadataFile = getMetadataFilename();
        if (!metadataFile.empty()) {
            Poco::File file(metadataFile);
            if (file.exists()) {
                file.remove();
            }
        }
    }
    if (isCloudAvailable()) {
        setStorageStatus(SS_CLOUD);
        if (hide) {
            setVisibility(HIDDEN);
            notifyChange(ContentItemChange::CHANGE_REMOVED, std::string());
        } else {
            notifyChange(ContentItemChange::CHANGE_DATA, std::string());
        }
    } else {
        _invalid = true;
        notifyChange(ContentItemChange::CHANGE_REMOVED, std::string());
    }
}

ContentItem* ContentItem::invalidate(bool forgetRow) {
    _invalid = true;
    if (forgetRow) {
        _id = 0;
    }
    return this;
}

bool ContentItem::checkStorage() {
    if (!_invalid && _storageStatus == SS_LOCAL && _download == nullptr) {
        const std::string path = locationPath();
        if (path.empty() || !Poco::File(path).exists()) {
            if (isCloudAvailable()) {
                setStorageStatus(SS_CLOUD);
            } else {
                _invalid = true;
            }
        }
    } else if (!_invalid && _storageStatus == SS_DOWNLOADING && _download == nullptr) {
        // Downloading without a download: its files were gone at the start
        // (the manager re-attaches every download it finds before the first
        // check), or its start failed before any byte. Nothing can resume
        // it: a title of the account can be fetched again from the cloud,
        // anything else has no data left.
        if (isCloudAvailable()) {
            setStorageStatus(SS_CLOUD);
        } else {
            _invalid = true;
        }
    }
    if (_invalid && _id != 0) {
        LibraryDatabase::Access session(_manager->database());
        session << "DELETE FROM Items WHERE id=:id", bind(_id), now;
        session << "DELETE FROM ItemChapters WHERE item=:item", bind(_id), now;
    }
    return !_invalid;
}

// --- the row ----------------------------------------------------------------

void ContentItem::DBinsert() {
    if (_projectId == 0) {
        _contentId = baseContentId(_contentId);
    }
    generateContentId(false);

    LibraryDatabase::Access session(_manager->database());
    const Poco::Data::BLOB categories = categoriesBlob(_categories);
    const std::string fileName = localFileName();
    if (_id != 0) {
        session << "UPDATE Items SET ProjectId=?, ServerXML=?, ShopId=?, StorageStatus=?, Type=?, MetaDataValid=?, "
                   "Title=?, LocalFileName=?, Director=?, Year=?, ThumbURL=?, ThumbFileName=?, ReleaseDate=?, "
                   "OrderDate=?, Categories=?, Visibility=?, ExpirationDate=?, LastAccessDate=?, Summary=? "
                   "WHERE id=?",
            bind(_projectId), useRef(_serverXML), bind(_shopId), bind(static_cast<int>(_storageStatus)),
            bind(static_cast<int>(_contentType)), bind(_metaDataValid), useRef(_title), useRef(fileName),
            useRef(_director), bind(_year), useRef(_thumbURL), useRef(_thumbFileName), bind(toEpochSeconds(_releaseDate)),
            bind(toEpochSeconds(_orderDate)), useRef(categories), bind(static_cast<int>(_visibility)),
            bind(toEpochSeconds(_expirationDate)), bind(toEpochSeconds(_lastAccessDate)), useRef(_summary), bind(_id), now;
    } else {
        session << "INSERT INTO Items (ContentId, ProjectId, ServerXML, ShopId, StorageStatus, Type, MetaDataValid, "
                   "Title, LocalFileName, Director, Year, ThumbURL, ThumbFileName, ReleaseDate, OrderDate, "
                   "Categories, Visibility, ExpirationDate, LastAccessDate, Summary) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            useRef(_contentId), bind(_projectId), useRef(_serverXML), bind(_shopId),
            bind(static_cast<int>(_storageStatus)), bind(static_cast<int>(_contentType)), bind(_metaDataValid),
            useRef(_title), useRef(fileName), useRef(_director), bind(_year), useRef(_thumbURL),
            useRef(_thumbFileName), bind(toEpochSeconds(_releaseDate)), bind(toEpochSeconds(_orderDate)), useRef(categories),
            bind(static_cast<int>(_visibility)), bind(toEpochSeconds(_expirationDate)), bind(toEpochSeconds(_lastAccessDate)),
            useRef(_summary), now;
        Poco::Int64 id = 0;
        session << "SELECT last_insert_rowid()", into(id), now;
        _id = static_cast<Poco::UInt32>(id);
    }
}

void ContentItem::DBupdateMetaData() {
    if (_id == 0) {
        return;
    }
    {
        LibraryDatabase::Access session(_manager->database());
        session << "UPDATE Items SET Title=?, Type=?, Year=?, Director=?, LegacyAudio=?, ThumbFileName=?, "
                   "MetaDataValid=1 WHERE id=:localid",
            useRef(_title), bind(static_cast<int>(_contentType)), bind(_year), useRef(_director), bind(_legacyAudio),
            useRef(_thumbFileName), bind(_id), now;
    }
    _metaDataValid = true;
}

void ContentItem::generateContentId(bool force) {
    if (_contentId.empty() || force) {
        _contentId = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    }
}

void ContentItem::notifyChange(ContentItemChange::ChangeType type, const std::string& text) {
    if (_manager != nullptr) {
        _manager->notifyItemChange(this, type, text);
    }
}

// --- cover and summary ------------------------------------------------------

std::string ContentItem::getImageURL(ImageType type) const {
    if (isCloudAvailable() || !_thumbURL.empty()) {
        if (type == IMAGE_ORIGINAL) {
            return _thumbURL;
        }
        const int pictureSize = _manager != nullptr ? _manager->getPictureSize() : 128;
        int size = 0;
        if (type == IMAGE_SMALL) {
            size = pictureSize / 2;
        } else if (type == IMAGE_LARGE) {
            size = pictureSize * 4;
        }
        if (size <= 0) {
            return _thumbURL;
        }
        try {
            Poco::URI uri(_thumbURL);
            Poco::URI::QueryParameters parameters = uri.getQueryParameters();
            bool haveX = false;
            bool haveY = false;
            for (const auto& parameter : parameters) {
                haveX = haveX || parameter.first == "SizeX";
                haveY = haveY || parameter.first == "SizeY";
            }
            if (!haveX || !haveY) {
                return _thumbURL;
            }
            const std::string text = Poco::NumberFormatter::format(size);
            for (auto& parameter : parameters) {
                if (parameter.first == "SizeX" || parameter.first == "SizeY") {
                    parameter.second = text;
                }
            }
            uri.setQueryParameters(parameters);
            return uri.toString();
        } catch (const Poco::SyntaxException&) {
            return _thumbURL; // not a URL we can rewrite: as given
        }
    }
    if (!_thumbFileName.empty() && !_contentId.empty()) {
        return "cmip://item/" + _contentId;
    }
    return std::string();
}

std::string ContentItem::getSummaryHTML() const {
    if (_summary.empty()) {
        return std::string();
    }
    return "<!DOCTYPE html>\n<html>\n<head><style>body {  font-family: Sans-Serif; font-size: small; text-align: "
           "justify; }</style></head>\n<body>\n" +
           SummaryFilter::filter(_summary) + "\n</body></html>";
}

// --- user data --------------------------------------------------------------

void ContentItem::writeUserData(const std::string& key, const std::string& value) const {
    if (_id == 0 || _manager == nullptr) {
        return;
    }
    _manager->userData()->write(buildUserDataId(key), value, false);
}

std::string ContentItem::readUserData(const std::string& key) const {
    if (_manager == nullptr) {
        return std::string();
    }
    return _manager->userData()->read(buildUserDataId(key));
}

void ContentItem::writeUserDataInt(const std::string& key, int value) const {
    writeUserData(key, UserDataText::formatInt(value));
}

void ContentItem::writeUserDataBool(const std::string& key, bool value) const {
    writeUserData(key, UserDataText::formatBool(value));
}

void ContentItem::writeUserDataFloat(const std::string& key, double value) const {
    writeUserData(key, UserDataText::formatFloat(value));
}

void ContentItem::writeUserDataDate(const std::string& key, const Poco::Timestamp& value) const {
    writeUserData(key, UserDataText::formatDate(value));
}

int ContentItem::readUserDataInt(const std::string& key) const {
    return UserDataText::parseInt(readUserData(key));
}

bool ContentItem::readUserDataBool(const std::string& key) const {
    return UserDataText::parseBool(readUserData(key));
}

double ContentItem::readUserDataFloat(const std::string& key) const {
    return UserDataText::parseFloat(readUserData(key));
}

Poco::Timestamp ContentItem::readUserDataDate(const std::string& key) const {
    return UserDataText::parseDate(readUserData(key));
}

bool ContentItem::updateFromCloudData() {
    const Visibility previous = _visibility;
    _visibility = readUserDataInt("Visibility") != 0 ? HIDDEN : VISIBLE;
    bool changed = false;
    const Poco::Timestamp lastAccess = readUserDataDate("LastAccess");
    if (lastAccess.epochMicroseconds() >= 1000000) {
        _lastAccessDate = lastAccess;
        changed = true;
    } else {
        changed = _visibility != previous;
    }
    DBinsert();
    if (changed) {
        notifyChange(ContentItemChange::CHANGE_REMOVED, std::string());
    }
    return changed;
}

// --- package identification and metadata --------------------------------

std::istream* ContentItem::openStoredPackage() const {
    if (Download* download = _download) {
        // While the item has a download its package is read through it:
        // the data lies in the download's files, arriving or finished.
        return new DownloadStream(*download);
    }
    const std::string path = localFileName();
    if (path.empty()) {
        throw Poco::FileNotFoundException("The item has no local file");
    }
    return new FileReadStream(path);
}

void ContentItem::refreshFileInformation() {
    // Plain video files and executables are never examined.
    if (_contentType == CT_VIDEO_FILE || _contentType == CT_EXECUTABLE) {
        return;
    }
    std::unique_ptr<std::istream> package(openStoredPackage());
    refreshFileInformation(*package);
}

void ContentItem::refreshFileInformation(std::istream& package) {
    if (_contentType == CT_VIDEO_FILE || _contentType == CT_EXECUTABLE) {
        return;
    }
    // With the metadata stored, a book's package document is not read.
    PackageIdentifier identifier(_contentType, !_metaDataValid);
    try {
        identifier.identify(package);
    } catch (...) {
        // The item keeps what the package told before the error (the type
        // of its marker, for example); the error goes on to the caller.
        applyIdentity(identifier.identity());
        throw;
    }
    applyIdentity(identifier.identity());
}

void ContentItem::applyIdentity(const PackageIdentity& identity) {
    _contentType = identity.contentType;
    if (identity.legacyAudio) {
        _legacyAudio = true;
    }
    if (identity.packageDocumentPath) {
        _packageDocumentPath = *identity.packageDocumentPath;
    }
    // In the order the package is read: a book's package document (whose
    // metadata write makes the metadata valid), the kind, the description.
    if (identity.packageDocument) {
        applyPackageDocument(*identity.packageDocument);
    }
    if (identity.mediaKind != MK_UNKNOWN) {
        _mediaKind = identity.mediaKind;
    }
    if (identity.description) {
        applyDescription(*identity.description);
    }
}

void ContentItem::parseVellMetaData(std::istream& description) {
    applyDescription(PackageIdentifier::readDescription(description));
}

void ContentItem::applyDescription(const PackageDescription& description) {
    if (!_metaDataValid) {
        if (_projectId == 0) {
            // Titles of the account keep the service's title, year and director.
            if (!description.title.empty()) {
                _title = description.title;
            }
            _year = description.year;
            _director = description.director;
        }
        if (!description.coverFileName.empty()) {
            _thumbFileName = description.coverFileName;
        }
        DBupdateMetaData();
    }
    if (description.music) {
        _mediaKind = MK_MUSIC;
    }
    for (const auto& entry : description.metadata) {
        _packageMetadata[entry.first] = entry.second;
    }
}

void ContentItem::parseEPubMetaData(std::istream& document) {
    if (_metaDataValid) {
        return;
    }
    applyPackageDocument(PackageIdentifier::readPackageDocument(document, _packageDocumentPath));
}

void ContentItem::applyPackageDocument(const PackageDocument& document) {
    if (_projectId == 0) {
        if (!document.title.empty()) {
            _title = document.title;
        }
        _director = document.creator;
        if (document.hasDate) {
            _year = document.year;
        }
    }
    if (document.coverFileName) {
        _thumbFileName = *document.coverFileName;
    }
    DBupdateMetaData();
}

std::vector<unsigned char> ContentItem::extractImageData(ImageType type) const {
    (void)type;
    if (_storageStatus == SS_CLOUD || _thumbFileName.empty()) {
        return std::vector<unsigned char>();
    }
    std::unique_ptr<std::istream> package(openStoredPackage());
    return PackageIdentifier::readCoverImage(*package, _thumbFileName);
}

std::string ContentItem::contentTypeToLocalUploadType(ContentType type) {
    switch (type) {
    case CT_MOVIE:
        return ContentHelperSOAP::lutMobileMovie;
    case CT_AUDIO_COLLECTION:
        return ContentHelperSOAP::lutAudioCollection;
    case CT_PACKAGE:
        return ContentHelperSOAP::lutVellPackage;
    case CT_DVD:
        return ContentHelperSOAP::lutMovie;
    case CT_SOFTWARE:
    case CT_EXECUTABLE:
        return ContentHelperSOAP::lutSoftware;
    case CT_EPUB:
        return ContentHelperSOAP::lutEPub;
    case CT_VR:
        return ContentHelperSOAP::lutMovieVR;
    default:
        return ContentHelperSOAP::lutUnknown;
    }
}

ContentItem::ContentType ContentItem::localUploadTypeToContentType(const std::string& uploadType) {
    if (uploadType == ContentHelperSOAP::lutMobileMovie || uploadType == ContentHelperSOAP::lutMovieHD) {
        return CT_MOVIE;
    }
    if (uploadType == ContentHelperSOAP::lutMovie) {
        return CT_DVD;
    }
    if (uploadType == ContentHelperSOAP::lutAudioCollection) {
        return CT_AUDIO_COLLECTION;
    }
    if (uploadType == ContentHelperSOAP::lutVellPackage) {
        return CT_PACKAGE;
    }
    if (uploadType == ContentHelperSOAP::lutSoftware) {
        return CT_SOFTWARE;
    }
    if (uploadType == ContentHelperSOAP::lutEPub) {
        return CT_EPUB;
    }
    if (uploadType == ContentHelperSOAP::lutMovieVR) {
        return CT_VR;
    }
    return CT_UNKNOWN;
}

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
        // Waits for a handler that is running; later ones see no download.
        Poco::Mutex::ScopedLock lock(_link->mutex);
        download = _download.exchange(nullptr);
        _link->download = nullptr;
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

void ContentItem::onDownloadStatusChanged(const Download::Status& status) {
    Poco::Mutex::ScopedLock lock(_link->mutex);
    Download* download = _download;
    switch (status) {
    case Download::STATUS_INITIALIZING:
    case Download::STATUS_DOWNLOADING:
        _speedReportPending = false;
        _speedReportTime = clockNow();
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
    Poco::Mutex::ScopedLock lock(_link->mutex);
    notifyChange(ContentItemChange::CHANGE_DOWNLOAD_PROGRESS, std::string());
    const Poco::Timestamp::TimeDiff period = Poco::Timestamp::TimeDiff(120) * 1000000;
    if (!isCloudAvailable() || _speedReportPending || clockNow() - _speedReportTime < period) {
        return;
    }
    _speedReportPending = true;
    if (!reportDownloadStatus(ContentHelperSOAP::ReportStatusSpeed)) {
        return; // no further report until the download (re)starts
    }
    _speedReportPending = false;
    _speedReportTime = clockNow();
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

std::istream* ContentItem::open(ContentItemDataAccessType type, Poco::Net::NameValueCollection* properties) const {
    switch (type) {
    case CIDAT_FILE: {
        std::unique_ptr<std::istream> stream(openStoredPackage());
        // A read error (a failed or cancelled download, a file that cannot
        // be read) reaches the reader as its exception, not as a silent end.
        stream->exceptions(std::ios::badbit);
        return stream.release();
    }
    case CIDAT_REMUX:
        if (_contentType != CT_DVD) {
            return nullptr;
        }
        // The MP4 stream of a DVD-structured movie needs the remuxer of the
        // disc media, which is not there yet.
        (void)properties;
        throw Poco::NotImplementedException("Remuxing a DVD-structured movie is not there yet");
    default:
        return nullptr;
    }
}

// --- start page and chapters -----------------------------------------------

namespace {

// The start files an HTML/PDF package is looked up for, after its own.
const char* const START_PAGES[] = {"index.htm",  "index.html", "Default.htm", "Default.html", "Start.htm",
                                   "Start.html", "index.pdf",  "Start.pdf",   "Default.pdf"};

// How deep a table of contents may nest, and how many bytes its chapter
// titles (with their ancestors' prefixes) may take together. Real books
// nest a handful of levels and have titles of a few kilobytes in all.
const int MAX_NAV_DEPTH = 64;
const std::size_t MAX_NAV_TITLE_BYTES = std::size_t(16) << 20;

// The href of the manifest item with the id, "" when there is none. The
// ids are compared here rather than put into an XPath text, where a quote
// in an id would change the query.
std::string manifestHref(const XMLValues& document, const std::string& id) {
    for (XMLEnum item(document, "/package/manifest/item"); !item.done(); item.next()) {
        if (item.get("@id") == id) {
            return item.get("@href");
        }
    }
    return std::string();
}

// An XML entry of the package, parsed. 8-bit text stays as it is stored,
// so that the caller decides how its titles are to be read; UTF-16 and
// UTF-32 text is converted by the parser.
std::unique_ptr<XMLDoc> parseEntryBytes(const std::string& data) {
    std::istringstream text(data);
    return std::unique_ptr<XMLDoc>(
        new XMLDoc(text, XMLDoc::isWideText(data) ? pugi::encoding_auto : pugi::encoding_utf8));
}

} // namespace

std::string ContentItem::getContentPresentationFileName() {
    std::unique_ptr<std::istream> package(open(CIDAT_FILE));
    return getContentPresentationFileName(*package);
}

std::string ContentItem::getContentPresentationFileName(std::istream& package) {
    if (_contentType != CT_MOVIE && _contentType != CT_PACKAGE) {
        return std::string();
    }
    const ZipArchive archive(package);
    return findPresentationFileName(archive, getMetadataStr("PresentationFileName"));
}

std::string ContentItem::findPresentationFileName(const ZipArchive& archive, const std::string& own) {
    std::vector<std::string> candidates;
    if (!own.empty()) {
        candidates.push_back(own);
    }
    candidates.insert(candidates.end(), std::begin(START_PAGES), std::end(START_PAGES));
    for (const std::string& candidate : candidates) {
        if (archive.findFile("CONTENT/" + candidate) != nullptr) {
            return candidate;
        }
    }
    return "index.html";
}

void ContentItem::prepare() {
    setVisibility(VISIBLE);
    if (_download != nullptr && _storageStatus == SS_DOWNLOADING && _contentType == CT_UNKNOWN) {
        // Read through the running download, which fetches the ranges the
        // markers lie in first.
        refreshFileInformation();
    }
    if (_contentType == CT_EPUB) {
        prepareEPubChapters();
    } else if (_contentType == CT_AUDIO_COLLECTION) {
        prepareAudioChapters();
    }
}

void ContentItem::preparePlayback() { prepare(); }

void ContentItem::prepareAudioChapters() {
    std::unique_ptr<std::istream> package(open(CIDAT_FILE));
    ZipArchive archive(*package);
    const std::string data = PackageIdentifier::readXMLEntry(*package, archive, FN_AUDIO_INFO);
    std::unique_ptr<XMLDoc> description = parseEntryBytes(data);
    _chapters.clear();
    const bool convert = !XMLDoc::isWideText(data) &&
                         Poco::toLower(description->get("/VellAudio/Info/ChapterTitleEncoding")) != "utf-8";
    for (XMLEnum chapter(*description, "/VellAudio/Chapters/Chapter"); !chapter.done(); chapter.next()) {
        const std::string source = chapter.get("Source");
        const ZipArchiveFile* entry = archive.findFile(source);
        if (entry == nullptr) {
            continue;
        }
        const int sourceOffset = chapter.getInt("SourceOffset", 0);
        int sourceLength = chapter.getInt("SourceLength", 0);
        if (sourceLength == 0) {
            // A chapter's length is an int; entries of 2 GiB and more are
            // no audio tracks, and stop at the largest length it can hold.
            sourceLength = static_cast<int>(std::min<Poco::UInt64>(entry->uncompressedSize, 0x7FFFFFFF));
        }
        std::string title = chapter.get("Title");
        if (convert) {
            title = fromWindows1252(title);
        }
        const int playLength = chapter.getInt("PlayLength", -1);
        _chapters.add(new ContentChapter(this, title, playLength, sourceOffset, sourceLength, source));
    }
}

void ContentItem::prepareEPubChapters() {
    std::unique_ptr<std::istream> package(open(CIDAT_FILE));
    ZipArchive archive(*package);
    const std::string documentPath = _packageDocumentPath;
    std::istringstream documentText(PackageIdentifier::readXMLEntry(*package, archive, documentPath));
    XMLDoc document(documentText);
    _chapters.clear();

    const std::string toc = document.get("/package/spine/@toc");
    if (!toc.empty()) {
        const std::string tocPath = PackagePath::resolve(documentPath, manifestHref(document, toc));
        std::istringstream tocText(PackageIdentifier::readXMLEntry(*package, archive, tocPath));
        XMLDoc navigation(tocText);
        XMLEnum navPoints(navigation, "/ncx/navMap/navPoint");
        std::size_t titleBytes = 0;
        addNavMapChapters(navPoints, std::string(), documentPath, 0, titleBytes);
    }

    _epubContentFiles.clear();
    for (XMLEnum itemref(document, "/package/spine/itemref"); !itemref.done(); itemref.next()) {
        _epubContentFiles.push_back(
            PackagePath::resolve(documentPath, manifestHref(document, itemref.get("@idref"))));
    }
}

void ContentItem::addNavMapChapters(XMLEnum& navPoints, const std::string& parentTitle,
                                    const std::string& documentPath, int depth, std::size_t& titleBytes) {
    if (navPoints.done()) {
        return;
    }
    if (depth >= MAX_NAV_DEPTH) {
        throw Poco::DataFormatException("Table of contents nested too deeply");
    }
    const std::string prefix = parentTitle.empty() ? std::string() : parentTitle + ": ";
    for (; !navPoints.done(); navPoints.next()) {
        const std::string source = PackagePath::resolve(documentPath, navPoints.get("content/@src"));
        const std::string label = navPoints.get("navLabel/text");
        const std::string title = label.empty() ? std::string() : prefix + label;
        titleBytes += title.size();
        if (titleBytes > MAX_NAV_TITLE_BYTES) {
            throw Poco::DataFormatException("Table of contents too large");
        }
        _chapters.add(new ContentChapter(this, title, 0, 0, 0, source));
        XMLEnum children(navPoints, "navPoint");
        addNavMapChapters(children, title, documentPath, depth + 1, titleBytes);
    }
}

// --- small look-ups ---------------------------------------------------------

std::string ContentItem::getMetadataStr(const std::string& key) const {
    const auto found = _packageMetadata.find(key);
    return found != _packageMetadata.end() ? found->second : std::string();
}

int ContentItem::getMetadataInt(const std::string& key) const {
    int value = -1;
    if (!Poco::NumberParser::tryParse(getMetadataStr(key), value, ',')) {
        return -1;
    }
    return value;
}

// --- books ----------------------------------------------------------------

std::string ContentItem::getContentDescriptionJSON(const ZipArchive& book) const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << "{\"components\": [";
    for (std::size_t i = 0; i < _epubContentFiles.size(); ++i) {
        if (i > 0) {
            out << ",";
        }
        writeStringValue(_epubContentFiles[i], out);
    }
    out << "],";

    std::vector<Poco::UInt64> sizes;
    Poco::UInt64 total = 0;
    for (const std::string& file : _epubContentFiles) {
        if (const ZipArchiveFile* entry = book.findFile(file)) {
            sizes.push_back(entry->uncompressedSize);
            total += entry->uncompressedSize;
        }
    }
    out << "\"component_weights\": [";
    if (total != 0) {
        out << std::fixed << std::setprecision(5);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            if (i > 0) {
                out << ",";
            }
            out << static_cast<double>(sizes[i]) / static_cast<double>(total);
        }
    }
    out << "],";

    out << "\"contents\": [";
    for (std::size_t i = 0; i < _chapters.size(); ++i) {
        if (i > 0) {
            out << ",";
        }
        out << "{\"title\":";
        writeStringValue(_chapters[i]->getTitle(), out);
        out << ", \"src\":";
        writeStringValue(_chapters[i]->getSource(), out);
        out << "}";
    }
    out << "]}";
    return out.str();
}

void ContentItem::getBookPosition(const std::string& url, int& component, int& chapter) const {
    component = -1;
    chapter = -1;
    URI page;
    try {
        page = URI(url);
    } catch (const Poco::SyntaxException&) {
        return; // no URL of the server at all
    }
    if (page.getScheme() != "http") {
        return;
    }
    std::string path = page.getPath();
    if (path.empty()) {
        return;
    }
    path.erase(0, 1);
    const std::string::size_type slash = path.find('/');
    if (slash == std::string::npos) {
        return; // the request id alone names no page
    }
    path.erase(0, slash + 1);
    for (std::size_t i = 0; i < _epubContentFiles.size(); ++i) {
        if (_epubContentFiles[i] == path) {
            component = static_cast<int>(i);
            break;
        }
    }
    for (std::size_t i = 0; i < _chapters.size(); ++i) {
        try {
            // A source's fragment names a place in its file.
            if (URI(_chapters[i]->getSource()).getPath() == path) {
                chapter = static_cast<int>(i);
                return;
            }
        } catch (const Poco::SyntaxException&) {
            // A source that is no URI names no file of the server either.
        }
    }
}

// --- resume bookmark and bookmarks ------------------------------------------

Bookmark ContentItem::getResumeBookmark() const {
    Bookmark bookmark;
    if (_id == 0 || _manager == nullptr) {
        return bookmark;
    }
    if (_contentType == CT_DVD) {
        LibraryDatabase::Access session(_manager->database());
        session << "SELECT ResumePosition, ResumeChapter, ResumeData FROM Items WHERE id=?", into(bookmark),
            bind(_id), now;
        return bookmark;
    }
    const std::string stored = readUserData("ResumeBookmark");
    if (stored.empty()) {
        return bookmark;
    }
    BookmarkList list;
    list.load(stored);
    if (list.bookmarks.empty()) {
        return bookmark;
    }
    bookmark = list.bookmarks.front();
    // The main window stores the playing chapter's index + 1.
    if (_contentType == CT_AUDIO_COLLECTION && bookmark.chapter > static_cast<int>(_chapters.size())) {
        bookmark.position = 0;
        bookmark.chapter = 0;
        bookmark.setData(std::string());
    }
    return bookmark;
}

void ContentItem::setResumeBookmark(const Bookmark& bookmark) {
    if (_id == 0 || _manager == nullptr) {
        return;
    }
    if (_contentType == CT_DVD) {
        Bookmark columns = bookmark; // bound as a whole, which takes no const value
        LibraryDatabase::Access session(_manager->database());
        session << "UPDATE Items SET ResumePosition=?, ResumeChapter=?, ResumeData=? WHERE id=?", use(columns),
            bind(_id), now;
        return;
    }
    BookmarkList list;
    list.bookmarks.push_back(bookmark);
    writeUserData("ResumeBookmark", list.toString());
}

void ContentItem::saveBookmarks(const BookmarkList& bookmarks) const {
    writeUserData("bookmarks", bookmarks.toString());
}

void ContentItem::loadBookmarks(BookmarkList& bookmarks) const { bookmarks.load(readUserData("bookmarks")); }

// --- playback, sharing, sizes -----------------------------------------------

void ContentItem::finishPlayback() {
    Download* download = _download;
    if (download != nullptr && download->temporary()) {
        remove(false);
    }
}

ShareInformation* ContentItem::getShareInformation() const {
    if (_projectId == 0 || _manager == nullptr) {
        return nullptr;
    }
    std::unique_ptr<ContentHelperSOAP> client(_manager->createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED));
    if (!client) {
        return nullptr;
    }
    return client->GetShareInformation(ContentHelperSOAP::ShareSocial, _projectId, _serverXML,
                                       static_cast<int>(getUserRating()));
}

std::string ContentItem::getDocumentId(const std::string& name) const {
    Poco::MD5Engine md5;
    md5.update(_contentId + "/" + name);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

Poco::UInt64 ContentItem::dataSize() const {
    if (Download* download = _download) {
        return download->dataSize();
    }
    if (_storageStatus != SS_LOCAL && _storageStatus != SS_DISC) {
        return 0;
    }
    const std::string path = localFileName();
    if (path.empty()) {
        return 0;
    }
    Poco::File file(path);
    return file.exists() && file.isFile() ? file.getSize() : 0;
}

} // namespace YEX
