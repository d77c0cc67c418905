/*
 * Keeps one library title in step with its file, its download and its database row. An item starts
 * from a download, a local file, a server record or a stored row, and each constructor calls
 * setDefaults first. Storage status, location and attached download together tell where the data
 * lies. An _id of 0 means that there is no row yet: the setters then change memory only, until
 * DBinsert creates the row and stores its id. An item that has lost its data is marked _invalid,
 * and the next checkStorage deletes its rows.
 */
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

const std::string ContentItem::DP_TITLE = "title";
const std::string ContentItem::DP_AUDIOSTREAM = "audio";
const std::string ContentItem::DP_SUBPICTURE = "subpicture";
const std::string ContentItem::DP_VIDEO_IS_WIDESCREEN = "VideoIsWidescreen";
const std::string ContentItem::FN_AUDIO_INFO = "VellAudio.xml";

namespace {

// The id of a download without its trailing "-00" (the download
// manager's base content id).
std::string baseContentId(const std::string& id) {
    // Only one suffix goes: "abc-00-00" becomes "abc-00". A bare "-00" becomes empty, which is why
    // generateContentId runs after this function wherever an item's id is cut.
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
    // A value that does not convert counts like NULL, so one bad column does not stop the whole
    // row from loading.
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
        // Second try for a value that has no bool conversion: as a number, anything but 0 is true.
        // If that fails too, the fallback 0 makes it false.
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
    // A BLOB's bytes are taken as they are. Another column type goes through its string form,
    // whose characters are then read as the same packed ids; one that has no string form gives no
    // categories.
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
        // Ten bytes give two ids, from offsets 0 and 4; at offset 8 only two bytes are left and
        // the loop ends.
        result.push_back(LittleEndian::get32(bytes.data() + i));
    }
    return result;
}

// The inverse of categoriesColumn: the byte order and the width of 4 must stay the same in both,
// or stored rows read back as other categories. No categories give an empty BLOB, which reads back
// as an empty list.
Poco::Data::BLOB categoriesBlob(const std::vector<Poco::UInt32>& categories) {
    std::string bytes;
    bytes.reserve(categories.size() * 4);
    for (Poco::UInt32 id : categories) {
        LittleEndian::put32(bytes, id);
    }
    return Poco::Data::BLOB(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

ContentItem::ContentType contentTypeFromInt(Poco::Int64 value) {
    // The range is checked before the cast, so that a number outside the accepted values, such as
    // 9, becomes CT_UNKNOWN and not an enum value without a name.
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

Poco::Timestamp ContentItem::clockNow() const {
    // A default Timestamp is the current system time, so an item without a manager still gets a
    // usable date.
    return _manager != nullptr ? _manager->clock().now() : Poco::Timestamp();
}

void ContentItem::setDefaults(ContentManager* manager) {
    _manager = manager;
    _speedReportTime = clockNow();
    // The link is a separate object that points back to the item. The destructor sets that pointer
    // to null under the link's mutex, so code that holds the link must lock it and test the
    // pointer before using the item.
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
    // When a constructor throws, the destructor does not run. The download attached in this block
    // must therefore be let go by hand, before the exception leaves with a half-built item behind
    // it.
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
    // Comes before the test of _contentId below: an id found while reading the file is kept, the
    // metadata file is asked only when there is none, and a random id is the last resort.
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

// An item known only from the server: it has no location and takes its content id from the record.
// An empty id is not replaced here but in DBinsert.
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
    // The path is set raw, without parsing or decoding, so it comes back as it was stored even
    // when it contains characters such as "%" or "?".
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
    // The download may already be attached at this point, so a failure while reading the other
    // columns has to release it, as in the constructor that takes a download.
    try {
        restoreFields(row);
    } catch (...) {
        releaseDownload();
        throw;
    }
}

// Reads the columns that the row constructor has not read yet. NULL or unreadable values become
// empty, 0, false or CT_UNKNOWN, so a row with gaps still gives a complete item.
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
    // Until this line _id is 0, which the setters take as having no row to update.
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
        // The download goes first, while the item's other members are still intact.
        setDownload(nullptr);
    } catch (...) {
        // The destructor throws nothing; the download manager still owns
        // the download and deletes it with itself.
        releaseDownload();
    }
    {
        // Waits for a thread that holds the link's mutex while it works with the item. Whoever
        // locks it later finds a null pointer.
        Poco::Mutex::ScopedLock lock(_link->mutex);
        _link->item = nullptr;
    }
    _chapters.clear();
}

std::string ContentItem::titleFromFileName(const std::string& path) {
    // getBaseName drops the last extension and the code below drops one more if there is one:
    // "Trip.avi.part" and "Trip.avi" both become "Trip", but "My.Trip.avi" becomes "My".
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
    // The caller gets a copy made under the lock, because setLocalFileName and setStorageStatus
    // can replace the location. _locationLock is a FastMutex and not recursive: a method that
    // already holds it must not call this one.
    Poco::FastMutex::ScopedLock lock(_locationLock);
    return _location.getPath();
}

URI ContentItem::getLocation() const {
    Poco::FastMutex::ScopedLock lock(_locationLock);
    return _location;
}

std::string ContentItem::localFileName() const {
    // While a download is attached, its package name counts and not the location, which for an
    // item made from a download is the source URL. Detaching the download therefore changes the
    // result.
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
    // Appends to the full file name and does not replace the extension: "/a/Trip.avi" gives
    // "/a/Trip.avi.fmd", so files that differ only in extension have separate metadata files.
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
    // A last access of 0 seconds stands for never opened, as a NULL column reads; the order date
    // takes its place.
    return toEpochSeconds(_lastAccessDate) != 0 ? _lastAccessDate : _orderDate;
}

// --- storage ----------------------------------------------------------------

void ContentItem::setLocalFileName(const std::string& path) {
    {
        Poco::FastMutex::ScopedLock lock(_locationLock);
        // A location with another scheme, such as a download's web address, stays in memory; the
        // row below gets the new path all the same.
        if (_location.empty() || _location.getScheme() == "file") {
            URI location;
            location.setScheme("file");
            location.setRawPath(path);
            _location = location;
        }
    }
    if (_id != 0) {
        LibraryDatabase::Access session(_manager->database());
        // useRef binds the string without copying it. That holds because "now" runs the statement
        // before this expression ends.
        session << "UPDATE Items SET LocalFileName=:localFileName, Type=:contentType WHERE id=:id", useRef(path),
            bind(static_cast<int>(_contentType)), bind(_id), now;
    }
}

void ContentItem::setStorageStatus(StorageStatus status) {
    // Comes before the comparison, so the location is emptied even when the status is SS_CLOUD
    // already, and before the update, which then stores an empty file name if no download is
    // attached.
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
    // Set after the update, so if the statement throws, the old status stays and a repeated call
    // tries again.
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
    // An item with a row id must have a manager: from here on _manager is used without a test,
    // here and in the other methods that write the row.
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
    // Sent after the member is set, so a listener that asks the item sees the new value, but
    // before the row is written: a listener that reads the database may still find the old one.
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
    // Has to run before setStorageStatus(SS_CLOUD) below, which empties the location that the
    // metadata file's name is built from. A download is detached by now, so the name comes from
    // the location in both cases.
    if (_storageStatus != SS_CLOUD) {
        const std::string metadataFile = getMetadataFilename();
        if (!metadataFile.empty()) {
            Poco::File file(metadataFile);
            if (file.exists()) {
                file.remove();
            }
        }
    }
    // A title that can be fetched again keeps its row and falls back to the cloud. With hide it is
    // also marked HIDDEN, and listeners get CHANGE_DATA from setVisibility and then
    // CHANGE_REMOVED.
    if (isCloudAvailable()) {
        setStorageStatus(SS_CLOUD);
        if (hide) {
            setVisibility(HIDDEN);
            notifyChange(ContentItemChange::CHANGE_REMOVED, std::string());
        } else {
            notifyChange(ContentItemChange::CHANGE_DATA, std::string());
        }
    } else {
        // Only marks the item. Its rows are still in the database until checkStorage runs and
        // deletes them.
        _invalid = true;
        notifyChange(ContentItemChange::CHANGE_REMOVED, std::string());
    }
}

ContentItem* ContentItem::invalidate(bool forgetRow) {
    _invalid = true;
    if (forgetRow) {
        // With _id at 0, checkStorage reports the item as gone but deletes nothing, so the row
        // outlives this object.
        _id = 0;
    }
    return this;
}

// Returns whether the item stays in the library. A local title whose file is missing moves to the
// cloud if it can, else it becomes invalid. A cloud title, or one with a download attached, passes
// unchanged unless it was already marked.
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
    // Also reached by items that remove or invalidate marked earlier. Chapter rows refer to the
    // item by its id and are deleted with it, so that they are not left without an owner.
    if (_invalid && _id != 0) {
        LibraryDatabase::Access session(_manager->database());
        session << "DELETE FROM Items WHERE id=:id", bind(_id), now;
        session << "DELETE FROM ItemChapters WHERE item=:item", bind(_id), now;
    }
    return !_invalid;
}

// --- the row ----------------------------------------------------------------

void ContentItem::DBinsert() {
    // Only an item without a project id has its content id shortened; one with a project keeps the
    // id as it came.
    if (_projectId == 0) {
        _contentId = baseContentId(_contentId);
    }
    generateContentId(false);

    LibraryDatabase::Access session(_manager->database());
    // The BLOB and the file name are kept in named variables because useRef below refers to them
    // until the statement has run.
    const Poco::Data::BLOB categories = categoriesBlob(_categories);
    const std::string fileName = localFileName();
    // Writes an existing row again or creates a new one. Values are bound by position, so a new
    // column needs its place in the column list, the "?" marks and the bindings of both
    // statements. The update leaves ContentId as stored, and neither statement writes LegacyAudio,
    // which DBupdateMetaData does.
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
        // SQLite keeps the last row id per connection, so this has to run on the same session as
        // the insert.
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
        // The named mark takes the place after the six "?" marks, so _id must stay the seventh and
        // last binding.
        session << "UPDATE Items SET Title=?, Type=?, Year=?, Director=?, LegacyAudio=?, ThumbFileName=?, "
                   "MetaDataValid=1 WHERE id=:localid",
            useRef(_title), bind(static_cast<int>(_contentType)), bind(_year), useRef(_director), bind(_legacyAudio),
            useRef(_thumbFileName), bind(_id), now;
    }
    // Reached only when the row was written: without a row, or if the statement throws, the flag
    // keeps its old value.
    _metaDataValid = true;
}

void ContentItem::generateContentId(bool force) {
    // An existing id is kept unless force is set, so callers can use this as a check that costs
    // nothing when an id is there. A new one is a random UUID in text form.
    if (_contentId.empty() || force) {
        _contentId = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    }
}

void ContentItem::notifyChange(ContentItemChange::ChangeType type, const std::string& text) {
    if (_manager != nullptr) {
        _manager->notifyItemChange(this, type, text);
    }
}

} // namespace YEX
