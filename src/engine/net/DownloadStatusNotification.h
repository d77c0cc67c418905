// Posted to Poco's default notification centre when every byte of a
// download is present (ALL_BYTES_PRESENT, before the verification) and
// when a download fails (FAILED). The download manager observes it.
#pragma once

#include <Poco/Notification.h>

namespace YEX {

class Download;

class DownloadStatusNotification : public Poco::Notification {
public:
    enum Code { ALL_BYTES_PRESENT = 3, FAILED = 4 };

    DownloadStatusNotification(Download* download, int code) : _download(download), _code(code) {}

    Download* download() const { return _download; }
    int code() const { return _code; }

private:
    Download* _download; // not owned
    int _code;
};

} // namespace YEX
