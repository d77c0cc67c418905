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
#include <Poco/Net/NameValueCollection.h>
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
#include <atomic>
#include <memory>
#include <sstream>
#include <unordered_map>

using namespace Poco::Data::Keywords;

namespace YEX {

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

namespace {
std::atomic<ContentItem::RemuxOpener> remuxOpener{nullptr};
std::atomic<ContentItem::RemuxProperties> remuxProperties{nullptr};
} // namespace

void ContentItem::setRemuxer(RemuxOpener open, RemuxProperties properties) {
    remuxProperties.store(properties);
    remuxOpener.store(open);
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
    case CIDAT_REMUX: {
        if (_contentType != CT_DVD) {
            return nullptr;
        }
        const RemuxOpener opener = remuxOpener.load();
        if (opener == nullptr) {
            throw Poco::IllegalStateException("No remuxer is installed for a DVD-structured movie");
        }
        int title = -1;
        int audio = 0;
        int subpicture = 0;
        if (properties != nullptr) {
            // A value that is no number keeps its default.
            int value = 0;
            if (Poco::NumberParser::tryParse(properties->get(DP_TITLE, ""), value)) {
                title = value;
            }
            if (Poco::NumberParser::tryParse(properties->get(DP_AUDIOSTREAM, ""), value)) {
                audio = value;
            }
            if (Poco::NumberParser::tryParse(properties->get(DP_SUBPICTURE, ""), value)) {
                subpicture = value;
            }
        }
        std::unique_ptr<std::istream> remuxed(opener(open(CIDAT_FILE), title, audio, subpicture));
        const RemuxProperties describe = remuxProperties.load();
        if (properties != nullptr && describe != nullptr) {
            describe(*remuxed, *properties);
        }
        return remuxed.release();
    }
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

// The hrefs of the manifest's items by their ids, the first item of an id
// winning. Read once for the whole spine: a book of hundreds of content
// files would walk the manifest once per file. The ids are compared here
// rather than put into an XPath text, where a quote in an id would change
// the query.
std::unordered_map<std::string, std::string> manifestHrefs(const XMLValues& document) {
    std::unordered_map<std::string, std::string> hrefs;
    for (XMLEnum item(document, "/package/manifest/item"); !item.done(); item.next()) {
        hrefs.emplace(item.get("@id"), item.get("@href"));
    }
    return hrefs;
}

// The href of the manifest item with the id, "" when there is none.
std::string manifestHref(const std::unordered_map<std::string, std::string>& hrefs, const std::string& id) {
    const auto found = hrefs.find(id);
    return found != hrefs.end() ? found->second : std::string();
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
    const std::unordered_map<std::string, std::string> hrefs = manifestHrefs(document);

    const std::string toc = document.get("/package/spine/@toc");
    if (!toc.empty()) {
        const std::string tocPath = PackagePath::resolve(documentPath, manifestHref(hrefs, toc));
        std::istringstream tocText(PackageIdentifier::readXMLEntry(*package, archive, tocPath));
        XMLDoc navigation(tocText);
        XMLEnum navPoints(navigation, "/ncx/navMap/navPoint");
        std::size_t titleBytes = 0;
        addNavMapChapters(navPoints, std::string(), documentPath, 0, titleBytes);
    }

    _epubContentFiles.clear();
    for (XMLEnum itemref(document, "/package/spine/itemref"); !itemref.done(); itemref.next()) {
        _epubContentFiles.push_back(
            PackagePath::resolve(documentPath, manifestHref(hrefs, itemref.get("@idref"))));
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

} // namespace YEX
