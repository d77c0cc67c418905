// One item published on the local playback server: what the server needs
// to answer the requests below its base URL. Shared by the server, the
// main window and the navigation helper through Poco::SharedPtr.
#pragma once

#include "library/item/ContentItem.h"

#include <istream>
#include <map>
#include <string>

namespace YEX {

class Download;

class PlaybackHTTPServerParams {
public:
    // The server's address; the request id is the first path segment.
    static const std::string SERVER_HOST;
    static const unsigned short SERVER_PORT;

    // Stores the item, its content type and the access type; empty URLs,
    // no package, stream, package file or in-memory files; then a random
    // request id (setRequestId).
    PlaybackHTTPServerParams(ContentItem* item, ContentItemDataAccessType accessType);
    virtual ~PlaybackHTTPServerParams();

    PlaybackHTTPServerParams(const PlaybackHTTPServerParams&) = delete;
    PlaybackHTTPServerParams& operator=(const PlaybackHTTPServerParams&) = delete;

    // Base URL "http://127.0.0.1:5359/<id>" and the play URL below it:
    // "/play.mp3" (audio collections), "/" (HTML/PDF packages and EPUB
    // books), "/play.velldvd" (DVD-structured movies unless remuxed),
    // "/play.mov" otherwise.
    void setRequestId(const std::string& id);

    // What the server needs to answer for the item (package, media boxes,
    // start page). The playback server is not there yet: these throw
    // Poco::NotImplementedException.
    void initFileInformation();
    void initPackageFileInformation();

    ContentItem* getItem() const { return _item; }
    ContentItem::ContentType getContentType() const { return _contentType; }
    void setContentType(ContentItem::ContentType type) { _contentType = type; }
    ContentItemDataAccessType getAccessType() const { return _accessType; }
    const std::string& getRequestId() const { return _requestId; }
    const std::string& getPlayURL() const { return _playURL; }
    const std::string& getBaseURL() const { return _baseURL; }

    Download* getDownload() const { return _download; }
    void setDownload(Download* download) { _download = download; }
    const std::string& getPackageFile() const { return _packageFile; }
    void setPackageFile(const std::string& path) { _packageFile = path; }
    bool getReadFromZip() const { return _readFromZip; }
    void setReadFromZip(bool direct) { _readFromZip = direct; }
    std::istream* getPresetStream() const { return _presetStream; }
    // Name -> content, served before the package's entries.
    std::map<std::string, std::string>& memoryFiles() { return _memoryFiles; }
    const std::map<std::string, std::string>& memoryFiles() const { return _memoryFiles; }

private:
    ContentItem* _item;                     // not owned
    ContentItem::ContentType _contentType;
    ContentItemDataAccessType _accessType;
    std::string _requestId;
    std::string _playURL;
    std::string _baseURL;
    std::istream* _presetStream = nullptr;  // none until the playback server sets one
    std::string _packageFile;               // a package to serve instead of the item's own
    Download* _download = nullptr;          // the item's running download, read by the server
    bool _readFromZip = false;              // entries read straight from the ZIP
    std::map<std::string, std::string> _memoryFiles;
};

} // namespace YEX
