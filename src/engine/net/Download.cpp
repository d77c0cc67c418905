#include "net/Download.h"

#include "net/DownloadDetail.h"
#include "base/FileManager.h"
#include "base/FileReadStream.h"
#include "net/ContentRange.h"
#include "net/DownloadPartFiles.h"
#include "net/DownloadResumeInfo.h"
#include "net/DownloadStatusNotification.h"
#include "net/DownloadVerifier.h"
#include "net/NetworkSettings.h"
#include "net/WebRequestPoco.h"
#include "net/WebSessionPoco.h"
#include "platform/FileSystem.h"
#include "platform/ThreadName.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/NotificationCenter.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <zlib.h>

#include <algorithm>
#include <map>

namespace YEX {

const std::string Download::CACHE_FILE_EXT = "dlcache";
const std::string Download::TEMP_CACHE_FILE_EXT = "tmpdlcache";
const std::string Download::STATUS_FILE_EXT = "dlinfo";
const std::string Download::DATA_FILE_EXT = "dldata";

namespace DownloadDetail {

thread_local RaisingMark* raisingTop = nullptr;

void postStatusNotification(Download* download, int code) {
    RaisingScope scope(download);
    Poco::NotificationCenter::defaultCenter().postNotification(new DownloadStatusNotification(download, code));
}

std::string folderOf(const std::string& path) {
    Poco::Path p(path);
    p.makeParent();
    std::string folder = p.toString();
    return folder.empty() ? std::string(".") : folder;
}

} // namespace DownloadDetail

using namespace DownloadDetail;

// -- chunks and requests ----------------------------------------------------

Download::Chunk::Chunk(const Chunk& other)
    : length(other.length), offset(other.offset), filled(other.filled.load()), received(other.received),
      slot(other.slot), crc(other.crc) {}

Download::Chunk& Download::Chunk::operator=(const Chunk& other) {
    length = other.length;
    offset = other.offset;
    filled.store(other.filled.load());
    received = other.received;
    slot = other.slot;
    crc = other.crc;
    return *this;
}

Download::RequestNotification::RequestNotification(int number, Poco::UInt64 offset, Poco::UInt64 length)
    : _number(number), _offset(offset), _length(length), _event(Poco::Event::EVENT_AUTORESET) {}

// -- construction -------------------------------------------------------------

Download::Download(const URI& url, const std::string& baseName, const std::string& id, bool temporary)
    : _url(url), _baseName(baseName), _id(id), _temporary(temporary) {
    _link = std::make_shared<DownloadLink>(*this);
    if (url.toString().size() > MAX_STORED_STRING_LENGTH)
        throw Poco::InvalidArgumentException("URL too long");
    if (id.size() > MAX_STORED_STRING_LENGTH)
        throw Poco::InvalidArgumentException("Download id too long");
    _resumeEvent.reset();

    chooseFileForm(true);
    if (status() != STATUS_COMPLETED)
        startWorker();
}

void Download::chooseFileForm(bool takeExisting) {
    const std::string cacheName = _baseName + "." + (_temporary ? TEMP_CACHE_FILE_EXT : CACHE_FILE_EXT);
    const std::string infoName = _baseName + "." + STATUS_FILE_EXT;
    _parts.setHeaderSize(0);
    _parts.setMaxPartSize(0);
    if (takeExisting && QeraPlatform::exists(cacheName)) {
        _twoFile = false;
        _parts.setDataFileName(cacheName);
        _resumeInfoFileName.clear();
        loadResumeInfo();
    } else if (takeExisting && QeraPlatform::exists(infoName)) {
        _twoFile = true;
        _parts.setDataFileName(_baseName + "." + DATA_FILE_EXT);
        _resumeInfoFileName = infoName;
        loadResumeInfo();
    } else if (isSparseFileSupported(_baseName)) {
        _twoFile = true;
        _parts.setDataFileName(_baseName + "." + DATA_FILE_EXT);
        _resumeInfoFileName = infoName;
    } else {
        _twoFile = false;
        _parts.setDataFileName(cacheName);
        _resumeInfoFileName.clear();
        const Poco::UInt64 limit = getMaxFileSize(folderOf(_baseName));
        Poco::UInt64 maxPart = 0;
        if (limit != 0) {
            // Four chunks stay free in the first part for the resume
            // information; a part always holds whole chunks.
            const Poco::UInt64 c = static_cast<Poco::UInt64>(_chunkSize);
            const Poco::UInt64 usable = limit > 4 * c ? limit - 4 * c : c;
            maxPart = std::max(c, usable / c * c);
        }
        _parts.setMaxPartSize(maxPart);
    }
}

Download::~Download() {
    _stop = true;
    _stopCancel.cancel();
    _readyEvent.set();
    _wakeEvent.set();
    _resumeEvent.set();
    abortConnection();
    wakeReaders(false);
    if (_thread) {
        _thread->join();
        _thread.reset();
    }
    // Streams that outlive the download reach it no more; woken readers
    // inside it leave at once.
    _link->close();
    {
        // Woken readers leave at once; wait until none is inside any more.
        std::unique_lock<std::mutex> lock(_waitersMutex);
        _readersGone.wait(lock, [this] { return _activeReaders == 0; });
    }
    try {
        const Status s = status();
        // A download whose set-up failed (offline, an expired URL, a disk
        // short of space) after it had fetched bytes keeps its files and
        // continues at the next start, unless it was cancelled.
        const bool keepsFailedData = _resumableFailure && !_cancelled;
        // A restart from nothing that init() asked for and the worker did
        // not get to deletes the files all the same.
        if (_temporary || ((s == STATUS_FAILED || _restartPending) && !keepsFailedData)) {
            removeFiles();
        } else {
            if (_parts.isOpen() && s != STATUS_COMPLETED && _totalSize.load() != 0)
                saveResumeInfo();
            if (_twoFile && s == STATUS_COMPLETED) {
                _parts.close();
                const std::string dataFile = _parts.dataFileName();
                if (QeraPlatform::exists(dataFile))
                    Poco::File(dataFile).renameTo(_baseName);
                if (!_resumeInfoFileName.empty() && QeraPlatform::exists(_resumeInfoFileName))
                    Poco::File(_resumeInfoFileName).remove();
            }
        }
    } catch (...) {
        // A destructor reports nothing; what is on disk stays as it was.
    }
    _parts.close();
    {
        std::lock_guard<std::mutex> lock(_sessionMutex);
        _session = nullptr;
    }
}

void Download::startWorker() {
    if (_thread) {
        _thread->join();
        _thread.reset();
    }
    _thread.reset(new Poco::Thread("Download Thread"));
    _thread->start(*this);
}

// -- state ----------------------------------------------------------------------

bool Download::isWorkerThread() const { return _thread && Poco::Thread::current() == _thread.get(); }

std::string Download::errorText() const {
    std::lock_guard<std::mutex> lock(_textMutex);
    return _errorText;
}

std::string Download::id() const {
    std::lock_guard<std::mutex> lock(_textMutex);
    return _id;
}

URI Download::url() const {
    std::lock_guard<std::mutex> lock(_textMutex);
    return _url;
}

void Download::setURL(const URI& url) {
    if (url.toString().size() > MAX_STORED_STRING_LENGTH)
        throw Poco::InvalidArgumentException("URL too long");
    std::lock_guard<std::mutex> lock(_textMutex);
    _url = url;
}

std::vector<std::string> Download::dataFileNames() const {
    return _parts.names();
}

std::size_t Download::chunkCount() const {
    std::shared_lock<std::shared_mutex> lock(_tableMutex);
    return _chunks.size();
}

Download::Chunk Download::chunk(std::size_t index) const {
    std::shared_lock<std::shared_mutex> lock(_tableMutex);
    return _chunks.at(index);
}

bool Download::isRaisingEventOnCurrentThread() const {
    for (const RaisingMark* m = raisingTop; m; m = m->outer) {
        if (m->download == this)
            return true;
    }
    return false;
}

void Download::raiseStatus(Status s) { raiseEvent<const Status>(this, statusChanged, this, s); }

void Download::setStatus(Status s) {
    _status.store(s);
    raiseStatus(s);
}

bool Download::changeStatus(Status from, Status to) {
    int expected = from;
    if (!_status.compare_exchange_strong(expected, to))
        return false;
    raiseStatus(to);
    return true;
}

void Download::setFailed(const std::string& text, bool keepsData, bool evenIfFailed) {
    _wakeEvent.set();
    // A failure caused by the destructor's own shutdown is none, and the
    // first failure's text is the one that counts (but for a cancel).
    if (_stop || (status() == STATUS_FAILED && !evenIfFailed))
        return;
    _resumableFailure = keepsData && _bytesDone.load() > 0;
    // A download that fails while it is set up, or set up and not yet
    // started, lets go of its data files: nothing writes them any more,
    // and a removable volume holding them can go.
    if (status() == STATUS_INITIALIZING)
        _parts.close();
    {
        std::lock_guard<std::mutex> lock(_textMutex);
        _errorText = text;
    }
    postStatusNotification(this, DownloadStatusNotification::FAILED);
    setStatus(STATUS_FAILED);
    abortConnection();
    _readyEvent.set();
    wakeReaders(false);
}

void Download::suspend(bool manual) {
    int s = _status.load();
    {
        std::lock_guard<std::mutex> lock(_runMutex);
        for (;;) {
            if (s == STATUS_SUSPENDED) {
                // A resume() that the worker has not acted on yet is called
                // off: the download stays suspended.
                if (_runWanted) {
                    _runWanted = false;
                    _manualSuspension = manual;
                    _resumeEvent.reset();
                }
                return;
            }
            if (s != STATUS_INITIALIZING && s != STATUS_DOWNLOADING)
                return;
            if (_status.compare_exchange_weak(s, STATUS_SUSPENDED))
                break;
        }
        _runWanted = false;
        _manualSuspension = manual;
        _resumeEvent.reset();
    }
    _wakeEvent.set();
    raiseStatus(STATUS_SUSPENDED);
    // A transfer that is under way stops at once, also on a stalled
    // connection; the bytes received so far are kept.
    if (s == STATUS_DOWNLOADING)
        abortConnection();
}

void Download::resume() {
    {
        std::lock_guard<std::mutex> lock(_runMutex);
        _runWanted = true;
        _manualSuspension = true;
    }
    {
        std::lock_guard<std::mutex> lock(_textMutex);
        _errorText.clear();
    }
    _wakeEvent.reset();
    _resumeEvent.set();
}

void Download::cancel() {
    // Whatever failed before, a cancelled download takes its files with it,
    // and a failed one is failed again with the text of the cancel, raised
    // and posted like any failure.
    _cancelled = true;
    setFailed("Canceled", false, true);
}

void Download::setTiming(const Timing& timing) {
    _retryPauseMs = timing.retryPauseMs;
    _rateMeter.setTiming(timing.rateStartDelayMs, timing.rateWindowMs);
    _saveIntervalMs = timing.saveIntervalMs;
}

Download::Timing Download::timing() const {
    Timing t;
    t.retryPauseMs = _retryPauseMs.load();
    t.rateStartDelayMs = _rateMeter.startDelayMs();
    t.rateWindowMs = _rateMeter.windowMs();
    t.saveIntervalMs = _saveIntervalMs.load();
    return t;
}

// The worker wants to run: a resume() that no suspend() has called off
// since, for a download that is set up or suspended.
bool Download::isStartWanted() {
    std::lock_guard<std::mutex> lock(_runMutex);
    const int s = _status.load();
    return _runWanted && (s == STATUS_INITIALIZING || s == STATUS_SUSPENDED);
}

// 0 or 1 to 2, unless a suspend() came after the last resume() or the
// set-up is not done; one step with suspend(), so neither is lost.
bool Download::startRunning() {
    {
        std::lock_guard<std::mutex> lock(_runMutex);
        if (!_runWanted || !_initialized)
            return false;
        int s = _status.load();
        do {
            if (s != STATUS_INITIALIZING && s != STATUS_SUSPENDED)
                return false;
        } while (!_status.compare_exchange_weak(s, STATUS_DOWNLOADING));
    }
    // Reset before the status is raised: a handler of the downloading
    // status sees the rate of the new start.
    resetTransferSpeed();
    raiseStatus(STATUS_DOWNLOADING);
    return true;
}

// The suspension after too many failed attempts in a row: a manual one,
// so that the network's return does not undo it.
void Download::suspendAfterFailures() {
    {
        std::lock_guard<std::mutex> lock(_runMutex);
        int expected = STATUS_DOWNLOADING;
        if (!_status.compare_exchange_strong(expected, STATUS_SUSPENDED))
            return;
        _runWanted = false;
        _manualSuspension = true;
        _resumeEvent.reset();
    }
    _wakeEvent.set();
    raiseStatus(STATUS_SUSPENDED);
}

void Download::abortConnection() {
    std::lock_guard<std::mutex> lock(_sessionMutex);
    if (!_session)
        return;
    try {
        WebSessionPoco* web = dynamic_cast<WebSessionPoco*>(_session.get());
        if (web && web->httpSession)
            web->httpSession->socket().shutdown();
    } catch (...) {
        // Not connected: there is no transfer to stop.
    }
}

int Download::progress() const {
    if (status() != STATUS_DOWNLOADING)
        return 0;
    const Poco::UInt64 total = _totalSize.load();
    if (total == 0)
        return 0;
    return static_cast<int>(static_cast<float>(_bytesDone.load()) / static_cast<float>(total) * 100.0f);
}

Poco::Int64 Download::timeToNextTransferRateUpdate() const { return _rateMeter.timeToNextUpdate(); }

void Download::resetTransferSpeed() { _rateMeter.reset(); }

void Download::setDataSize(Poco::UInt64 totalSize) {
    std::unique_lock<std::shared_mutex> lock(_tableMutex);
    _totalSize = totalSize;
    _bytesDone = 0;
    _highestSlot = -1;
    const Poco::UInt64 count = DownloadResumeInfo::chunkCount(totalSize, _chunkSize);
    _chunks.assign(static_cast<std::size_t>(count), Chunk());
    const Poco::UInt64 c = static_cast<Poco::UInt64>(_chunkSize);
    for (std::size_t i = 0; i < _chunks.size(); ++i) {
        Chunk& ch = _chunks[i];
        ch.offset = i * c;
        ch.length = static_cast<Poco::UInt32>(std::min(c, totalSize - ch.offset));
    }
}

} // namespace YEX
