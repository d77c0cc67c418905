// Publishes one movie package on the playback server and serves it until
// standard input closes: the server side of bench/playback-server.sh.
//
//   playback_serve file <package>
//       the package as stored (its "AV_TS.DAT" is what is served);
//   playback_serve download <url> <folder>
//       a library in the folder downloads the package from the URL while
//       it is served (a reader far ahead is served first by the download).
//
// Prints the play URL on the first line, and on exit the count of
// connections the server refused (none while it runs: those beyond its four
// threads wait in the listen backlog).
#include "library/ContentManager.h"
#include "library/item/ContentItem.h"
#include "playback/ItemPlayback.h"
#include "playback/PlaybackHTTPServer.h"
#include "playback/PlaybackHTTPServerParams.h"

#include <Poco/Thread.h>

#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "file" && argc == 3) || (mode == "download" && argc == 4))) {
        std::cerr << "usage: playback_serve file <package> | download <url> <folder>\n";
        return 2;
    }
    try {
        YEX::ContentManager manager;
        std::unique_ptr<YEX::ContentItem> local;
        YEX::ContentItem* item = nullptr;
        if (mode == "file") {
            YEX::URI location;
            location.setScheme("file");
            location.setRawPath(argv[2]);
            local.reset(new YEX::ContentItem(&manager, location, YEX::ContentItem::CT_MOVIE, false));
            item = local.get();
        } else {
            const std::string folder = argv[3];
            manager.setStatusPath(folder + "/.DownloadStatus");
            manager.setContentPath(folder + "/Downloads");
            manager.activate();
            while (manager.getStatus() != YEX::ContentManager::STATUS_READY) {
                Poco::Thread::sleep(50);
            }
            item = manager.requestItemForURL(YEX::URI(argv[2]), "bench-1", "", false, true);
            if (item == nullptr || item->getDownload() == nullptr) {
                std::cerr << "no download for " << argv[2] << "\n";
                return 1;
            }
            item->setContentType(YEX::ContentItem::CT_MOVIE);
            item->startDownload();
        }
        YEX::PlaybackHTTPServerParams* created = nullptr;
        const std::string url = YEX::ItemPlayback::createPlaybackParams(*item, created);
        const Poco::SharedPtr<YEX::PlaybackHTTPServerParams> params(created);
        YEX::PlaybackHTTPServer server(YEX::PlaybackHTTPServerParams::SERVER_HOST);
        server.addParams(params);
        server.start();
        std::cout << url << std::endl;
        std::string line;
        while (std::getline(std::cin, line)) {
            // Serves until the input closes.
        }
        std::cout << "refused " << server.refusedConnections() << std::endl;
        server.stop();
        server.removeParams(params);
    } catch (const Poco::Exception& e) {
        std::cerr << e.displayText() << "\n";
        return 1;
    }
    return 0;
}
