// Owns every download of the process: creates downloads for URLs, hands out
// the existing one when the same download is asked for again, re-creates at
// start-up the downloads whose files lie in the download folder, suspends
// and resumes downloads when the kind of network connection changes, and
// sums up the running downloads.
#pragma once

#include "net/Download.h"
#include "net/DownloadStatusNotification.h"
#include "net/NetworkSettings.h"

#include <Poco/Mutex.h>
#include <Poco/Observer.h>
#include <Poco/Path.h>

#include <functional>
#include <string>
#include <vector>

namespace YEX {

class DownloadManagerStats {
public:
    DownloadManagerStats(int count = 0, int percentage = 0, int rate = 0)
        : count(count), percentage(percentage), rate(rate) {}

    int count;      // downloads initializing or downloading
    int percentage; // their average progress
    int rate;       // their summed transfer rate in KiB/s
};

// A file name (the name only) under which nothing exists yet in the folder:
// neither a file of that name nor a file of that name with one of the
// download extensions ("dlcache", "tmpdlcache", "dlinfo", "dldata"), nor a
// name that isTaken reports. "a.zip" becomes "a.[1].zip", "a.[2].zip", ...
// A name too long to take the download extensions in a folder entry loses
// the last characters of its stem (whole UTF-8 characters); the extension
// stays.
Poco::Path getUniqueFileName(const Poco::Path& folder, const Poco::Path& name,
                             const std::function<bool(const std::string& fileName)>& isTaken = nullptr);

class DownloadManager {
public:
    // Download folder ~/vellDVD/Downloads, status folder .DownloadInfo in it;
    // observes download status notifications and the network type.
    DownloadManager();
    // Deletes every download in list order (each settles its files).
    ~DownloadManager();

    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    void setDownloadPath(const std::string& path);
    void setStatusPath(const std::string& path);
    Poco::Path downloadPath() const;
    Poco::Path statusPath() const;

    // The existing download of the id (or, with an empty id, of the URL),
    // whatever its status, or a new one under a unique name in the download
    // folder. Throws Poco::Exception "Unsupported URL scheme" for any scheme
    // but http.
    Download* requestDownload(const std::string& url, const std::string& id, const std::string& fileName,
                              bool temporary);
    // Re-creates the downloads of the "dlcache" and "dlinfo" files of the
    // download folder; files that cannot be loaded, and "tmpdlcache" files,
    // are deleted with their data files.
    void resumeIncompleteDownloads();
    // Re-creates one download from its files; the constructor's exceptions
    // reach the caller.
    Download* addDownloadFromCacheFile(const std::string& path);

    Download* findDownloadById(const std::string& id, bool ignoreSuffix);
    // The id without a trailing "-00".
    static std::string getBaseContentId(const std::string& id);

    int count() const;
    Download* download(int index); // 0 <= index < count()
    // The listed downloads, taken at once under the list's lock (an index
    // walk over count() and download(i) can run past a removal).
    std::vector<Download*> downloads() const;
    void remove(int index);
    void remove(const Download* download);

    DownloadManagerStats getStats();

    // NETWORK_OFFLINE suspends the running downloads; NETWORK_ONLINE
    // resumes those that the network suspended; NETWORK_ONLINE_MOBILE acts
    // as NETWORK_ONLINE when mobile downloads are allowed, as
    // NETWORK_OFFLINE otherwise.
    void networkTypeChanged(NetworkSettings::NetworkType type);
    void handleDownloadStatusNotification(DownloadStatusNotification* notification);

private:
    void onNetworkTypeChanged(const void* sender, const NetworkSettings::NetworkType& type);
    bool isListedLocked(const std::string& baseName) const;
    bool addOrDeleteLocked(const std::string& path);
    static void removeResumeFile(const std::string& path);
    bool mustDeferLocked(const Download* download) const;
    void dispose(Download* download);
    void disposeDeferred();

    std::vector<Download*> _downloads;
    Poco::Path _downloadPath;
    Poco::Path _statusPath;
    Poco::Observer<DownloadManager, DownloadStatusNotification> _observer;
    mutable Poco::Mutex _mutex; // recursive
    // Downloads removed on their own worker thread, by a handler of their
    // own event, or during a walk over the list: deleted later from another
    // thread (or by the destructor), since deleting joins the worker and
    // the download's own method may still be on the stack. They keep their
    // base names until then.
    std::vector<Download*> _deferred;
    int _walking = 0; // walks over the list that call into the downloads; guarded by _mutex
};

} // namespace YEX
