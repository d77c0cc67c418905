#include "playback/PlaybackRequestHandler.h"

#include "base/URI.h"
#include "library/item/ContentChapter.h"
#include "library/item/ContentItemFileInputStream.h"
#include "playback/RequestRange.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <map>
#include <memory>
#include <vector>

namespace YEX {

const std::size_t PlaybackRequestHandler::CHUNK_SIZE;

namespace {

const std::string OWN_AUTHORITY = "127.0.0.1:5359";
const std::string OWN_ORIGIN = "http://" + OWN_AUTHORITY;

// A request that a browser sent for a page of another site: it names that
// page's origin, or says so in its fetch metadata. Clients that send
// neither (the viewer's own page loads, curl) are no such request.
bool isCrossSite(const Poco::Net::HTTPServerRequest& request) {
    if (request.has("Origin") && request.get("Origin") != OWN_ORIGIN) {
        return true;
    }
    const std::string site = Poco::toLower(request.get("Sec-Fetch-Site", ""));
    return site == "cross-site" || site == "same-site";
}

const std::map<std::string, std::string>& mimeTypes() {
    static const std::map<std::string, std::string> table = {
        {"htm", "text/html"},
        {"html", "text/html"},
        {"xhtml", "application/xhtml+xml"},
        {"xml", "application/xhtml+xml"},
        {"js", "text/javascript"},
        {"json", "application/json;charset=utf-8"},
        {"css", "text/css"},
        {"pdf", "application/pdf"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"swf", "application/x-shockwave-flash"},
        {"avi", "video/x-msvideo"},
        {"doc", "application/msword"},
        {"dxr", "application/x-director"},
        {"dvi", "application/x-dvi"},
        {"exe", "application/octet-stream"},
        {"ico", "image/x-icon"},
        {"m3u", "audio/x-mpegurl"},
        {"mov", "video/quicktime"},
        {"qt", "video/quicktime"},
        {"mp2", "video/mpeg"},
        {"mpa", "video/mpeg"},
        {"mpeg", "video/mpeg"},
        {"mpg", "video/mpeg"},
        {"mp4", "video/mp4"},
        {"m4v", "video/mp4"},
        {"mp3", "audio/mpeg"},
        {"m4a", "audio/mp4a-latm"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"rtf", "application/rtf"},
        {"xls", "application/vnd.ms-excel"},
        {"zip", "application/zip"},
        {"aac", "audio/x-aac"},
        {"svg", "image/svg+xml"},
        {"svgz", "image/svg+xml"},
    };
    return table;
}

// The size of the next read: a whole chunk, or what remains.
std::streamsize nextChunk(Poco::Int64 remaining) {
    return static_cast<std::streamsize>(
        std::min<Poco::Int64>(remaining, static_cast<Poco::Int64>(PlaybackRequestHandler::CHUNK_SIZE)));
}

std::string extensionOf(const std::string& path) { return Poco::Path(path, Poco::Path::PATH_UNIX).getExtension(); }

// The text of any error, as the reason of a 500.
std::string textOf(const std::exception& error) {
    const Poco::Exception* poco = dynamic_cast<const Poco::Exception*>(&error);
    return poco != nullptr ? poco->displayText() : std::string(error.what());
}

// Deletes the stream a request opened on every way out (never the preset one).
class RequestStream {
public:
    explicit RequestStream(const PlaybackHTTPServerParams& params) : _params(params) {}
    ~RequestStream() { reset(nullptr); }
    RequestStream(const RequestStream&) = delete;
    RequestStream& operator=(const RequestStream&) = delete;

    void reset(std::istream* stream) {
        if (_stream != nullptr) {
            _params.close(_stream);
        }
        _stream = stream;
    }
    std::istream* get() const { return _stream; }

private:
    const PlaybackHTTPServerParams& _params;
    std::istream* _stream = nullptr;
};

// The package entry a request of an HTML/PDF package or an EPUB book names:
// its path after the request id, below "CONTENT/" where the package keeps
// its pages.
std::string entryNameOf(const URI& uri, bool underContent) {
    std::vector<std::string> segments;
    uri.getPathSegments(segments);
    std::string name = underContent ? "CONTENT/" : "";
    for (std::size_t i = 1; i < segments.size(); ++i) {
        name += segments[i];
        if (i + 1 < segments.size()) {
            name += "/";
        }
    }
    if (segments.size() > 1 && !uri.getPath().empty() && uri.getPath().back() == '/') {
        // A path ending in "/" names a folder: there is no file name.
        name += "/";
    }
    return name;
}

} // namespace

PlaybackRequestHandler::PlaybackRequestHandler(const Poco::SharedPtr<PublishedParamsList>& published)
    : _published(published) {}

PlaybackRequestHandler::~PlaybackRequestHandler() = default;

std::string PlaybackRequestHandler::getMimeType(const std::string& extension) {
    const auto found = mimeTypes().find(extension);
    return found != mimeTypes().end() ? found->second : "text/plain";
}

std::string PlaybackRequestHandler::reasonFromText(const std::string& text) {
    std::string reason = text;
    for (char& c : reason) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = ' ';
        }
    }
    return reason;
}

void PlaybackRequestHandler::sendErrorResponse(Poco::Net::HTTPServerRequest& request,
                                               Poco::Net::HTTPServerResponse& response,
                                               Poco::Net::HTTPResponse::HTTPStatus status) {
    response.setStatusAndReason(status);
    response.setContentType("text/plain; charset=utf-8");
    response.setContentLength(Poco::Net::HTTPMessage::UNKNOWN_CONTENT_LENGTH);
    response.setChunkedTransferEncoding(false);
    std::ostream& out = response.send();
    if (request.getMethod() == Poco::Net::HTTPRequest::HTTP_HEAD) {
        return;
    }
    out << "Error\n"
        << static_cast<int>(status) << ": " << Poco::Net::HTTPResponse::getReasonForStatus(status) << "\n"
        << "Url: " << request.getURI() << "\n";
}

bool PlaybackRequestHandler::copyStreamData(std::istream& in, PlaybackResponseBody& out, Poco::Int64& position,
                                            Poco::Mutex* mutex, Poco::Int64 count) const {
    if (count <= 0) {
        return false;
    }
    std::vector<char> buffer(CHUNK_SIZE);
    Poco::Int64 copied = 0;
    while (copied < count) {
        if (!out.good() || !_published->isRunning()) {
            return false;
        }
        const std::streamsize chunk = nextChunk(count - copied);
        std::streamsize got = 0;
        {
            std::unique_ptr<Poco::Mutex::ScopedLock> lock(mutex != nullptr ? new Poco::Mutex::ScopedLock(*mutex)
                                                                            : nullptr);
            in.clear();
            in.seekg(static_cast<std::streamoff>(position));
            if (in) {
                in.read(buffer.data(), chunk);
                got = in.gcount();
            }
        }
        if (got != chunk) {
            // The source holds fewer bytes than announced: the answer ends
            // short rather than with bytes that are not the data's.
            if (got > 0) {
                out.write(buffer.data(), got);
                position += got;
            }
            return false;
        }
        position += chunk;
        copied += chunk;
        if (!out.write(buffer.data(), chunk)) {
            return false;
        }
    }
    return out.finish();
}

bool PlaybackRequestHandler::sendStoredData(const QeraPlatform::File& file, PlaybackResponseBody& out,
                                            Poco::Int64 offset, Poco::Int64 count) const {
    if (count <= 0) {
        return false;
    }
    const PublishedParamsList& published = *_published;
    return out.sendFile(file, static_cast<Poco::UInt64>(offset), count, CHUNK_SIZE,
                        [&published] { return published.isRunning(); });
}

bool PlaybackRequestHandler::copyEntryData(std::istream& entry, bool seekable, PlaybackResponseBody& out,
                                           Poco::Int64 first, Poco::Int64 count) const {
    if (seekable) {
        Poco::Int64 position = first;
        return copyStreamData(entry, out, position, nullptr, count);
    }
    // A deflated entry is read from its start; what lies before the range
    // is inflated and dropped.
    std::vector<char> buffer(CHUNK_SIZE);
    Poco::Int64 skipped = 0;
    while (skipped < first) {
        if (!_published->isRunning()) {
            return false;
        }
        const std::streamsize chunk = nextChunk(first - skipped);
        entry.read(buffer.data(), chunk);
        if (entry.gcount() != chunk) {
            return false;
        }
        skipped += chunk;
    }
    Poco::Int64 copied = 0;
    while (copied < count) {
        if (!out.good() || !_published->isRunning()) {
            return false;
        }
        const std::streamsize chunk = nextChunk(count - copied);
        entry.read(buffer.data(), chunk);
        const std::streamsize got = entry.gcount();
        if (!out.write(buffer.data(), got) || got != chunk) {
            return false;
        }
        copied += chunk;
    }
    return out.finish();
}

void PlaybackRequestHandler::handleVideoRequest(Poco::Net::HTTPServerRequest& request,
                                                Poco::Net::HTTPServerResponse& response, bool withBody,
                                                const PlaybackHTTPServerParams& params, std::istream* stream,
                                                Poco::Int64 first, Poco::Int64 end) const {
    response.setContentType("video/mp4");
    PlaybackResponseBody out(request, response.send());
    if (!withBody) {
        return;
    }
    Poco::Int64 position = params.getDataOffset() + first;
    if (stream == nullptr) {
        const std::shared_ptr<const QeraPlatform::File> file = params.storedFile();
        if (file && out.hasSocket()) {
            sendStoredData(*file, out, position, end - first);
            return;
        }
        RequestStream own(params);
        own.reset(params.open());
        copyStreamData(*own.get(), out, position, params.getStreamMutex(), end - first);
        return;
    }
    copyStreamData(*stream, out, position, params.getStreamMutex(), end - first);
}

void PlaybackRequestHandler::handleEntryRequest(Poco::Net::HTTPServerRequest& request,
                                                Poco::Net::HTTPServerResponse& response, bool withBody,
                                                const PlaybackHTTPServerParams& params, const ZipArchiveFile& entry,
                                                bool plainZip, Poco::Int64 first, Poco::Int64 end) const {
    response.setContentType(getMimeType(Poco::toLower(extensionOf(entry.name))));
    RequestStream data(params);
    data.reset(params.open());
    const bool seekable = entry.compressionMethod == ZipArchiveFile::COMPRESSION_STORED;
    const std::shared_ptr<const QeraPlatform::File> file = seekable ? params.storedFile() : nullptr;
    Poco::Int64 dataStart = 0;
    if (file) {
        // A stored entry of a package on disk: its bytes go as they lie,
        // from behind its local header.
        entry.prepareStream(*data.get(), false);
        dataStart = static_cast<Poco::Int64>(data.get()->tellg());
    }
    PlaybackResponseBody out(request, response.send());
    if (!withBody) {
        return;
    }
    if (file && out.hasSocket()) {
        sendStoredData(*file, out, dataStart + first, end - first);
        return;
    }
    std::unique_ptr<std::istream> in;
    if (plainZip) {
        in.reset(new ZipArchiveFileInputStream(*data.get(), entry));
    } else {
        in.reset(new ContentItemFileInputStream(*data.get(), params.getItem(), entry));
    }
    copyEntryData(*in, seekable, out, first, end - first);
}

bool PlaybackRequestHandler::targetDecodes(const std::string& target) {
    try {
        const URI uri(target);
        uri.getQueryParameters();
        return true;
    } catch (const Poco::SyntaxException&) {
        return false;
    }
}

void PlaybackRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response) {
    try {
        answer(request, response);
    } catch (const std::exception&) {
        // A malformed range, a number or form that does not parse, data
        // that cannot be opened: 500 with the standard reason, as long as
        // nothing has been sent.
        if (!response.sent()) {
            response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
            response.erase("Content-Range");
            response.erase("Accept-Ranges");
            response.setContentLength(0);
            response.send();
        }
    }
}

void PlaybackRequestHandler::answer(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
    if (request.get(Poco::Net::HTTPRequest::HOST, "") != OWN_AUTHORITY) {
        sendErrorResponse(request, response, Poco::Net::HTTPResponse::HTTP_FORBIDDEN);
        return;
    }
    if (!targetDecodes(request.getURI())) {
        // "%zz" in a path or a query: the client's request is wrong, not
        // the server.
        sendErrorResponse(request, response, Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
        return;
    }
    const Poco::SharedPtr<PlaybackHTTPServerParams> found = _published->find(request.getURI());
    if (found.isNull()) {
        sendErrorResponse(request, response, Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
        return;
    }
    const PlaybackHTTPServerParams& params = *found;
    const URI uri(request.getURI());
    Poco::Net::HTMLForm form;
    form.load(request);
    const bool withBody = request.getMethod() != Poco::Net::HTTPRequest::HTTP_HEAD;

    // Where the bytes come from.
    RequestStream stream(params);
    Poco::Int64 total = 0;
    bool acceptRanges = true;
    bool isMemoryFile = false;
    std::string memoryFile;
    std::string memoryExtension;
    const ZipArchiveFile* entry = nullptr;
    Poco::Int64 entryOffset = 0;
    const ContentItem::ContentType type = params.getContentType();
    switch (type) {
    case ContentItem::CT_AUDIO_COLLECTION: {
        int chapter = -1;
        ContentItem* item = params.getItem();
        const std::size_t chapters = item != nullptr ? item->getChapters().size() : 0;
        if (!form.has("chapter") || !Poco::NumberParser::tryParse(form.get("chapter"), chapter, ',') || chapter < 0 ||
            static_cast<std::size_t>(chapter) >= chapters) {
            sendErrorResponse(request, response, Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
            return;
        }
        const ContentChapter* audio = item->getChapters()[static_cast<std::size_t>(chapter)];
        total = audio->getSourceLength();
        // Chapters may share an entry: each starts at its offset in it.
        entryOffset = audio->getSourceOffset();
        if (params.getPackageDirectory() != nullptr) {
            entry = params.getPackageDirectory()->findFile(audio->getSource());
        }
        break;
    }
    case ContentItem::CT_PACKAGE:
    case ContentItem::CT_EPUB: {
        const std::string name =
            entryNameOf(uri, type == ContentItem::CT_PACKAGE || !params.getPackageFile().empty());
        const std::string extension = extensionOf(uri.getPath());
        acceptRanges = Poco::toLower(extension) != "pdf";
        if (params.isReaderFile(name) &&
            !params.acceptsReaderToken(request.get(PlaybackHTTPServerParams::READER_TOKEN_HEADER, ""))) {
            // Only the viewer page holds the token: what a book's markup
            // asks for (an image of "__resumedata.json?action=set&...")
            // neither reads the preferences nor moves the position.
            sendErrorResponse(request, response, Poco::Net::HTTPResponse::HTTP_FORBIDDEN);
            return;
        }
        if (params.writesResumeFile(name, form) && isCrossSite(request)) {
            // Any page the browser shows can send this GET with the right
            // Host: only the viewer's own pages may move the bookmark.
            sendErrorResponse(request, response, Poco::Net::HTTPResponse::HTTP_FORBIDDEN);
            return;
        }
        try {
            memoryFile = params.getMemoryFile(name, form);
        } catch (const Poco::RangeException&) {
            sendErrorResponse(request, response, Poco::Net::HTTPResponse::HTTP_REQUEST_ENTITY_TOO_LARGE);
            return;
        }
        const std::string policy = params.getContentSecurityPolicy(name);
        if (!policy.empty()) {
            response.set("Content-Security-Policy", policy);
        }
        if (!memoryFile.empty()) {
            isMemoryFile = true;
            total = static_cast<Poco::Int64>(memoryFile.size());
            memoryExtension = extension;
        } else if (params.getPackageDirectory() != nullptr) {
            entry = params.getPackageDirectory()->findFile(name);
            if (entry != nullptr) {
                total = static_cast<Poco::Int64>(entry->uncompressedSize);
                if (entry->compressionMethod != ZipArchiveFile::COMPRESSION_STORED) {
                    acceptRanges = false;
                }
            }
        }
        break;
    }
    case ContentItem::CT_DVD:
        if (params.getAccessType() == CIDAT_REMUX) {
            stream.reset(params.open(&form));
            total = params.getDataSize();
            if (total == 0) {
                stream.get()->seekg(0, std::ios::end);
                total = static_cast<Poco::Int64>(stream.get()->tellg());
                stream.get()->seekg(0);
            }
            break;
        }
        // a DVD-structured movie as stored is served like the others
        // fall through
    default:
        // A stored file is sent from as it lies; only other sources need
        // a stream of the request's own.
        if (!params.storedFile()) {
            stream.reset(params.open());
        }
        total = params.getDataSize();
        break;
    }

    // The range.
    RequestRange range(total);
    if (request.has("Range")) {
        range = RequestRange::parse(request.get("Range"), total);
    }
    if (range.kind() == RequestRange::UNSATISFIABLE) {
        response.set("Content-Range", range.contentRange());
        sendErrorResponse(request, response, Poco::Net::HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
        return;
    }
    if (range.kind() == RequestRange::PARTIAL) {
        response.set("Content-Range", range.contentRange());
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT);
    }
    if (acceptRanges) {
        response.set("Accept-Ranges", "bytes");
    }
    response.setContentLength64(range.length());
    response.setVersion(Poco::Net::HTTPMessage::HTTP_1_1);
    response.setChunkedTransferEncoding(false);

    // The body.
    try {
        if (isMemoryFile) {
            response.setContentType(getMimeType(memoryExtension));
            std::ostream& out = response.send();
            if (withBody) {
                out.write(memoryFile.data() + range.first(), static_cast<std::streamsize>(range.length()));
            }
        } else {
            switch (type) {
            case ContentItem::CT_MOVIE:
            case ContentItem::CT_DVD:
            case ContentItem::CT_VR:
                handleVideoRequest(request, response, withBody, params, stream.get(), range.first(), range.end());
                break;
            case ContentItem::CT_AUDIO_COLLECTION:
            case ContentItem::CT_PACKAGE:
            case ContentItem::CT_EPUB:
                if (entry == nullptr) {
                    response.setContentLength(Poco::Net::HTTPMessage::UNKNOWN_CONTENT_LENGTH);
                    response.erase("Content-Range");
                    response.erase("Accept-Ranges");
                    sendErrorResponse(request, response, Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
                    break;
                }
                handleEntryRequest(request, response, withBody, params, *entry,
                                   type == ContentItem::CT_EPUB || params.getReadFromZip(),
                                   entryOffset + range.first(), entryOffset + range.end());
                break;
            default:
                response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR, "Unsupported");
                response.setContentLength(0);
                response.erase("Content-Range");
                response.send();
                break;
            }
        }
    } catch (const std::exception& error) {
        if (!response.sent()) {
            response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR,
                                        reasonFromText(textOf(error)));
            response.setContentLength(0);
            response.erase("Content-Range");
            response.send();
        }
        // Otherwise the answer ends where it was; keep-alive is off, so the
        // connection closes and the client sees a short body.
    }
}

} // namespace YEX
