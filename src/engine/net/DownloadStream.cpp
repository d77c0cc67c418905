#include "net/DownloadStream.h"

#include "base/FileReadStream.h"
#include "net/NetworkCancel.h"

#include <Poco/Delegate.h>
#include <Poco/Exception.h>

namespace YEX {

namespace {

bool isRunningOrSettled(int status) {
    return status >= Download::STATUS_DOWNLOADING && status <= Download::STATUS_VERIFYING;
}

} // namespace

DownloadStreamBuf::DownloadStreamBuf(Download& download) : DataSourceStreamBuf(16384), _link(download.link()) {
    download.statusChanged += Poco::delegate(this, &DownloadStreamBuf::onDownloadStatusChanged);
    if (isRunningOrSettled(download.status()))
        _readyEvent.set();
}

DownloadStreamBuf::~DownloadStreamBuf() {
    _readyEvent.set();
    // A download that is gone took its event, and this delegate, with it.
    DownloadLink::Access download(*_link);
    if (download.get())
        download->statusChanged -= Poco::delegate(this, &DownloadStreamBuf::onDownloadStatusChanged);
}

void DownloadStreamBuf::onDownloadStatusChanged(const void*, const Download::Status& status) {
    if (isRunningOrSettled(status))
        _readyEvent.set();
}

void DownloadStreamBuf::checkInputFile() {
    {
        DownloadLink::Access download(*_link);
        // Streams opened before a restart from nothing belong to deleted
        // files, and a part added since needs its stream.
        if (_opened && _generation == download->generation() &&
            _streams.size() == download->dataFileNames().size())
            return;
        // A suspended download, and one that init() has set up but nobody
        // has started yet, is started: a reader that needs data wants it to
        // run.
        const Download::Status status = download->status();
        if (status == Download::STATUS_SUSPENDED ||
            (status == Download::STATUS_INITIALIZING && download->isInitialized()))
            download->resume();
    }
    // Wait without holding the download, which may go meanwhile; a cancel
    // of the job the reading thread works for ends the wait, as it ends
    // the waits inside the download.
    for (;;) {
        {
            DownloadLink::Access download(*_link);
            if (isRunningOrSettled(download->status()))
                break;
        }
        NetworkCancel::throwIfCancelled();
        _readyEvent.tryWait(250);
    }
    DownloadLink::Access download(*_link);
    if (download->status() == Download::STATUS_FAILED) {
        _opened = false;
        throw Poco::Exception(download->errorText());
    }
    _streams.clear();
    _opened = false;
    _generation = download->generation();
    for (const std::string& name : download->dataFileNames()) {
        Poco::SharedPtr<FileReadStream> stream(new FileReadStream);
        stream->exceptions(std::ios::badbit | std::ios::failbit);
        stream->open(name);
        _streams.push_back(stream);
    }
    _opened = true;
}

Poco::UInt64 DownloadStreamBuf::getDataSourceSize() {
    DownloadLink::Access download(*_link);
    return download->dataSize();
}

int DownloadStreamBuf::readFromDataSource(char* buffer, int length) {
    checkInputFile();
    DownloadLink::Access download(*_link);
    return download->readData(_streams, _sourcePosition, length, buffer);
}

DownloadStream::DownloadStream(Download& download) : std::istream(&_buf), _buf(download) {
    // Errors of the download (a failure, a cancel) reach the reader as the
    // download's exception rather than as a bare bad state.
    exceptions(std::ios::badbit);
}

DownloadStream::~DownloadStream() = default;

} // namespace YEX
