// The way to a download for objects that may outlive it: a download stream
// that a playback connection still holds while its item removes the
// download. The download closes its link when it is destroyed, after it has
// woken its readers; an access through a closed link fails with
// Poco::Exception "Download closed" and touches nothing of the download.
#pragma once

#include <mutex>
#include <shared_mutex>

namespace YEX {

class Download;

class DownloadLink {
public:
    explicit DownloadLink(Download& download) : _download(&download) {}

    DownloadLink(const DownloadLink&) = delete;
    DownloadLink& operator=(const DownloadLink&) = delete;

    // Keeps the download from being destroyed while it lives (the
    // download's destructor waits for it), or holds nothing once the link
    // is closed. Keep it for one call: a reader that waits inside the
    // download leaves at once when the download is being destroyed.
    class Access {
    public:
        explicit Access(DownloadLink& link) : _lock(link._mutex), _download(link._download) {}

        Download* get() const { return _download; } // null once closed
        // Throw Poco::Exception "Download closed" once closed.
        Download& operator*() const;
        Download* operator->() const { return &**this; }

    private:
        std::shared_lock<std::shared_mutex> _lock;
        Download* _download;
    };

    // By the download's destructor: waits until no access is under way.
    void close();

    // The text of the failure of an access through a closed link.
    static const char* const CLOSED_TEXT;

private:
    std::shared_mutex _mutex;
    Download* _download;
};

} // namespace YEX
