// One item published on the local playback server: what the server needs
// to answer the requests below its base URL. Shared by the server, the
// main window and the navigation helper through Poco::SharedPtr.
//
// The fields are written on the builder's thread before publication and
// only read afterwards, on up to four connection threads at once; only the
// resume file writes (into the item) while published.
#pragma once

#include "base/ZipArchive.h"
#include "library/item/ContentItem.h"
#include "platform/FileSystem.h"

#include <Poco/Mutex.h>
#include <Poco/Types.h>

#include <istream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace Poco {
namespace Net {
class NameValueCollection;
}
} // namespace Poco

namespace YEX {

class Download;

class PlaybackHTTPServerParams {
public:
    // The server's address; the request id is the first path segment.
    static const std::string SERVER_HOST;
    static const unsigned short SERVER_PORT;
    // The in-memory files every set answers besides its own.
    static const std::string RESUME_FILE;      // "__resumedata.json"
    static const std::string PREFERENCES_FILE; // "__preferences.json"
    // The request header that carries the set's reader token. The reader
    // files hold the engine's preferences (the device id among them) and
    // move the reading position: the server answers them only to the
    // built-in viewer page, which was given the token, never to a request
    // that a book's or a package's markup makes (an image, a style sheet),
    // which cannot set a header.
    static const std::string READER_TOKEN_HEADER; // "X-Reader-Token"
    // The most bytes the resume file stores as bookmark data (a reading
    // position is a short text): what the HTTP server lets into a request
    // line (16 KiB) is more than the item's user data, which is
    // synchronised with the account, should carry.
    static const std::size_t MAX_BOOKMARK_DATA = 8 * 1024;

    // Stores the item, its content type and the access type; empty URLs,
    // no package, stream, package file or in-memory files; then a random
    // request id (setRequestId) and a random reader token.
    PlaybackHTTPServerParams(ContentItem* item, ContentItemDataAccessType accessType);
    virtual ~PlaybackHTTPServerParams();

    PlaybackHTTPServerParams(const PlaybackHTTPServerParams&) = delete;
    PlaybackHTTPServerParams& operator=(const PlaybackHTTPServerParams&) = delete;

    // Base URL "http://127.0.0.1:5359/<id>" and the play URL below it:
    // "/play.mp3" (audio collections), "/" (HTML/PDF packages and EPUB
    // books), "/play.velldvd" (DVD-structured movies unless remuxed),
    // "/play.mov" otherwise.
    void setRequestId(const std::string& id);

    // The data stream of one request, owned by the caller unless it is the
    // preset stream: the package file when one is set, else the preset
    // stream, else the item's data (remuxed with the form for CIDAT_REMUX,
    // the package as stored otherwise). Never null: an item without data
    // for the access type throws Poco::IOException.
    std::istream* open(Poco::Net::NameValueCollection* form = nullptr) const;
    // Deletes a stream from open unless it is the preset stream.
    void close(std::istream* stream) const;

    // The file that requests read as stored (the package file, or the
    // item's local file while the item has no download), opened once by
    // the file information and shared by every request: the streams of
    // open read it with positioned reads, and the server sends its bytes
    // straight to the socket. Null when requests read a download, a
    // preset stream or a remuxed movie.
    std::shared_ptr<const QeraPlatform::File> storedFile() const;

    // What the server needs to answer for the item, by content type: the
    // position and size of "AV_TS.DAT" for movie packages, the package
    // directory for audio collections and EPUB books, the start page for
    // HTML/PDF packages (initPackageFileInformation), the length for
    // DVD-structured movies served as stored. Every stream opened here is
    // closed again; errors of the package propagate.
    void initFileInformation();
    // Reads the package directory and appends "/" + the start page to the
    // play URL: the item's, or with a package file that package's own.
    void initPackageFileInformation();

    // The content of an in-memory file, "" when there is none: the set's
    // own files first, then RESUME_FILE (the item's resume bookmark as
    // JSON; with action=set in the form the position, chapter and data
    // given there are stored first) and PREFERENCES_FILE (the engine's
    // preferences). A position or chapter that is no number throws
    // Poco::SyntaxException, bookmark data above MAX_BOOKMARK_DATA
    // Poco::RangeException; nothing is stored then.
    std::string getMemoryFile(const std::string& name, const Poco::Net::NameValueCollection& form) const;
    // True when getMemoryFile with the name and form would store the
    // resume bookmark (RESUME_FILE, not hidden by a file of the set's own,
    // with action=set).
    bool writesResumeFile(const std::string& name, const Poco::Net::NameValueCollection& form) const;
    // True for RESUME_FILE and PREFERENCES_FILE unless a file of the set's
    // own hides them: the files answered only with the reader token.
    bool isReaderFile(const std::string& name) const;
    // Whether the value of READER_TOKEN_HEADER is the set's token.
    bool acceptsReaderToken(const std::string& token) const;
    const std::string& getReaderToken() const { return _readerToken; }

    // The Content-Security-Policy header of the set's answers: one for the
    // in-memory file of that name when given, else the set's own for
    // every entry and file; "" sends none.
    void setContentSecurityPolicy(const std::string& policy) { _contentPolicy = policy; }
    void setMemoryFilePolicy(const std::string& name, const std::string& policy) { _memoryFilePolicies[name] = policy; }
    std::string getContentSecurityPolicy(const std::string& name) const;

    ContentItem* getItem() const { return _item; }
    ContentItem::ContentType getContentType() const { return _contentType; }
    void setContentType(ContentItem::ContentType type) { _contentType = type; }
    ContentItemDataAccessType getAccessType() const { return _accessType; }
    const std::string& getRequestId() const { return _requestId; }
    const std::string& getPlayURL() const { return _playURL; }
    const std::string& getBaseURL() const { return _baseURL; }

    Download* getDownload() const { return _download; }
    void setDownload(Download* download) { _download = download; }
    // A package (a built-in viewer) served instead of the item's data.
    const std::string& getPackageFile() const { return _packageFile; }
    void setPackageFile(const std::string& path) { _packageFile = path; }
    // Viewer sets: entries are read as plain ZIP entries of the package file.
    bool getReadFromZip() const { return _readFromZip; }
    void setReadFromZip(bool direct) { _readFromZip = direct; }
    // A stream shared by every request instead of one opened per request
    // (not owned); it always comes with the stream mutex.
    std::istream* getPresetStream() const { return _presetStream; }
    void setPresetStream(std::istream* stream) { _presetStream = stream; }
    Poco::Mutex* getStreamMutex() const { return _streamMutex; }
    void setStreamMutex(Poco::Mutex* mutex) { _streamMutex = mutex; }
    // The package's central directory, read once by the file information
    // (null until then, and for types that need none).
    const ZipArchive* getPackageDirectory() const { return _directory.get(); }
    Poco::Int64 getDataSize() const { return _dataSize; }
    void setDataSize(Poco::Int64 size) { _dataSize = size; }
    Poco::Int64 getDataOffset() const { return _dataOffset; }
    // Name -> content, served before the package's entries.
    std::map<std::string, std::string>& memoryFiles() { return _memoryFiles; }
    const std::map<std::string, std::string>& memoryFiles() const { return _memoryFiles; }

private:
    // Opens the stored file once, when the set reads one.
    void openStoredFile();
    void initVideoInformation();
    void initDVDInformation();
    // Reads the directory of the package in the stream into the set.
    void readDirectory(std::istream& package);
    std::string resumeFile(const Poco::Net::NameValueCollection& form) const;

    ContentItem* _item;                     // not owned
    ContentItem::ContentType _contentType;
    ContentItemDataAccessType _accessType;
    std::string _requestId;
    std::string _playURL;
    std::string _baseURL;
    std::istream* _presetStream = nullptr;  // not owned
    Poco::Mutex* _streamMutex = nullptr;    // not owned
    std::string _packageFile;               // a package to serve instead of the item's own
    Download* _download = nullptr;          // the item's running download, read by the server
    bool _readFromZip = false;              // entries read straight from the ZIP
    std::map<std::string, std::string> _memoryFiles;
    std::string _readerToken;
    std::string _contentPolicy;
    std::map<std::string, std::string> _memoryFilePolicies;
    Poco::Int64 _dataSize = 0;
    Poco::Int64 _dataOffset = 0;
    std::shared_ptr<const QeraPlatform::File> _storedFile;
    // The directory outlives the stream it was read from: it is kept over
    // a stream of its own (an empty archive), so that nothing it holds
    // refers to a stream that has been closed.
    std::istringstream _directoryStream;
    std::unique_ptr<ZipArchive> _directory;
};

} // namespace YEX
