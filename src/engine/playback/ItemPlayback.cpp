/*
 * Turns a library item into playback parameters and the URL that plays it. Each function builds
 * its object under a unique_ptr and hands it out as a raw pointer only after the setup steps, so
 * an exception in one of them frees it. An EPUB book also gets its viewer page, description and
 * policies as in-memory files, while createPlaybackServer goes further and puts the parameters on
 * a running server.
 */
#include "playback/ItemPlayback.h"

#include "base/ZipArchive.h"
#include "library/ContentManager.h"
#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackHTTPServerParams.h"
#include "playback/ReaderContentPolicy.h"

#include <Poco/Exception.h>
#include <Poco/FileStream.h>
#include <Poco/SharedPtr.h>

#include <memory>

namespace YEX {

const std::string ItemPlayback::BLANK_PAGE = "<html><head></head><body></body></html>";

namespace {

std::string findResource(const ContentItem& item, const std::string& name) {
    // An item without a manager gives "", which callers treat like a missing viewer.
    return item.getManager() != nullptr ? item.getManager()->findResource(name) : std::string();
}

// The EPUB viewer is served from the book's own base URL.
void addEPubViewerFiles(ContentItem& item, PlaybackHTTPServerParams& params) {
    const std::string viewer = findResource(item, "viewer_epub.vellpackage");
    // No viewer is not an error: the book keeps its parameters and policy, just without the
    // in-memory files.
    if (viewer.empty()) {
        return;
    }
    Poco::FileInputStream viewerFile(viewer, std::ios::in);
    // Only a real read error throws; reaching the end of the file does not.
    viewerFile.exceptions(std::ios::badbit);
    const ZipArchive viewerPackage(viewerFile);
    const std::string page = viewerPackage.getFileAsString("CONTENT/index.html");

    // Opened as CIDAT_FILE whatever access the parameters were created with.
    std::unique_ptr<std::istream> book(item.open(CIDAT_FILE));
    if (!book) {
        throw Poco::IOException("The item's data cannot be opened");
    }
    const ZipArchive bookPackage(*book);
    const std::string description = item.getContentDescriptionJSON(bookPackage);

    // The page asks for the reader files with the set's token; its
    // scripts are the only ones the book's policy lets run.
    const std::string published = ReaderContentPolicy::withReaderToken(page, params.getReaderToken());
    params.memoryFiles()["__viewer.html"] = published;
    // The policy is computed from the very text that is served, after the token went in; a later
    // change to the page would leave the two out of step.
    params.setMemoryFilePolicy("__viewer.html", ReaderContentPolicy::forViewerPage(published));
    params.memoryFiles()["__contentdesc.json"] = description;
    params.memoryFiles()["blank.html"] = ItemPlayback::BLANK_PAGE;
}

} // namespace

std::string ItemPlayback::createPlaybackParams(ContentItem& item, ContentItemDataAccessType access,
                                               PlaybackHTTPServerParams*& params) {
    std::unique_ptr<PlaybackHTTPServerParams> created(new PlaybackHTTPServerParams(&item, access));
    if (item.getDownload() != nullptr) {
        created->setDownload(item.getDownload());
    }
    created->initFileInformation();
    if (item.getContentType() == ContentItem::CT_EPUB) {
        // A book's markup runs no script wherever it shows.
        created->setContentSecurityPolicy(ReaderContentPolicy::BOOK);
        addEPubViewerFiles(item, *created);
    }
    params = created.release();
    return params->getPlayURL();
}

std::string ItemPlayback::createPlaybackParams(ContentItem& item, PlaybackHTTPServerParams*& params) {
    return createPlaybackParams(item, CIDAT_DEFAULT, params);
}

std::string ItemPlayback::createViewerParams(ContentItem& item, const std::string& kind,
                                             PlaybackHTTPServerParams*& params) {
    // For example, the kind "pdf" looks up "viewer_pdf.vellpackage" and gets the request id
    // "_pdf".
    const std::string resource = findResource(item, "viewer_" + kind + ".vellpackage");
    if (resource.empty()) {
        return std::string();
    }
    std::unique_ptr<PlaybackHTTPServerParams> created(new PlaybackHTTPServerParams(&item, CIDAT_DEFAULT));
    created->setPackageFile(resource);
    created->setContentType(ContentItem::CT_PACKAGE);
    created->setRequestId("_" + kind);
    created->initPackageFileInformation();
    created->setReadFromZip(true);
    params = created.release();
    return params->getPlayURL();
}

std::string ItemPlayback::createPlaybackServer(ContentItem& item, PlaybackHTTPServer*& server) {
    item.prepare();
    PlaybackHTTPServerParams* created = nullptr;
    const std::string url = createPlaybackParams(item, CIDAT_DEFAULT, created);
    // Takes over the raw pointer at once, so the parameters are freed if creating or starting the
    // server throws.
    const Poco::SharedPtr<PlaybackHTTPServerParams> published(created);
    std::unique_ptr<PlaybackHTTPServer> own(new PlaybackHTTPServer(PlaybackHTTPServerParams::SERVER_HOST));
    // Added before the start, so the URL's parameters are already there when the first request
    // comes.
    own->addParams(published);
    own->start();
    server = own.release();
    return url;
}

} // namespace YEX
