/*
 * Keeps what the user did with a title (values, resume place, bookmarks) and answers questions at
 * the end of playback, for sharing and about size. Typed values become text and pass through one
 * write and one read function, keyed by content id, so a new content id leads to other entries.
 * The resume place of a DVD-structured movie is the exception and lives in columns of its row.
 * Bookmarks are serialized lists in that same user data, and damaged ones degrade to an empty list
 * instead of failing the caller.
 */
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
#include <Poco/Logger.h>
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

// --- user data --------------------------------------------------------------

void ContentItem::writeUserData(const std::string& key, const std::string& value) const {
    // Id 0 means the item has no row yet. The value is then dropped without an error, so the row
    // must be inserted before anything is worth writing.
    if (_id == 0 || _manager == nullptr) {
        return;
    }
    _manager->userData()->write(buildUserDataId(key), value, false);
}

// Unlike writing, reading does not need a row, so values already stored under the content id can
// be read before the item is inserted.
std::string ContentItem::readUserData(const std::string& key) const {
    if (_manager == nullptr) {
        return std::string();
    }
    return _manager->userData()->read(buildUserDataId(key));
}

// The typed writers only convert to text. The rule that an item without a row stores nothing comes
// from writeUserData and holds for them too.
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

// The typed readers hand the stored text straight to the parser, so without a manager the parser
// gets an empty text and decides the result.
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

// Copies visibility and last access from the user data into the fields and writes the row before
// it notifies. The result tells whether a change was announced.
bool ContentItem::updateFromCloudData() {
    const Visibility previous = _visibility;
    _visibility = readUserDataInt("Visibility") != 0 ? HIDDEN : VISIBLE;
    bool changed = false;
    const Poco::Timestamp lastAccess = readUserDataDate("LastAccess");
    // A date under one second after the epoch counts as not stored: 999999 microseconds keeps the
    // old access date, 1000000 replaces it. A date that passes counts as a change even when it
    // equals the old one.
    if (lastAccess.epochMicroseconds() >= 1000000) {
        _lastAccessDate = lastAccess;
        changed = true;
    } else {
        // Without a usable date, only a flip between shown and hidden counts as a change.
        changed = _visibility != previous;
    }
    DBinsert();
    if (changed) {
        notifyChange(ContentItemChange::CHANGE_REMOVED, std::string());
    }
    return changed;
}

// --- resume bookmark and bookmarks ------------------------------------------

namespace {

// A stored bookmark list; one whose text is not XML (cut short, or brought
// in damaged from the account) reads as none, with a warning in the log, so
// that the item still opens and the next write replaces it.
BookmarkList readBookmarkList(const ContentItem& item, const std::string& key, const std::string& text) {
    BookmarkList list;
    try {
        list.load(text);
    } catch (const Poco::Exception& e) {
        // Loading may have added entries before it threw; clearing them keeps a damaged list from
        // being half used.
        list.bookmarks.clear();
        Poco::Logger::get("YEX.ContentItem")
            .warning("The " + key + " of " + item.getContentId() + " is damaged and reads as none: " + e.displayText());
    }
    return list;
}

} // namespace

Bookmark ContentItem::getResumeBookmark() const {
    Bookmark bookmark;
    if (_id == 0 || _manager == nullptr) {
        return bookmark;
    }
    if (_contentType == CT_DVD) {
        // The access object lives to the end of the block, so the shared session stays held while
        // the statement runs. The bookmark fills all three columns as one value, so their order
        // must match the one in setResumeBookmark.
        LibraryDatabase::Access session(_manager->database());
        session << "SELECT ResumePosition, ResumeChapter, ResumeData FROM Items WHERE id=?", into(bookmark),
            bind(_id), now;
        return bookmark;
    }
    const std::string stored = readUserData("ResumeBookmark");
    if (stored.empty()) {
        return bookmark;
    }
    const BookmarkList list = readBookmarkList(*this, "ResumeBookmark", stored);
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
        // One bound bookmark supplies the first three placeholders and the id the fourth. The
        // statement refers to the local copy, which is fine because it executes at once, before
        // the copy goes out of scope.
        session << "UPDATE Items SET ResumePosition=?, ResumeChapter=?, ResumeData=? WHERE id=?", use(columns),
            bind(_id), now;
        return;
    }
    // The list holds just this bookmark, since getResumeBookmark looks only at the first entry.
    BookmarkList list;
    list.bookmarks.push_back(bookmark);
    writeUserData("ResumeBookmark", list.toString());
}

void ContentItem::saveBookmarks(const BookmarkList& bookmarks) const {
    writeUserData("bookmarks", bookmarks.toString());
}

void ContentItem::loadBookmarks(BookmarkList& bookmarks) const {
    const BookmarkList stored = readBookmarkList(*this, "bookmarks", readUserData("bookmarks"));
    // Entries already in the caller's list stay in front, so loading twice into the same list
    // doubles the stored ones.
    bookmarks.bookmarks.insert(bookmarks.bookmarks.end(), stored.bookmarks.begin(), stored.bookmarks.end());
}

// --- playback, sharing, sizes -----------------------------------------------

void ContentItem::finishPlayback() {
    // The atomic pointer is read once, so the null test and the call see the same download. It
    // must not be used after remove, which deletes the download.
    Download* download = _download;
    if (download != nullptr && download->temporary()) {
        remove(false);
    }
}

ShareInformation* ContentItem::getShareInformation() const {
    if (_projectId == 0 || _manager == nullptr) {
        return nullptr;
    }
    // The client is freed on return and when the service throws; only the returned object passes
    // to the caller.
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
    // An attached download takes precedence over the storage status, so a completed one that is
    // still attached also answers for the size.
    if (Download* download = _download) {
        return download->dataSize();
    }
    if (_storageStatus != SS_LOCAL && _storageStatus != SS_DISC) {
        return 0;
    }
    const std::string path = localFileName();
    // Poco::File must not be queried with an empty path.
    if (path.empty()) {
        return 0;
    }
    Poco::File file(path);
    // The existence test comes first because isFile and getSize throw for a missing file; a folder
    // counts as 0.
    return file.exists() && file.isFile() ? file.getSize() : 0;
}

} // namespace YEX
