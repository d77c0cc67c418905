// A seekable input stream over the file of a download that may still be
// arriving: whatever part of the file a read needs is fetched before
// anything else while the reader waits. A suspended download, and one that
// init() has set up but nobody has started, is resumed by the first read; a
// size query starts nothing. The stream may outlive its download: it
// reaches the download through the download's link, and once the download
// is gone every read and size query fails with "Download closed".
#pragma once

#include "base/DataSourceStreamBuf.h"
#include "net/Download.h"

#include <Poco/Event.h>

#include <istream>
#include <memory>

namespace YEX {

class DownloadStreamBuf : public DataSourceStreamBuf {
public:
    explicit DownloadStreamBuf(Download& download);
    ~DownloadStreamBuf() override;

    // The download's total size; waits for its probe when it is not known,
    // without resuming a suspended download.
    Poco::UInt64 getDataSourceSize() override;

protected:
    // Throws Poco::Exception with the download's error text when it failed.
    int readFromDataSource(char* buffer, int length) override;

private:
    void checkInputFile();
    void onDownloadStatusChanged(const void* sender, const Download::Status& status);

    std::shared_ptr<DownloadLink> _link;
    Download::ReadStreams _streams;
    bool _opened = false;
    unsigned _generation = 0;
    Poco::Event _readyEvent{Poco::Event::EVENT_AUTORESET};
};

class DownloadStream : public std::istream {
public:
    explicit DownloadStream(Download& download);
    ~DownloadStream() override;

    DownloadStreamBuf* rdbuf() { return &_buf; }

private:
    DownloadStreamBuf _buf;
};

} // namespace YEX
