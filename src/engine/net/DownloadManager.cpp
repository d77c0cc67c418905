#include "net/DownloadManager.h"

#include "base/URI.h"
#include "platform/FileSystem.h"

#include <Poco/Delegate.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NotificationCenter.h>
#include <Poco/String.h>
#include <Poco/Thread.h>

#include <algorithm>
#include <cassert>

namespace YEX {

namespace {

// The name a download's files get: the last segment of what the caller or
// the URL gave, never one that leaves the download folder (a lone "~" would
// be read as the home folder).
std::string safeFileName(const std::string& name) {
    std::string last = name;
    std::string::size_type slash = last.find_last_of('/');
    if (slash != std::string::npos)
        last = last.substr(slash + 1);
    last.erase(std::remove(last.begin(), last.end(), '\0'), last.end());
    if (last.empty() || last == "." || last == ".." || last == "~")
        return "download";
    return last;
}

// The longest name a file system of the folder takes (255 when it cannot
// tell, as for a folder not made yet).
std::size_t maxNameLength(const Poco::Path& folder) {
    const long max = QeraPlatform::maxNameLength(folder.toString());
    return max > 0 ? static_cast<std::size_t>(max) : 255;
}

// What a download adds to its base name at most: its longest extension and
// the number of a part file (".9999").
std::size_t longestDownloadSuffix() {
    std::size_t longest = 0;
    for (const std::string* ext : {&Download::CACHE_FILE_EXT, &Download::TEMP_CACHE_FILE_EXT,
                                   &Download::STATUS_FILE_EXT, &Download::DATA_FILE_EXT})
        longest = std::max(longest, ext->size());
    return 1 + longest + 5;
}

// The first bytes of text, at most length of them, cut before a UTF-8
// sequence so that no character is split.
std::string cutUTF8(const std::string& text, std::size_t length) {
    if (text.size() <= length)
        return text;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

} // namespace

Poco::Path getUniqueFileName(const Poco::Path& folder, const Poco::Path& name,
                             const std::function<bool(const std::string& fileName)>& isTaken) {
    static const char* const extensions[] = {"dlcache", "tmpdlcache", "dlinfo", "dldata"};
    auto taken = [&](const std::string& fileName) {
        const std::string full = Poco::Path(folder, fileName).toString();
        if (QeraPlatform::exists(full))
            return true;
        for (const char* ext : extensions) {
            if (QeraPlatform::exists(full + "." + ext))
                return true;
        }
        return isTaken && isTaken(fileName);
    };
    // The download files add their extensions to the name, so a name that
    // would leave them too long for a folder entry is shortened: the stem
    // loses its last characters, the extension stays (unless it takes more
    // than half the room itself, when it is cut with the rest).
    const std::size_t limit = maxNameLength(folder);
    const std::size_t room = limit > longestDownloadSuffix() ? limit - longestDownloadSuffix() : 1;
    const std::string fileName = name.getFileName();
    std::string stem = name.getBaseName();
    std::string extension = name.getExtension();
    bool dotted = fileName.size() > stem.size();
    if (dotted && extension.size() + 1 > room / 2) {
        stem = fileName;
        extension.clear();
        dotted = false;
    }
    // "a.zip" with n = 1 is "a.[1].zip"; a name without an extension gets
    // ".[1]." (what replacing its empty extension gives).
    auto candidate = [&](int n) {
        const std::string tail = n == 0 ? (dotted ? "." + extension : std::string())
                                        : Poco::format(".[%d].%s", n, extension);
        const std::size_t left = room > tail.size() ? room - tail.size() : 0;
        return cutUTF8(stem, left) + tail;
    };
    std::string result = candidate(0);
    for (int n = 1; taken(result); ++n)
        result = candidate(n);
    return Poco::Path(result);
}

DownloadManager::DownloadManager()
    : _observer(*this, &DownloadManager::handleDownloadStatusNotification) {
    _downloadPath = Poco::Path::forDirectory(Poco::Path::home());
    _downloadPath.pushDirectory("vellDVD");
    _downloadPath.pushDirectory("Downloads");
    _statusPath = _downloadPath;
    _statusPath.pushDirectory(".DownloadInfo");
    Poco::NotificationCenter::defaultCenter().addObserver(_observer);
    NetworkSettings::defaultSettings().networkTypeChanged += Poco::delegate(this, &DownloadManager::onNetworkTypeChanged);
}

DownloadManager::~DownloadManager() {
    NetworkSettings::defaultSettings().networkTypeChanged -= Poco::delegate(this, &DownloadManager::onNetworkTypeChanged);
    std::vector<Download*> downloads;
    {
        Poco::ScopedLock<Poco::Mutex> lock(_mutex);
        downloads.swap(_downloads);
        downloads.insert(downloads.end(), _deferred.begin(), _deferred.end());
        _deferred.clear();
    }
    for (Download* d : downloads)
        delete d;
    Poco::NotificationCenter::defaultCenter().removeObserver(_observer);
}

void DownloadManager::setDownloadPath(const std::string& path) {
    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    _downloadPath = Poco::Path::forDirectory(path);
}

void DownloadManager::setStatusPath(const std::string& path) {
    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    _statusPath = Poco::Path::forDirectory(path);
}

Poco::Path DownloadManager::downloadPath() const {
    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    return _downloadPath;
}

Poco::Path DownloadManager::statusPath() const {
    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    return _statusPath;
}

bool DownloadManager::isListedLocked(const std::string& baseName) const {
    // A removed download that waits for its deletion still owns its files
    // (its destructor deletes or saves them).
    for (const std::vector<Download*>* list : {&_downloads, &_deferred}) {
        for (const Download* d : *list) {
            if (d->baseName() == baseName)
                return true;
        }
    }
    return false;
}

Download* DownloadManager::requestDownload(const std::string& url, const std::string& id,
                                           const std::string& fileName, bool temporary) {
    const URI uri(url);
    if (Poco::icompare(uri.getScheme(), "http") != 0)
        throw Poco::Exception("Unsupported URL scheme");
    disposeDeferred();

    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    for (Download* d : _downloads) {
        if (!id.empty() ? d->id() == id : d->url() == uri)
            return d;
    }
    std::string name = fileName;
    if (name.empty()) {
        std::vector<std::string> segments;
        uri.getPathSegments(segments);
        if (!segments.empty())
            name = segments.back();
    }
    name = safeFileName(name);
    const Poco::Path folder = _downloadPath;
    const Poco::Path unique = getUniqueFileName(folder, Poco::Path(name), [&](const std::string& candidate) {
        return isListedLocked(Poco::Path(folder, candidate).toString());
    });
    const std::string baseName = Poco::Path(folder, unique).toString();
    Download* download = new Download(uri, baseName, id, temporary);
    _downloads.push_back(download);
    return download;
}

void DownloadManager::resumeIncompleteDownloads() {
    disposeDeferred();
    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    Poco::File folder(_downloadPath);
    if (!folder.exists())
        return;
    std::vector<std::string> paths;
    for (Poco::DirectoryIterator it(_downloadPath), end; it != end; ++it)
        paths.push_back(it.path().toString());
    for (const std::string& path : paths) {
        const Poco::Path p(path);
        const std::string extension = Poco::toLower(p.getExtension());
        Poco::Path base(p);
        base.setExtension("");
        const std::string baseName = base.toString();
        const std::string cacheName = baseName + "." + Download::CACHE_FILE_EXT;
        const std::string infoName = baseName + "." + Download::STATUS_FILE_EXT;
        if (extension == Download::CACHE_FILE_EXT || extension == Download::STATUS_FILE_EXT) {
            // A base name whose other resume file made a download already,
            // or a file deleted meanwhile (see below).
            if (isListedLocked(baseName) || !QeraPlatform::exists(path))
                continue;
            // The download loads the cache file when there is one, so the
            // cache file's entry decides for both.
            if (extension == Download::STATUS_FILE_EXT && QeraPlatform::exists(cacheName))
                continue;
            if (addOrDeleteLocked(path))
                continue;
            // A cache file that could not be used gives way to an info file
            // of the same base name, wherever the folder lists that one.
            if (extension == Download::CACHE_FILE_EXT && QeraPlatform::exists(infoName))
                addOrDeleteLocked(infoName);
        } else if (extension == Download::TEMP_CACHE_FILE_EXT) {
            if (isListedLocked(baseName))
                continue;
            removeResumeFile(path);
        }
    }
}

// Re-creates the download of a resume file; when that fails, deletes the
// resume file and the data files that belong to it.
bool DownloadManager::addOrDeleteLocked(const std::string& path) {
    try {
        addDownloadFromCacheFile(path);
        return true;
    } catch (...) {
        removeResumeFile(path);
        return false;
    }
}

// Deletes a resume file that no download uses, and its data: the data file
// beside an info file, the part files (".2", ".3", ...) of a cache file.
// Errors of the deletion are ignored.
void DownloadManager::removeResumeFile(const std::string& path) {
    auto removeQuietly = [](const std::string& name) {
        try {
            Poco::File(name).remove();
        } catch (...) {
            // Errors of the deletion are ignored: the start-up scan goes
            // on, and a file left behind is tried again at the next start.
        }
    };
    auto removeWithParts = [&](const std::string& first) {
        if (QeraPlatform::exists(first))
            removeQuietly(first);
        for (int k = 2; QeraPlatform::exists(Poco::format("%s.%d", first, k)); ++k)
            removeQuietly(Poco::format("%s.%d", first, k));
    };
    const Poco::Path p(path);
    if (Poco::toLower(p.getExtension()) == Download::STATUS_FILE_EXT) {
        removeQuietly(path);
        Poco::Path data(p);
        data.setExtension(Download::DATA_FILE_EXT);
        removeWithParts(data.toString());
        return;
    }
    removeWithParts(path);
}

Download* DownloadManager::addDownloadFromCacheFile(const std::string& path) {
    Poco::Path base(path);
    base.setExtension("");
    Download* download = new Download(URI(), base.toString(), std::string(), false);
    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    _downloads.push_back(download);
    return download;
}

Download* DownloadManager::findDownloadById(const std::string& id, bool ignoreSuffix) {
    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    for (Download* d : _downloads) {
        const std::string own = ignoreSuffix ? getBaseContentId(d->id()) : d->id();
        if (own == id)
            return d;
    }
    return nullptr;
}

std::string DownloadManager::getBaseContentId(const std::string& id) {
    if (id.size() >= 3 && id.compare(id.size() - 3, 3, "-00") == 0)
        return id.substr(0, id.size() - 3);
    return id;
}

int DownloadManager::count() const {
    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    return static_cast<int>(_downloads.size());
}

Download* DownloadManager::download(int index) {
    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    assert(index >= 0 && index < static_cast<int>(_downloads.size()));
    if (index < 0 || index >= static_cast<int>(_downloads.size()))
        throw Poco::RangeException("Download index out of range");
    return _downloads[static_cast<std::size_t>(index)];
}

std::vector<Download*> DownloadManager::downloads() const {
    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    return _downloads;
}

void DownloadManager::remove(int index) {
    Download* d = nullptr;
    {
        Poco::ScopedLock<Poco::Mutex> lock(_mutex);
        assert(index >= 0 && index < static_cast<int>(_downloads.size()));
        if (index < 0 || index >= static_cast<int>(_downloads.size()))
            throw Poco::RangeException("Download index out of range");
        d = _downloads[static_cast<std::size_t>(index)];
        _downloads.erase(_downloads.begin() + index);
    }
    dispose(d);
}

void DownloadManager::remove(const Download* download) {
    Download* d = nullptr;
    {
        Poco::ScopedLock<Poco::Mutex> lock(_mutex);
        auto it = std::find(_downloads.begin(), _downloads.end(), download);
        if (it == _downloads.end())
            return;
        d = *it;
        _downloads.erase(it);
    }
    dispose(d);
}

// Whether deleting a download must wait: on its own worker thread, while
// this thread raises one of its events (its method is still on the stack),
// and during a walk that calls into the downloads with the lock held.
bool DownloadManager::mustDeferLocked(const Download* download) const {
    return _walking > 0 || download->isWorkerThread() || download->isRaisingEventOnCurrentThread();
}

// Deletes a download that is no longer listed, outside the manager's lock
// (its destructor joins the worker, which may be waiting for that lock in
// an event handler), or leaves it for a later call when it must wait.
void DownloadManager::dispose(Download* download) {
    {
        Poco::ScopedLock<Poco::Mutex> lock(_mutex);
        if (mustDeferLocked(download)) {
            _deferred.push_back(download);
            return;
        }
    }
    delete download;
    disposeDeferred();
}

void DownloadManager::disposeDeferred() {
    std::vector<Download*> ready;
    {
        Poco::ScopedLock<Poco::Mutex> lock(_mutex);
        for (auto it = _deferred.begin(); it != _deferred.end();) {
            if (mustDeferLocked(*it)) {
                ++it;
            } else {
                ready.push_back(*it);
                it = _deferred.erase(it);
            }
        }
    }
    for (Download* d : ready)
        delete d;
}

DownloadManagerStats DownloadManager::getStats() {
    Poco::ScopedLock<Poco::Mutex> lock(_mutex);
    int active = 0;
    int percent = 0;
    int rate = 0;
    for (Download* d : _downloads) {
        const Download::Status s = d->status();
        if (s != Download::STATUS_INITIALIZING && s != Download::STATUS_DOWNLOADING)
            continue;
        ++active;
        percent += d->progress();
        const int r = d->transferRate();
        if (r > 0)
            rate += r;
    }
    return DownloadManagerStats(active, active ? percent / active : 0, rate);
}

void DownloadManager::onNetworkTypeChanged(const void*, const NetworkSettings::NetworkType& type) {
    networkTypeChanged(type);
}

void DownloadManager::networkTypeChanged(NetworkSettings::NetworkType type) {
    bool online;
    switch (type) {
    case NetworkSettings::NETWORK_ONLINE:
        online = true;
        break;
    case NetworkSettings::NETWORK_OFFLINE:
        online = false;
        break;
    case NetworkSettings::NETWORK_ONLINE_MOBILE: {
        NetworkSettings& settings = NetworkSettings::defaultSettings();
        Poco::FastMutex::ScopedLock settingsLock(settings.mutex);
        online = settings.allowMobileDownloads;
        break;
    }
    default:
        return;
    }
    {
        // suspend() raises the status event on this thread: its handlers
        // may request and remove downloads. Walk a copy, skip what was
        // removed meanwhile, and delete removed downloads only after the
        // walk (the lock is held throughout; deleting joins a worker that
        // may be waiting for it).
        Poco::ScopedLock<Poco::Mutex> lock(_mutex);
        struct Walk {
            int& count;
            explicit Walk(int& c) : count(c) { ++count; }
            ~Walk() { --count; }
        } walk(_walking);
        const std::vector<Download*> downloads = _downloads;
        for (Download* d : downloads) {
            if (std::find(_downloads.begin(), _downloads.end(), d) == _downloads.end())
                continue;
            if (online) {
                if (d->status() == Download::STATUS_SUSPENDED && !d->isManuallySuspended())
                    d->resume();
            } else if (d->status() == Download::STATUS_DOWNLOADING) {
                d->suspend(false);
            }
        }
    }
    disposeDeferred();
}

void DownloadManager::handleDownloadStatusNotification(DownloadStatusNotification* notification) {
    notification->release();
}

} // namespace YEX
