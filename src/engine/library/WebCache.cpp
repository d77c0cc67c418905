/*
 * Fetches resources by URL and keeps their bytes in an SQLite table, so that a later request for
 * the same URL needs no fetch. requestData works on the caller's thread, while request() queues
 * the URL for one worker, which takes the same path and then raises dataAvailable. _mutex guards
 * the queue, the cancelled owner, the known file URLs and the opening of the session;
 * _statementMutex keeps statements on the shared session apart. The two are not held together, and
 * neither is held during a fetch.
 */
#include "library/WebCache.h"

#include "base/FileManager.h"
#include "base/URI.h"
#include "library/ContentManager.h"
#include "library/item/ContentItem.h"
#include "net/WebRequestBase.h"
#include "net/WebRequestPoco.h"
#include "net/WebSession.h"
#include "net/WebSessionPoco.h"

#include <Poco/Data/LOB.h>
#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Path.h>
#include <Poco/Timestamp.h>

using namespace Poco::Data::Keywords;

namespace YEX {

namespace {

// The UNIQUE url is what lets store() leave an existing row alone with INSERT OR IGNORE.
const std::string CREATE_TABLE = "CREATE TABLE IF NOT EXISTS Entries (id INTEGER NOT NULL PRIMARY KEY "
                                 "AUTOINCREMENT, url TEXT UNIQUE NULL, data BLOB NULL, date INTEGER);";

// Reads the rest of a stream, refusing more than the cap.
std::vector<unsigned char> readCapped(std::istream& in, std::size_t cap) {
    std::vector<unsigned char> data;
    char block[16384];
    while (in) {
        in.read(block, sizeof(block));
        // A short last read puts the stream in a failed state, yet gcount() still tells how many
        // bytes came, so the tail is kept before the loop ends.
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0) {
            break;
        }
        // Tested before the block is added, so the buffer never exceeds the cap; exactly the cap
        // is accepted. With a cap of 100000, six full blocks make 98304, a further 1696 bytes pass
        // and 1697 throw.
        if (data.size() + got > cap) {
            throw Poco::DataFormatException("Web resource too large");
        }
        data.insert(data.end(), block, block + got);
    }
    return data;
}

} // namespace

std::vector<unsigned char> WebCacheData::loadDataFromStream(std::istream& in, int length) {
    // A zero or negative length gives an empty result without touching the stream.
    if (length <= 0) {
        return std::vector<unsigned char>();
    }
    std::vector<unsigned char> data(static_cast<std::size_t>(length), 0);
    in.read(reinterpret_cast<char*>(data.data()), length);
    return data;
}

WebCache::WebCache(const ContentManager* manager) : _worker(*this, &WebCache::handleRequests), _manager(manager) {
    Poco::Data::SQLite::Connector::registerConnector();
    // Without a content folder there is nowhere to keep the database: the
    // cache then fetches every time and keeps nothing (never a file in the
    // working folder).
    if (!manager->getContentPath().empty()) {
        Poco::Path path(manager->getContentPath());
        // Makes the last part count as a folder: "/data/books" gives "/data/books/vp_thumbs.db".
        // Otherwise setFileName would replace "books" itself.
        path.makeDirectory();
        path.setFileName("vp_thumbs.db");
        _databasePath = path.toString();
    }
    // Started last, because the worker reads _databasePath without a lock.
    _thread.setName("Web Cache");
    _thread.start(_worker);
}

WebCache::~WebCache() {
    // Set before the wake-up, so that the woken worker sees it and leaves its loop. A fetch under
    // way is waited for in join(), and the session is closed only after that, as the worker may be
    // using it.
    _stop = true;
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        _queue.clear();
    }
    _wakeUp.set();
    _thread.join();
    if (_session) {
        try {
            _session->close();
        } catch (...) {
            // The destructor throws nothing; the session goes all the same.
        }
    }
}

Poco::Data::Session& WebCache::getSession() {
    // Opened on first use, under the lock so that two threads cannot both open it. The member is
    // set only after the table exists, so a failed attempt is repeated by the next call. The
    // reference stays good after the lock is released, because the session is not replaced before
    // the destructor. Callers first check that _databasePath is not empty.
    Poco::FastMutex::ScopedLock lock(_mutex);
    if (!_session) {
        Poco::File(Poco::Path(_databasePath).parent()).createDirectories();
        // Asked before the session is opened, since opening creates the file; the storage type is
        // set only on a new one.
        const bool existed = Poco::File(_databasePath).exists();
        std::unique_ptr<Poco::Data::Session> session(new Poco::Data::Session("SQLite", _databasePath, 60));
        *session << CREATE_TABLE, now;
        if (!existed) {
            FileManager::setFileStorageType(_databasePath, FileManager::FILE_STORAGE_APPLICATION_DATA);
        }
        _session = std::move(session);
    }
    return *_session;
}

std::vector<unsigned char> WebCache::getCacheEntry(const std::string& url) {
    if (_databasePath.empty()) {
        return std::vector<unsigned char>();
    }
    Poco::Data::Session& session = getSession();
    Poco::FastMutex::ScopedLock lock(_statementMutex);
    Poco::Data::BLOB blob;
    // use() binds a non-const variable by reference, so the URL is copied into one that lives
    // until the statement has run.
    std::string key = url;
    session << "SELECT data FROM Entries WHERE url=?", use(key), into(blob), now;
    // Without a matching row the blob stays empty, so an empty result means "not cached" to the
    // caller.
    return std::vector<unsigned char>(blob.rawContent(), blob.rawContent() + blob.size());
}

std::vector<unsigned char> WebCache::requestData(const std::string& url) {
    return requestDataWithKeepAlive(url, nullptr);
}

std::vector<unsigned char> WebCache::requestDataWithKeepAlive(const std::string& url,
                                                              std::unique_ptr<WebSession>* keptSession) {
    if (url.empty()) {
        return std::vector<unsigned char>();
    }
    // A stored entry is returned whatever its age; the date column is not consulted, and reset()
    // is what clears entries.
    std::vector<unsigned char> data = getCacheEntry(url);
    if (!data.empty()) {
        return data;
    }
    data = fetch(url, keptSession);
    // An empty result is not stored, so the next request for that URL fetches again.
    if (!data.empty()) {
        store(url, data);
    }
    return data;
}

std::vector<unsigned char> WebCache::fetch(const std::string& url, std::unique_ptr<WebSession>* keptSession) {
    const URI uri(url);
    const std::string scheme = uri.getScheme();
    if (scheme == "cmip") {
        // "cmip://item/<content id>": the path's first segment.
        std::vector<std::string> segments;
        uri.getPathSegments(segments);
        ContentItem* item = segments.empty() ? nullptr : _manager->findItemByID(segments.front());
        if (item == nullptr) {
            return std::vector<unsigned char>();
        }
        return item->extractImageData(ContentItem::IMAGE_ORIGINAL);
    }
    if (scheme == "file") {
        bool known = false;
        {
            // A file is read only if localFileURL() issued this very URL; the whole text is
            // compared, so another spelling of the same path is refused.
            Poco::FastMutex::ScopedLock lock(_mutex);
            known = _localFileURLs.count(url) != 0;
        }
        if (!known) {
            throw Poco::Exception("Unsupported URL scheme", url);
        }
        Poco::FileInputStream in(uri.getPath());
        return readCapped(in, MAX_RESOURCE_SIZE);
    }
    return fetchHTTP(url, keptSession);
}

std::vector<unsigned char> WebCache::fetchHTTP(const std::string& url, std::unique_ptr<WebSession>* keptSession) {
    const URI uri(url);
    WebSession* session = nullptr;
    // With a null pointer the request gets no session. Otherwise the first call fills the caller's
    // holder and later calls reuse that session, which the caller goes on owning.
    if (keptSession != nullptr) {
        if (!*keptSession) {
            keptSession->reset(WebRequestPoco::createSession(uri, true));
        }
        session = keptSession->get();
    }
    WebRequestPoco request(uri, nullptr, session);
    Poco::Net::HTTPResponse response;
    std::istream& body = request.receive(response);
    // Read to the end: after gzip or deflate decoding Content-Length is not
    // the size of what arrives, and a server may send none.
    std::vector<unsigned char> data = readCapped(body, MAX_RESOURCE_SIZE);
    // A plain body that ends before its announced length is not stored as
    // if it were complete.
    if (!response.has(CONTENT_ENCODING) && response.hasContentLength() &&
        static_cast<Poco::UInt64>(response.getContentLength64()) > data.size()) {
        // For example, 600 bytes of an announced 1000 end here, and the exception keeps
        // requestDataWithKeepAlive from reaching store().
        throw Poco::Net::MessageException("Incomplete answer", url);
    }
    return data;
}

void WebCache::store(const std::string& url, const std::vector<unsigned char>& data) {
    if (_databasePath.empty()) {
        return;
    }
    Poco::Data::Session& session = getSession();
    Poco::FastMutex::ScopedLock lock(_statementMutex);
    std::string key = url;
    Poco::Data::BLOB blob(data.data(), data.size());
    Poco::Int64 date = static_cast<Poco::Int64>(Poco::Timestamp().epochTime());
    // Two threads may fetch one URL at once: the first stored bytes stay.
    session << "INSERT OR IGNORE INTO Entries (url,data, date) VALUES(?, ?, ?)", use(key), use(blob), use(date),
        now;
}

void WebCache::request(const std::string& url, void* context, void* owner) {
    if (url.empty()) {
        return;
    }
    Poco::SharedPtr<WebCacheData> data(new WebCacheData(url, context, owner));
    // Only queues the request; the answer comes later through dataAvailable, on the worker's
    // thread. A URL queued twice is served twice, the second time from the table if the first was
    // stored.
    Poco::FastMutex::ScopedLock lock(_mutex);
    _queue.push_back(data);
    _wakeUp.set();
}

void WebCache::cancelPendingRequests(void* owner) {
    Poco::FastMutex::ScopedLock lock(_mutex);
    if (owner == nullptr) {
        _queue.clear();
        return;
    }
    for (auto it = _queue.begin(); it != _queue.end();) {
        if ((*it)->owner == owner) {
            it = _queue.erase(it);
        } else {
            ++it;
        }
    }
    // A request the worker has already taken is no longer in the queue. Its owner is noted here,
    // and the worker checks the note before announcing; the bytes are still fetched and stored.
    _cancelledOwner = owner;
}

void WebCache::reset() {
    // Waiting requests go first, so that they do not refill the table after it is emptied.
    cancelPendingRequests(nullptr);
    if (_databasePath.empty()) {
        return;
    }
    Poco::Data::Session& session = getSession();
    Poco::FastMutex::ScopedLock lock(_statementMutex);
    session << "DELETE FROM Entries", now;
}

std::string WebCache::localFileURL(const std::string& path) {
    URI uri;
    uri.setScheme("file");
    uri.setPath(path);
    const std::string url = uri.toString();
    Poco::FastMutex::ScopedLock lock(_mutex);
    _localFileURLs.insert(url);
    return url;
}

void WebCache::handleRequests() {
    std::unique_ptr<WebSession> keptSession;
    while (!_stop) {
        _wakeUp.wait();
        // One wake-up serves the queue until it is empty, since several requests may have arrived
        // before the worker woke.
        while (!_stop) {
            Poco::SharedPtr<WebCacheData> data;
            {
                Poco::FastMutex::ScopedLock lock(_mutex);
                if (_queue.empty()) {
                    break;
                }
                data = _queue.front();
                _queue.pop_front();
                // Cleared in the same locked step that takes a request, so a cancellation touches
                // only the request then in progress. If an owner cancels during its first request
                // and then queues a second, the second is announced.
                _cancelledOwner = nullptr;
            }
            try {
                data->data = requestDataWithKeepAlive(data->url, &keptSession);
            } catch (...) {
                // A queued request that fails is dropped without a word; the
                // next one is served.
                continue;
            }
            bool announce = !data->data.empty();
            {
                Poco::FastMutex::ScopedLock lock(_mutex);
                // The null test is needed because _cancelledOwner is usually null too: without it,
                // a request with no owner would look cancelled.
                announce = announce && (data->owner == nullptr || data->owner != _cancelledOwner);
            }
            if (announce) {
                try {
                    // Called without _mutex, so a subscriber may call request() or
                    // cancelPendingRequests(), which lock it, without a deadlock.
                    dataAvailable.notify(nullptr, *data);
                } catch (...) {
                    // A subscriber that fails must not end the worker: the
                    // other requests are still to be served.
                }
            }
        }
    }
}

} // namespace YEX
