// How a library item is published on the playback server: its playback
// parameters, the parameters of a built-in viewer package shown with it,
// and a playback server of its own. The item's side of playback, kept in
// the playback layer because the item (library layer) cannot see it.
#pragma once

#include "library/item/ContentItem.h"

#include <string>

namespace YEX {

class PlaybackHTTPServer;
class PlaybackHTTPServerParams;

class ItemPlayback {
public:
    // The contents of "blank.html", the empty page of the EPUB viewer.
    static const std::string BLANK_PAGE;

    // New parameters for the item (a fresh request id), given the item's
    // download, with their file information; an EPUB book gets the
    // viewer page (holding the set's reader token), its description and
    // the blank page as in-memory files when the resource
    // "viewer_epub.vellpackage" exists, and the content security policies
    // of ReaderContentPolicy. The parameters
    // go to the caller (who owns them) only when everything succeeded;
    // errors of the package propagate and leave the out pointer as it was.
    // Returns the play URL.
    static std::string createPlaybackParams(ContentItem& item, ContentItemDataAccessType access,
                                            PlaybackHTTPServerParams*& params);
    static std::string createPlaybackParams(ContentItem& item, PlaybackHTTPServerParams*& params);

    // The parameters of the built-in viewer package "viewer_" + kind +
    // ".vellpackage" (request id "_" + kind, served as an HTML package),
    // or "" with the out pointer unchanged when there is no such resource.
    static std::string createViewerParams(ContentItem& item, const std::string& kind,
                                          PlaybackHTTPServerParams*& params);

    // Prepares the item, publishes its parameters (access CIDAT_DEFAULT) on
    // a new running server on 127.0.0.1, owned by the caller, and returns
    // the play URL.
    static std::string createPlaybackServer(ContentItem& item, PlaybackHTTPServer*& server);
};

} // namespace YEX
