#include "playback/PlaybackHTTPServerParams.h"

#include "base/FileReadStream.h"
#include "base/StringUtils.h"
#include "library/ContentManager.h"
#include "library/database/Preferences.h"
#include "library/item/Bookmark.h"

#include <Poco/Exception.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>
#include <Poco/UUIDGenerator.h>

#include <algorithm>

namespace YEX {

const std::string PlaybackHTTPServerParams::SERVER_HOST = "127.0.0.1";
const unsigned short PlaybackHTTPServerParams::SERVER_PORT = 5359;
const std::string PlaybackHTTPServerParams::RESUME_FILE = "__resumedata.json";
const std::string PlaybackHTTPServerParams::PREFERENCES_FILE = "__preferences.json";
const std::string PlaybackHTTPServerParams::READER_TOKEN_HEADER = "X-Reader-Token";
const std::size_t PlaybackHTTPServerParams::MAX_BOOKMARK_DATA;

namespace {

// The end record of an archive without entries: what the kept directory
// is parsed from first, before the package's own entries replace it.
const std::string EMPTY_ARCHIVE("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

// Deletes a stream opened by the set on every way out, unless preset.
class OpenedStream {
public:
    OpenedStream(const PlaybackHTTPServerParams& params, std::istream* stream) : _params(params), _stream(stream) {}
    ~OpenedStream() { _params.close(_stream); }
    OpenedStream(const OpenedStream&) = delete;
    OpenedStream& operator=(const OpenedStream&) = delete;
    std::istream& operator*() const { return *_stream; }

private:
    const PlaybackHTTPServerParams& _params;
    std::istream* _stream;
};

bool isResumeWrite(const Poco::Net::NameValueCollection& form) { return form.get("action", "") == "set"; }

int parseFormNumber(const std::string& text) {
    // The bookmark's fields are 32-bit; a number beyond them is refused
    // like one that does not parse.
    return Poco::NumberParser::parse(text, ',');
}

} // namespace

PlaybackHTTPServerParams::PlaybackHTTPServerParams(ContentItem* item, ContentItemDataAccessType accessType)
    : _item(item),
      _contentType(item != nullptr ? item->getContentType() : ContentItem::CT_UNKNOWN),
      _accessType(accessType),
      _directoryStream(EMPTY_ARCHIVE) {
    setRequestId(Poco::UUIDGenerator::defaultGenerator().createRandom().toString());
    // 244 random bits, apart from the request id, which every page of the
    // set knows from its own address.
    _readerToken = Poco::UUIDGenerator::defaultGenerator().createRandom().toString() +
                   Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
    _readerToken.erase(std::remove(_readerToken.begin(), _readerToken.end(), '-'), _readerToken.end());
}

PlaybackHTTPServerParams::~PlaybackHTTPServerParams() = default;

void PlaybackHTTPServerParams::setRequestId(const std::string& id) {
    _requestId = id;
    _baseURL = "http://" + SERVER_HOST + ":" + Poco::NumberFormatter::format(SERVER_PORT) + "/" + id;
    switch (_contentType) {
    case ContentItem::CT_AUDIO_COLLECTION:
        _playURL = _baseURL + "/play.mp3";
        break;
    case ContentItem::CT_PACKAGE:
    case ContentItem::CT_EPUB:
        _playURL = _baseURL + "/";
        break;
    case ContentItem::CT_DVD:
        _playURL = _baseURL + (_accessType == CIDAT_REMUX ? "/play.mov" : "/play.velldvd");
        break;
    default:
        _playURL = _baseURL + "/play.mov";
        break;
    }
}

std::shared_ptr<const QeraPlatform::File> PlaybackHTTPServerParams::storedFile() const {
    if (!_storedFile) {
        return nullptr;
    }
    if (!_packageFile.empty()) {
        // A package file set after the file information is read as named.
        return _storedFile->path() == _packageFile ? _storedFile : nullptr;
    }
    // An item that has begun a download since reads that download.
    if (_item == nullptr || _item->getDownload() != nullptr) {
        return nullptr;
    }
    return _storedFile;
}

void PlaybackHTTPServerParams::openStoredFile() {
    if (_storedFile) {
        return;
    }
    std::string path = _packageFile;
    if (path.empty()) {
        // What the item's data as stored is read from when it has no
        // download (ContentItem::open); a remuxed movie or a preset stream
        // is read otherwise.
        if (_presetStream != nullptr || _accessType == CIDAT_REMUX || _item == nullptr || _download != nullptr ||
            _item->getDownload() != nullptr) {
            return;
        }
        path = _item->localFileName();
        if (path.empty()) {
            return; // the item's own open tells why it has no data
        }
    }
    _storedFile = std::make_shared<const QeraPlatform::File>(path, QeraPlatform::File::READ_ONLY);
}

std::istream* PlaybackHTTPServerParams::open(Poco::Net::NameValueCollection* form) const {
    if (const std::shared_ptr<const QeraPlatform::File> file = storedFile()) {
        std::unique_ptr<FileReadStream> stream(new FileReadStream(file));
        stream->exceptions(std::ios::badbit);
        return stream.release();
    }
    if (!_packageFile.empty()) {
        std::unique_ptr<FileReadStream> stream(new FileReadStream(_packageFile));
        stream->exceptions(std::ios::badbit);
        return stream.release();
    }
    if (_presetStream != nullptr) {
        return _presetStream;
    }
    if (_item == nullptr) {
        throw Poco::NullPointerException("Published parameters without an item");
    }
    std::istream* stream = _item->open(_accessType == CIDAT_REMUX ? CIDAT_REMUX : CIDAT_FILE, form);
    if (stream == nullptr) {
        throw Poco::IOException("The item's data cannot be opened");
    }
    return stream;
}

void PlaybackHTTPServerParams::close(std::istream* stream) const {
    if (stream != _presetStream) {
        delete stream;
    }
}

void PlaybackHTTPServerParams::initFileInformation() {
    switch (_contentType) {
    case ContentItem::CT_MOVIE:
    case ContentItem::CT_VR:
        initVideoInformation();
        break;
    case ContentItem::CT_AUDIO_COLLECTION: {
        openStoredFile();
        OpenedStream stream(*this, open());
        readDirectory(*stream);
        break;
    }
    case ContentItem::CT_DVD:
        initDVDInformation();
        break;
    case ContentItem::CT_EPUB:
        if (_packageFile.empty()) {
            openStoredFile();
            OpenedStream stream(*this, open());
            readDirectory(*stream);
        } else {
            initPackageFileInformation();
        }
        break;
    case ContentItem::CT_PACKAGE:
        initPackageFileInformation();
        break;
    default:
        break;
    }
}

void PlaybackHTTPServerParams::initVideoInformation() {
    openStoredFile();
    OpenedStream stream(*this, open());
    ZipArchive archive(*stream);
    const ZipArchiveFile* video = archive.findFile("AV_TS.DAT");
    if (video == nullptr) {
        throw Poco::Exception("Missing video data in container file");
    }
    // The player reads the entry as a plain MP4 file, so it must be stored.
    video->prepareStream(*stream, false);
    const std::streamoff offset = (*stream).tellg();
    if (offset < 0) {
        throw Poco::IOException("The position of the video data cannot be read");
    }
    _dataSize = static_cast<Poco::Int64>(video->uncompressedSize);
    _dataOffset = static_cast<Poco::Int64>(offset);
}

void PlaybackHTTPServerParams::initDVDInformation() {
    if (_accessType == CIDAT_REMUX || _dataSize != 0) {
        return;
    }
    openStoredFile();
    // The container as stored, whatever the set's access type.
    std::istream* opened = nullptr;
    if (!_packageFile.empty() || _presetStream != nullptr) {
        opened = open();
    } else {
        if (_item == nullptr) {
            throw Poco::NullPointerException("Published parameters without an item");
        }
        opened = _item->open(CIDAT_FILE);
        if (opened == nullptr) {
            throw Poco::IOException("The item's data cannot be opened");
        }
    }
    OpenedStream stream(*this, opened);
    (*stream).seekg(0, std::ios::end);
    const std::streamoff length = (*stream).tellg();
    if (length < 0) {
        throw Poco::IOException("The length of the container cannot be read");
    }
    _dataSize = static_cast<Poco::Int64>(length);
    _dataOffset = 0;
}

void PlaybackHTTPServerParams::initPackageFileInformation() {
    openStoredFile();
    OpenedStream stream(*this, open());
    if (_item == nullptr) {
        throw Poco::NullPointerException("Published parameters without an item");
    }
    readDirectory(*stream);
    // A package served instead of the item's (a built-in viewer, also the
    // one shown with an EPUB book) has a start page of its own: it is
    // looked up in that package as in any HTML package, without the item's
    // type or its metadata, which describe the item's package.
    const std::string startPage = _packageFile.empty()
                                      ? _item->getContentPresentationFileName(*stream)
                                      : ContentItem::findPresentationFileName(*_directory, std::string());
    _playURL = _baseURL + "/" + startPage;
}

void PlaybackHTTPServerParams::readDirectory(std::istream& package) {
    std::unique_ptr<ZipArchive> directory(new ZipArchive(_directoryStream));
    directory->parse(package);
    _directory = std::move(directory);
}

std::string PlaybackHTTPServerParams::getMemoryFile(const std::string& name,
                                                    const Poco::Net::NameValueCollection& form) const {
    const auto own = _memoryFiles.find(name);
    if (own != _memoryFiles.end()) {
        return own->second;
    }
    if (name == RESUME_FILE) {
        return resumeFile(form);
    }
    if (name == PREFERENCES_FILE) {
        if (_item == nullptr || _item->getManager() == nullptr) {
            return "{}";
        }
        return _item->getManager()->preferences()->toJSON();
    }
    return std::string();
}

bool PlaybackHTTPServerParams::writesResumeFile(const std::string& name,
                                                const Poco::Net::NameValueCollection& form) const {
    return name == RESUME_FILE && _memoryFiles.count(name) == 0 && isResumeWrite(form);
}

bool PlaybackHTTPServerParams::isReaderFile(const std::string& name) const {
    return (name == RESUME_FILE || name == PREFERENCES_FILE) && _memoryFiles.count(name) == 0;
}

bool PlaybackHTTPServerParams::acceptsReaderToken(const std::string& token) const {
    // Compared in full whatever the first difference, so that the time of
    // an answer tells nothing about the token.
    unsigned char differs = token.size() == _readerToken.size() ? 0 : 1;
    for (std::size_t i = 0; i < _readerToken.size(); ++i) {
        const char given = i < token.size() ? token[i] : '\0';
        differs |= static_cast<unsigned char>(given ^ _readerToken[i]);
    }
    return differs == 0;
}

std::string PlaybackHTTPServerParams::getContentSecurityPolicy(const std::string& name) const {
    const auto own = _memoryFilePolicies.find(name);
    if (own != _memoryFilePolicies.end() && _memoryFiles.count(name) != 0) {
        return own->second;
    }
    return _contentPolicy;
}

std::string PlaybackHTTPServerParams::resumeFile(const Poco::Net::NameValueCollection& form) const {
    if (_item == nullptr) {
        throw Poco::NullPointerException("Published parameters without an item");
    }
    Bookmark bookmark = _item->getResumeBookmark();
    if (isResumeWrite(form)) {
        // Everything is checked before anything is stored.
        if (form.has("position")) {
            bookmark.position = parseFormNumber(form.get("position"));
        }
        if (form.has("chapter")) {
            bookmark.chapter = parseFormNumber(form.get("chapter"));
        }
        if (form.has("data")) {
            const std::string& data = form.get("data");
            if (data.size() > MAX_BOOKMARK_DATA) {
                throw Poco::RangeException("Bookmark data too large");
            }
            bookmark.setData(data);
        }
        _item->setResumeBookmark(bookmark);
    }
    std::ostringstream json;
    json << "{\"position\": " << bookmark.position << ",\"chapter\": " << bookmark.chapter << ",\"data\": ";
    writeStringValue(bookmark.getDataString(), json);
    json << "}";
    return json.str();
}

} // namespace YEX
