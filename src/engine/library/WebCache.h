// Small web resources (covers of library items, images of shop titles) kept
// by their URL in the SQLite database "vp_thumbs.db" in the content folder,
// so that each crosses the network once. Entries never expire; reset
// empties the cache.
//
// Sources by URL scheme: "cmip" the cover inside a library item's package
// ("cmip://item/<content id>"), "file" a local file, but only for URLs that
// the engine made with localFileURL (a cover URL the service names must not
// have any local file read into the cache), anything else an HTTP(S) GET
// whose body is read to its end and refused above MAX_RESOURCE_SIZE.
//
// Synchronous look-ups run on the caller's thread; queued requests are
// served by the cache's one worker thread, which announces each result
// through dataAvailable (sender null) and keeps one keep-alive HTTP session
// for them. One mutex guards the queue, the cancelled owner and the lazy
// opening of the database; another serialises the statements on its one
// session. Neither is held during a fetch or the event.
#pragma once

#include "library/WebCacheData.h"

#include <Poco/BasicEvent.h>
#include <Poco/Event.h>
#include <Poco/Mutex.h>
#include <Poco/RunnableAdapter.h>
#include <Poco/SharedPtr.h>
#include <Poco/Thread.h>

#include <atomic>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Poco {
namespace Data {
class Session;
}
} // namespace Poco

namespace YEX {

class ContentManager;
class WebSession;

class WebCache {
public:
    // 16 MiB: no image of a shop or a cover comes near it.
    static constexpr std::size_t MAX_RESOURCE_SIZE = 16u * 1024u * 1024u;

    // Starts the worker; the database opens at its first use.
    explicit WebCache(const ContentManager* manager);
    // Drops the queue, stops and joins the worker (a fetch under way ends
    // first and may still be announced), closes the database.
    ~WebCache();

    WebCache(const WebCache&) = delete;
    WebCache& operator=(const WebCache&) = delete;

    // The stored bytes of the URL; empty when none. Never fetches.
    std::vector<unsigned char> getCacheEntry(const std::string& url);
    // Look-up, else fetch and store, on the caller's thread; errors of the
    // source reach the caller.
    std::vector<unsigned char> requestData(const std::string& url);
    // Queues a request for the worker; an empty URL is ignored.
    void request(const std::string& url, void* context, void* owner);
    // With an owner: drops that owner's queued requests and keeps a fetch
    // of that owner under way from being announced. With null: drops every
    // queued request.
    void cancelPendingRequests(void* owner);
    // Drops the queue and every stored entry.
    void reset();

    // The "file" URL of a local file that the engine itself names (the
    // path is not checked); only URLs made so are read from the disk.
    std::string localFileURL(const std::string& path);

    // Empty when the manager had no content folder at the cache's creation:
    // such a cache has no database, finds nothing stored and stores nothing.
    const std::string& databasePath() const { return _databasePath; }

    Poco::BasicEvent<const WebCacheData> dataAvailable;

private:
    Poco::Data::Session& getSession();
    std::vector<unsigned char> requestDataWithKeepAlive(const std::string& url,
                                                        std::unique_ptr<WebSession>* keptSession);
    std::vector<unsigned char> fetch(const std::string& url, std::unique_ptr<WebSession>* keptSession);
    std::vector<unsigned char> fetchHTTP(const std::string& url, std::unique_ptr<WebSession>* keptSession);
    void store(const std::string& url, const std::vector<unsigned char>& data);
    void handleRequests();

    std::unique_ptr<Poco::Data::Session> _session;
    std::string _databasePath;
    Poco::RunnableAdapter<WebCache> _worker;
    Poco::FastMutex _mutex;           // queue, cancelled owner, session creation, file URLs
    Poco::FastMutex _statementMutex;  // statements on _session
    std::deque<Poco::SharedPtr<WebCacheData>> _queue;
    Poco::Thread _thread;
    Poco::Event _wakeUp{Poco::Event::EVENT_AUTORESET};
    void* _cancelledOwner = nullptr;
    std::atomic<bool> _stop{false};
    const ContentManager* _manager; // not owned
    std::set<std::string> _localFileURLs;
};

} // namespace YEX
