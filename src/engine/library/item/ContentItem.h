// One title of the library: a package file in a local folder, a title on
// the content disc, a title being downloaded, or a title of the account
// that is only in the cloud. The content manager creates every item, hands
// it out as a plain pointer and is the only one that deletes it.
//
// An item's database writes go through the manager's shared connection
// (under the session lock) and its user data through the user-data store.
// One lock of its own guards the link to its download: the download's
// event handlers run under it (on the download's thread, or on whichever
// thread changes the download's state), and attaching or detaching a
// download waits for a handler that is running. The lock is never held
// across a call that deletes a download (which joins the download's
// thread), nor while the item subscribes to or unsubscribes from the
// download's events.
//
// The location has a lock of its own as well: it changes while other
// threads read the local file name (look-ups and lists under the item map's
// read lock). That lock is a leaf: it is held only to copy or replace the
// location, never across a statement, an event or another lock.
#pragma once

#include "library/item/ContentChapterList.h"
#include "base/URI.h"
#include "library/item/ContentItemChange.h"
#include "net/Download.h"

#include <Poco/Mutex.h>
#include <Poco/SharedPtr.h>
#include <Poco/Timestamp.h>
#include <Poco/Types.h>

#include <atomic>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace Poco {
namespace Data {
class RecordSet;
}
namespace Net {
class NameValueCollection;
}
} // namespace Poco

namespace YEX {

class Bookmark;
class BookmarkList;
class ContentManager;
class ShareInformation;
class XMLEnum;
class ZipArchive;
struct ContentItemDownloadLink;
struct PackageDescription;
struct PackageDocument;
struct PackageIdentity;

// How the data of an item is opened: CIDAT_FILE the package file as stored
// (read from the running download while incomplete), CIDAT_REMUX a
// DVD-structured movie remuxed to an MP4 stream; parameters of every other
// item use CIDAT_DEFAULT, which serves the package file as CIDAT_FILE does.
enum ContentItemDataAccessType {
    CIDAT_DEFAULT = 0,
    CIDAT_FILE = 1,
    CIDAT_REMUX = 2,
};

class ContentItem {
public:
    enum ContentType {
        CT_MOVIE = 0,            // movie package, MP4/QuickTime video
        CT_VIDEO_FILE = 1,       // plain video file (mp4, mov, m4v)
        CT_AUDIO_COLLECTION = 2,
        CT_PACKAGE = 3,          // HTML/PDF package
        CT_DVD = 4,              // DVD-structured movie package
        CT_SOFTWARE = 5,         // ZIP without a marker file
        CT_EXECUTABLE = 6,       // Windows executable
        CT_EPUB = 7,
        CT_VR = 8,               // VR movie package
        CT_UNKNOWN = 255,
    };

    enum MediaKind {
        MK_VIDEO = 0,
        MK_AUDIO_BOOK = 1,
        MK_MUSIC = 2,
        MK_APPLICATION = 3,
        MK_ARCHIVE = 5,
        MK_EBOOK = 6,
        MK_UNKNOWN = 255,
    };

    enum StorageStatus {
        SS_LOCAL = 0,       // stored in the location's file
        SS_DOWNLOADING = 1, // the download is attached
        SS_CLOUD = 2,       // only in the cloud; the location is empty
        SS_DISC = 3,        // on the active content disc
    };

    enum ImageType {
        IMAGE_SMALL = 0,  // half the manager's picture size
        IMAGE_ORIGINAL = 1,
        IMAGE_LARGE = 2,  // four times the picture size
    };

    enum Visibility {
        VISIBLE = 0,
        HIDDEN = 1,
    };

    // Keys of the data properties of a remuxed movie.
    static const std::string DP_TITLE;
    static const std::string DP_AUDIOSTREAM;
    static const std::string DP_SUBPICTURE;
    static const std::string DP_VIDEO_IS_WIDESCREEN;
    // The audio collection's description file inside its package.
    static const std::string FN_AUDIO_INFO;

    // An item for a download found or started without one: storage status
    // SS_DOWNLOADING (SS_LOCAL when the download is complete already, which
    // is then identified at once), the download's URL as location, the title from its file
    // name and its id as content id (a fresh one when it has none). The
    // download is attached; when the constructor fails it is left to its
    // caller.
    ContentItem(ContentManager* manager, Download& download);
    // An item for a local file or a disc title; with readFileInformation
    // the package is identified at once and its errors leave the
    // constructor.
    ContentItem(ContentManager* manager, const URI& location, ContentType type, bool readFileInformation);
    // A cloud title from one record of the service's content list.
    ContentItem(ContentManager* manager, ContentType type, const XMLEnum& record);
    // An item restored from the current row of the library's item query. A
    // row of storage status SS_DOWNLOADING gets the download of its content id (with or
    // without a trailing "-00") when the download manager has one that no
    // other item holds.
    ContentItem(ContentManager* manager, Poco::Data::RecordSet& row);
    // Detaches the download, which deletes it (what it fetched stays for
    // the next run unless it failed or is temporary).
    ~ContentItem();

    ContentItem(const ContentItem&) = delete;
    ContentItem& operator=(const ContentItem&) = delete;

    static bool isContentTypeVideo(ContentType type);

    bool isCloudAvailable() const { return _projectId != 0; }
    bool isComplete() const { return _storageStatus == SS_LOCAL || _storageStatus == SS_DISC; }
    // The download's file name while one is attached, else the location's path.
    std::string localFileName() const;
    void setLocalFileName(const std::string& path);
    void setStorageStatus(StorageStatus status);
    void markAccess();
    void setVisibility(Visibility visibility);
    // The user's command to remove the title from this computer; a
    // download is cancelled and deleted with its files.
    void remove(bool hide);
    ContentItem* invalidate(bool forgetRow);
    // False when the item is to be dropped from the library: a stored item
    // whose file is gone, or a downloading item whose download is gone,
    // unless it is a title of the account (which goes back to the cloud).
    bool checkStorage();
    void DBinsert();
    void DBupdateMetaData();
    void generateContentId(bool force);
    void notifyChange(ContentItemChange::ChangeType type, const std::string& text);

    std::string getImageURL(ImageType type) const;
    std::string getSummaryHTML() const;

    // User data under content id + "/" + key. Writes need a row.
    void writeUserData(const std::string& key, const std::string& value) const;
    std::string readUserData(const std::string& key) const;
    void writeUserDataInt(const std::string& key, int value) const;
    void writeUserDataBool(const std::string& key, bool value) const;
    void writeUserDataFloat(const std::string& key, double value) const;
    void writeUserDataDate(const std::string& key, const Poco::Timestamp& value) const;
    int readUserDataInt(const std::string& key) const;
    bool readUserDataBool(const std::string& key) const;
    double readUserDataFloat(const std::string& key) const;
    Poco::Timestamp readUserDataDate(const std::string& key) const;
    std::string buildUserDataId(const std::string& key) const { return _contentId + "/" + key; }
    void setUserRating(double rating) { writeUserDataFloat("rating", rating); }
    double getUserRating() const { return readUserDataFloat("rating"); }
    void setUserFeedbackIgnore(bool ignore) { writeUserDataBool("ignore_feedback", ignore); }
    bool updateFromCloudData();

    // The file name without its extension, and without a second one.
    static std::string titleFromFileName(const std::string& path);

    // --- package identification and metadata -------------------------------
    // Identifies the stored package file (read through the download while
    // one is attached). Errors reach the caller after the file is closed;
    // the item keeps what it had learnt before the error.
    void refreshFileInformation();
    // Identifies the package read from the stream (PackageIdentifier) and
    // takes over what it learnt: the content type (a preset one stays
    // unless the package is a DVD-structured movie, a software archive or
    // an executable), the media kind, legacy audio, the package document
    // path, and the title metadata while it is not stored yet (titles of
    // the account keep the service's title, year and director). Plain
    // video files and executables are never examined.
    void refreshFileInformation(std::istream& package);
    // The package's description "INFO/content.xml".
    void parseVellMetaData(std::istream& description);
    // The OPF package document of an EPUB book; nothing once the metadata
    // is stored.
    void parseEPubMetaData(std::istream& document);
    // The bytes of the cover picture inside the local package; empty for a
    // cloud-only title, without a cover file name, or when the package
    // lacks that entry. The image type does not change the result. A
    // picture of more than 32 MiB is refused with "Package entry too large".
    std::vector<unsigned char> extractImageData(ImageType type) const;
    // The service's upload type of a content type ("lutUnknown" for others).
    static std::string contentTypeToLocalUploadType(ContentType type);
    // The content type of an upload type the service returns (CT_UNKNOWN
    // for others).
    static ContentType localUploadTypeToContentType(const std::string& uploadType);

    // --- the download of the item -------------------------------------------
    // Attaches, replaces or detaches (null) the download. A download that
    // is let go is handed to the download manager, which deletes it. The
    // new one sets storage status SS_DOWNLOADING, or SS_LOCAL when it is
    // complete already.
    void setDownload(Download* download);
    // Starts or resumes the download: nothing for a stored item, a running
    // download, or an item that is neither a title of the account nor
    // attached to a download. A title of the account first gets a fresh
    // download URL from the service (nothing happens without a stored
    // account; the service client's exceptions reach the caller). A
    // download that fails its start throws Poco::Exception with its error
    // text; when it had fetched nothing it is dropped first (a title of
    // the account goes back to the cloud).
    void startDownload();
    // One report of the download's status to the service; true when the
    // service answered with a nonzero number. False for titles that are
    // not the account's, without a download, and on any failure.
    bool reportDownloadStatus(const std::string& status) const;
    // What the item does on the attached download's status and progress
    // events (its delegates call these for the download that is attached).
    void onDownloadStatusChanged(const Download::Status& status);
    void onDownloadProgressChanged(const int& progress);

    // --- server record ----------------------------------------------------------
    // Takes over the service's record of the title (shown again, ids,
    // server record, title, dates, cover, summary, year, director or author,
    // categories), writes the whole row (a new item gets its row here) and
    // replaces the chapter rows. The content type stays.
    void updateWithServerData(const XMLEnum& record);

    // --- data access ---------------------------------------------------------
    // A new stream over the item's data, owned by the caller, or null for an
    // access type the item has no data for. CIDAT_FILE: the package file as
    // stored, through a DownloadStream while a download is attached (reads
    // wait for the bytes they need), else a FileReadStream; its exception
    // mask is "bad". CIDAT_REMUX (DVD-structured movies only): the MP4 of
    // one title remuxed from a CIDAT_FILE stream that it owns, so its
    // reads wait for a running download as those do; the title, audio and
    // subpicture streams are the properties' DP_TITLE (-1, the main title),
    // DP_AUDIOSTREAM and DP_SUBPICTURE (0), a value that is no number
    // keeping its default; the remuxed movie's properties are then added
    // to them. Throws Poco::IllegalStateException while no remuxer is
    // installed (setRemuxer).
    std::istream* open(ContentItemDataAccessType type, Poco::Net::NameValueCollection* properties = nullptr) const;

    // How CIDAT_REMUX builds its stream: the remuxer lives above the
    // library, which reaches it through these two (the playback layer
    // installs them). open takes the package stream over.
    using RemuxOpener = std::istream* (*)(std::istream* package, int title, int audio, int subpicture);
    using RemuxProperties = void (*)(std::istream& remuxed, Poco::Net::NameValueCollection& properties);
    static void setRemuxer(RemuxOpener open, RemuxProperties properties);

    // The start file of an HTML/PDF package (CT_MOVIE and CT_PACKAGE; ""
    // for every other type), relative to the package folder "CONTENT": the
    // metadata value "PresentationFileName", then "index.htm",
    // "index.html", "Default.htm", "Default.html", "Start.htm",
    // "Start.html", "index.pdf", "Start.pdf", "Default.pdf", the first
    // one the package holds below "CONTENT/" (without regard to letter
    // case), spelled as listed; "index.html" when it holds none. The form
    // without a stream opens the package itself.
    std::string getContentPresentationFileName();
    std::string getContentPresentationFileName(std::istream& package);
    // The same look-up in an archive of any package, whatever its type,
    // with own (when not empty) as the first candidate: how the start page
    // of a package served beside the item (a built-in viewer) is found.
    static std::string findPresentationFileName(const ZipArchive& archive, const std::string& own);

    // Makes the item ready to be shown or played: shown again when the
    // user had hidden it, identified through its running download while
    // its type is still unknown, then the chapters of an audio collection
    // or an EPUB book are built. Errors of the package (not a ZIP, missing
    // or malformed XML) reach the caller.
    void prepare();
    // The same, for the disc navigation before a DVD-structured movie plays.
    void preparePlayback();
    // The chapters of an audio collection from its "VellAudio.xml", in
    // document order, leaving out those whose source entry is missing.
    // Titles are windows-1252 unless "ChapterTitleEncoding" says "utf-8".
    // The old chapters stay when the description cannot be read.
    void prepareAudioChapters();
    // The chapters of an EPUB book from its table of contents (the
    // navigation map in pre-order, each title prefixed with those of its
    // ancestors and ": "), and its content files in spine order; paths are
    // resolved against the package document's. The old chapters stay when
    // the package document cannot be read; a table of contents that
    // cannot be read leaves none.
    void prepareEPubChapters();

    // The file extension of a download of the content type ("" for types
    // without one).
    static std::string downloadFileExtension(ContentType type);

    // The description of an EPUB book for the viewer page, one line of
    // JSON: "components" (the content files), "component_weights" (the
    // share of each content file the archive holds in the bytes of all it
    // holds, with 5 decimals) and "contents" (each chapter's title and
    // source). Call prepare first.
    std::string getContentDescriptionJSON(const ZipArchive& book) const;
    // The place of a page the reader shows, from its URL on the playback
    // server ("http", the request id, then the page's package path): the
    // index of the content file and that of the first chapter in that
    // file; -1 for what is not found, both for a URL of another scheme.
    void getBookPosition(const std::string& url, int& component, int& chapter) const;

    // Where playback or reading stopped: in the row for a DVD-structured
    // movie, in the user data "ResumeBookmark" for every other item. An
    // item without a row reads an empty bookmark and stores nothing. An
    // audio collection's chapters count from 1; a chapter past its last
    // one reads as the start. A stored bookmark list that is no XML reads
    // as none (a warning goes to the logger "YEX.ContentItem"), and the
    // next setResumeBookmark replaces it.
    Bookmark getResumeBookmark() const;
    void setResumeBookmark(const Bookmark& bookmark);
    // The reader's bookmarks, in the user data "bookmarks"; loading
    // appends to the list and loads nothing while none are stored, or
    // while what is stored is no XML (with the same warning).
    void saveBookmarks(const BookmarkList& bookmarks) const;
    void loadBookmarks(BookmarkList& bookmarks) const;

    // The end of playback: a title played from a temporary download (whose
    // files go with it) loses its local copy.
    void finishPlayback();
    // The texts to share the title with, from the service (owned by the
    // caller); null for a title that is not the account's or without a
    // service client. The service's errors reach the caller.
    ShareInformation* getShareInformation() const;
    // The MD5 of content id + "/" + name, as 32 lower-case hex digits.
    std::string getDocumentId(const std::string& name) const;
    // The download's data size while one is attached (it may wait for the
    // size to be known), the local file's size for a stored or disc title
    // (0 when the file is gone), else 0.
    Poco::UInt64 dataSize() const;

    // The package metadata value of the key; "" when the package has none.
    std::string getMetadataStr(const std::string& key) const;
    // That value as a decimal integer ("," groups thousands); -1 when it is
    // missing or no number.
    int getMetadataInt(const std::string& key) const;

    // Path of the ".fmd" metadata file beside the local file.
    std::string getMetadataFilename() const;
    bool isInCategory(Poco::UInt32 categoryId) const;
    const Poco::Timestamp& mostRecentDate() const;

    // --- fields ------------------------------------------------------------
    ContentManager* getManager() const { return _manager; }
    Download* getDownload() const { return _download; }
    ContentType getContentType() const { return _contentType; }
    void setContentType(ContentType type) { _contentType = type; }
    MediaKind getMediaKind() const { return _mediaKind; }
    bool hasLegacyAudio() const { return _legacyAudio; }
    // A copy: the location may be replaced meanwhile on another thread.
    URI getLocation() const;
    bool isInvalid() const { return _invalid; }
    ContentChapterList& getChapters() { return _chapters; }
    const std::vector<std::string>& getEPubContentFiles() const { return _epubContentFiles; }
    Poco::UInt32 getId() const { return _id; }
    const std::string& getContentId() const { return _contentId; }
    void setContentId(const std::string& contentId) { _contentId = contentId; }
    Poco::UInt64 getProjectId() const { return _projectId; }
    void setProjectId(Poco::UInt64 projectId) { _projectId = projectId; }
    const std::string& getServerRecord() const { return _serverXML; }
    void setServerRecord(const std::string& record) { _serverXML = record; }
    Poco::Int64 getShopId() const { return _shopId; }
    void setShopId(Poco::Int64 shopId) { _shopId = shopId; }
    StorageStatus getStorageStatus() const { return _storageStatus; }
    Visibility getVisibility() const { return _visibility; }
    const Poco::Timestamp& getReleaseDate() const { return _releaseDate; }
    void setReleaseDate(const Poco::Timestamp& date) { _releaseDate = date; }
    const Poco::Timestamp& getOrderDate() const { return _orderDate; }
    void setOrderDate(const Poco::Timestamp& date) { _orderDate = date; }
    const Poco::Timestamp& getLastAccessDate() const { return _lastAccessDate; }
    const Poco::Timestamp& getExpirationDate() const { return _expirationDate; }
    const std::string& getPackageDocumentPath() const { return _packageDocumentPath; }
    const std::vector<Poco::UInt32>& getCategories() const { return _categories; }
    void setCategories(const std::vector<Poco::UInt32>& categories) { _categories = categories; }
    const std::string& getTitle() const { return _title; }
    void setTitle(const std::string& title) { _title = title; }
    int getYear() const { return _year; }
    void setYear(int year) { _year = year; }
    const std::string& getDirector() const { return _director; }
    void setDirector(const std::string& director) { _director = director; }
    const std::string& getThumbURL() const { return _thumbURL; }
    void setThumbURL(const std::string& url) { _thumbURL = url; }
    const std::string& getThumbFileName() const { return _thumbFileName; }
    void setThumbFileName(const std::string& name) { _thumbFileName = name; }
    const std::string& getSummary() const { return _summary; }
    void setSummary(const std::string& summary) { _summary = summary; }
    bool isMetaDataValid() const { return _metaDataValid; }
    bool isSpeedReportPending() const { return _speedReportPending; }
    const std::map<std::string, std::string>& getPackageMetadata() const { return _packageMetadata; }

private:
    // The manager's clock (the timing rules); the system's without one.
    Poco::Timestamp clockNow() const;
    void setDefaults(ContentManager* manager);
    // The columns of a row after the storage status and the content id.
    void restoreFields(Poco::Data::RecordSet& row);
    // The package file as stored, opened for reading (owned by the caller):
    // a stream over the attached download, else the local file.
    std::istream* openStoredPackage() const;
    // What identification learnt, taken over by the item's rules: the
    // title metadata only while it is not stored, and stored with it.
    void applyIdentity(const PackageIdentity& identity);
    void applyDescription(const PackageDescription& description);
    void applyPackageDocument(const PackageDocument& document);
    std::string downloadFileName() const;
    // The location's path, read under the location lock.
    std::string locationPath() const;
    void subscribe(Download* download);
    void unsubscribe(Download* download);
    // Lets go of the attached download without deleting it (a constructor
    // that fails leaves the download to its caller).
    void releaseDownload();
    // Storage status SS_LOCAL, identification from the finished download,
    // "Complete" report, change CHANGE_DOWNLOAD_STATE.
    void completeDownload();
    // Appends the chapters of the navPoints the enumeration holds and,
    // after each, those of its own navPoints. depth counts the levels above
    // and titleBytes the title bytes so far: both are limited, since a
    // crafted table of contents could otherwise exhaust the stack or, with
    // long titles repeated as prefixes, the memory.
    void addNavMapChapters(XMLEnum& navPoints, const std::string& parentTitle, const std::string& documentPath,
                           int depth, std::size_t& titleBytes);

    ContentManager* _manager = nullptr;        // not owned
    std::atomic<Download*> _download{nullptr}; // owned through the download manager
    // The item's lock and what its event delegates act on; shared with the
    // delegates, so that a call already under way when the item lets its
    // download go (or is deleted) finds nothing to act on.
    Poco::SharedPtr<ContentItemDownloadLink> _link;
    ContentType _contentType = CT_UNKNOWN;
    MediaKind _mediaKind = MK_UNKNOWN;
    bool _legacyAudio = false;
    URI _location; // under _locationLock once the item is shared
    mutable Poco::FastMutex _locationLock;
    bool _invalid = false;
    ContentChapterList _chapters{this};
    std::vector<std::string> _epubContentFiles;
    Poco::UInt32 _id = 0;
    std::string _contentId;
    Poco::UInt64 _projectId = 0;
    std::string _serverXML;
    Poco::Int64 _shopId = 0;
    std::atomic<StorageStatus> _storageStatus{SS_LOCAL};
    Visibility _visibility = VISIBLE;
    Poco::Timestamp _releaseDate{0};
    Poco::Timestamp _orderDate{0};
    Poco::Timestamp _lastAccessDate{0};
    Poco::Timestamp _expirationDate{0};
    std::string _packageDocumentPath;
    std::vector<Poco::UInt32> _categories;
    bool _speedReportPending = false;
    Poco::Timestamp _speedReportTime;
    std::string _title;
    int _year = 0;
    std::string _director;
    std::string _thumbURL;
    std::string _thumbFileName;
    std::string _summary;
    bool _metaDataValid = false;
    std::map<std::string, std::string> _packageMetadata;
};

} // namespace YEX
