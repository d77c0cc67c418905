#include "net/Download.h"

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

namespace {

const std::size_t COPY_BLOCK_SIZE = 32768;
const Poco::Timestamp::TimeDiff PROGRESS_INTERVAL = Poco::Timestamp::resolution() / 2;
const char* const CLOSED_TEXT = DownloadLink::CLOSED_TEXT;

// The downloads whose events this thread is raising, innermost first: a
// handler may call back into the download manager, which must not delete
// a download whose own method is still on the stack.
struct RaisingMark {
    const Download* download;
    RaisingMark* outer;
};
thread_local RaisingMark* raisingTop = nullptr;

class RaisingScope {
public:
    explicit RaisingScope(const Download* download) : _mark{download, raisingTop} { raisingTop = &_mark; }
    ~RaisingScope() { raisingTop = _mark.outer; }
    RaisingScope(const RaisingScope&) = delete;
    RaisingScope& operator=(const RaisingScope&) = delete;

private:
    RaisingMark _mark;
};

// Observers run on this thread too.
void postStatusNotification(Download* download, int code) {
    RaisingScope scope(download);
    Poco::NotificationCenter::defaultCenter().postNotification(new DownloadStatusNotification(download, code));
}

template <class TArgs>
void raiseEvent(const Download* download, Poco::BasicEvent<TArgs>& event, const void* sender, TArgs value) {
    RaisingScope scope(download);
    event.notify(sender, value);
}


std::string folderOf(const std::string& path) {
    Poco::Path p(path);
    p.makeParent();
    std::string folder = p.toString();
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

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

// Counts a reader in and out, so that the destructor can wait until every
// woken reader has left the download's members.
struct Download::WaitRegistration {
    Download& download;
    RequestNotification* request;

    explicit WaitRegistration(Download& d, RequestNotification* r = nullptr) : download(d), request(r) {
        std::lock_guard<std::mutex> lock(download._waitersMutex);
        ++download._activeReaders;
        if (request)
            download._waiters.insert(request);
    }
    ~WaitRegistration() {
        std::lock_guard<std::mutex> lock(download._waitersMutex);
        if (request)
            download._waiters.erase(request);
        if (--download._activeReaders == 0)
            download._readersGone.notify_all();
    }
};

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

// -- files ----------------------------------------------------------------------

void Download::buildDataFileNames() { _parts.buildNames(_totalSize.load()); }

int Download::getDataFileIndex(Poco::UInt64 dataPosition, Poco::UInt64& fileOffset) const {
    return _parts.fileIndex(dataPosition, fileOffset);
}

std::vector<DownloadResumeInfo::Entry> Download::storedChunkTable() const {
    std::vector<DownloadResumeInfo::Entry> table(_chunks.size());
    // A download that keeps CRCs counts as complete in its file only once
    // it has been verified: until then the last chunk is stored as missing,
    // so that a check cut short by the end of the program is done again.
    bool allFilled = !_chunks.empty();
    for (const Chunk& c : _chunks)
        allFilled = allFilled && c.isFilled();
    const bool holdBack = _keepsChecksums && allFilled && !_verified;
    for (std::size_t i = 0; i < _chunks.size(); ++i) {
        const Chunk& c = _chunks[i];
        if (c.isFilled() && !(holdBack && i + 1 == _chunks.size())) {
            table[i].slot = c.slot;
            table[i].crc = _keepsChecksums ? c.crc : 0;
        }
    }
    return table;
}

void Download::writeResumeHeader() {
    _keepsChecksums = true;
    DownloadResumeInfo info;
    info.version = DownloadResumeInfo::VERSION;
    info.chunkSize = _chunkSize;
    info.totalSize = _totalSize.load();
    info.maxPartSize = _parts.maxPartSize();
    info.url = url().toString();
    info.id = id();
    info.table = storedChunkTable();
    const std::string bytes = info.encode();

    if (_twoFile) {
        QeraPlatform::File(_resumeInfoFileName, QeraPlatform::File::WRITE_TRUNCATE).writeAt(0, bytes.data(), bytes.size());
    } else {
        _parts.setHeaderSize(static_cast<Poco::UInt32>(bytes.size()));
        _parts.file(0)->writeAt(0, bytes.data(), bytes.size());
    }
}

void Download::saveResumeInfo() {
    // The data that the table claims reaches the device first: a table
    // written ahead of its data would, after a power loss, claim bytes
    // that never arrived.
    _parts.syncData();
    DownloadResumeInfo info;
    // Only the width of the table's entries depends on the version.
    info.version = _keepsChecksums ? DownloadResumeInfo::VERSION : DownloadResumeInfo::FIRST_VERSION_WITH_CHECKSUMS - 1;
    info.table = storedChunkTable();
    const std::string table = info.encodeTable();
    if (_twoFile) {
        QeraPlatform::File(_resumeInfoFileName, QeraPlatform::File::WRITE_ONLY)
            .writeAt(DownloadResumeInfo::HEADER_SIZE, table.data(), table.size());
    } else {
        _parts.file(0)->writeAt(DownloadResumeInfo::HEADER_SIZE, table.data(), table.size());
    }
    _lastSave.update();
}

void Download::loadResumeInfo() {
    const std::string infoName = _twoFile ? _resumeInfoFileName : _parts.dataFileName();
    const Poco::Int64 infoSize = QeraPlatform::fileSize(infoName);
    FileReadStream in(infoName);
    in.exceptions(std::ios::badbit | std::ios::failbit);
    std::string bytes(DownloadResumeInfo::HEADER_SIZE, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
    // The length that the header claims must be in the file before
    // anything is allocated for it.
    const Poco::UInt64 length = DownloadResumeInfo::decodeLength(bytes.data(), bytes.size());
    if (infoSize < 0 || length > static_cast<Poco::UInt64>(infoSize))
        throw std::ios_base::failure("Resume information cut short");
    bytes.resize(static_cast<std::size_t>(length));
    if (length > DownloadResumeInfo::HEADER_SIZE)
        in.read(&bytes[DownloadResumeInfo::HEADER_SIZE],
                static_cast<std::streamsize>(length - DownloadResumeInfo::HEADER_SIZE));
    in.close();
    const DownloadResumeInfo info = DownloadResumeInfo::decode(bytes.data(), bytes.size(), _twoFile);

    _chunkSize = info.chunkSize;
    _parts.setMaxPartSize(info.maxPartSize);
    setDataSize(info.totalSize);
    _keepsChecksums = info.keepsChecksums();
    _verified = false;
    if (!_twoFile)
        _parts.setHeaderSize(static_cast<Poco::UInt32>(info.size()));

    Poco::UInt64 done = 0;
    {
        std::unique_lock<std::shared_mutex> lock(_tableMutex);
        for (std::size_t i = 0; i < _chunks.size(); ++i) {
            const DownloadResumeInfo::Entry& e = info.table[i];
            if (!e.isFilled())
                continue;
            Chunk& c = _chunks[i];
            c.slot = e.slot;
            c.crc = e.crc;
            c.received = c.length;
            c.filled.store(1, std::memory_order_release);
            _highestSlot = std::max(_highestSlot, static_cast<int>(e.slot));
            done += c.length;
        }
    }
    _bytesDone = done;
    // The chunks of an incomplete download are read back at its set-up
    // before they count. A complete one was verified before its last
    // chunk was stored, so its file is taken as it is.
    _loadedChunksUnchecked = info.keepsChecksums() && done != 0 && done != info.totalSize;

    if (!info.url.empty()) {
        std::lock_guard<std::mutex> lock(_textMutex);
        if (_url.getScheme().empty())
            _url = URI(info.url);
    }
    if (!info.id.empty()) {
        // The id ends at its first zero byte, if any.
        std::lock_guard<std::mutex> lock(_textMutex);
        _id = info.id.substr(0, info.id.find('\0'));
    }
    buildDataFileNames();

    // Every filled chunk's bytes must lie inside the data files.
    std::map<int, Poco::Int64> partSizes;
    for (const Chunk& c : _chunks) {
        if (!c.isFilled())
            continue;
        Poco::UInt64 fileOffset;
        const int part = getDataFileIndex(static_cast<Poco::UInt64>(c.slot) * static_cast<Poco::UInt64>(_chunkSize),
                                          fileOffset);
        auto known = partSizes.find(part);
        if (known == partSizes.end())
            known = partSizes.emplace(part, QeraPlatform::fileSize(_parts.partFileName(part))).first;
        const Poco::Int64 size = known->second;
        if (size < 0 || fileOffset + c.length > static_cast<Poco::UInt64>(size))
            throw Poco::Exception("Invalid resume information");
    }

    if (done == info.totalSize) {
        _verified = true;
        setStatus(STATUS_COMPLETED);
        _readyEvent.set();
    }
}

void Download::removeFiles() {
    _parts.remove();
    if (_twoFile && !_resumeInfoFileName.empty())
        QeraPlatform::removeFile(_resumeInfoFileName);
}

// -- set-up ---------------------------------------------------------------------

void Download::init() {
    // A handler of an event that the worker raises during its transfer:
    // the worker holds the transfer lock, and fillRange goes on with the
    // session and the chunk table after the handler returns, so the
    // download cannot start again here.
    if (_workerInTransfer && isWorkerThread()) {
        restartAfterTransfer();
        return;
    }
    initialize(SetUp::BY_CALLER);
}

// On the worker during its transfer. Takes neither the init mutex nor the
// transfer lock: another thread's init() may hold the first while it waits
// for the second.
void Download::restartAfterTransfer() {
    // A download that is running is set up already.
    if (_stop || status() != STATUS_FAILED)
        return;
    _restartPending = true;
    // The new start waits for a resume() that comes after this call.
    callOffStart();
    // Readers wait for the new set-up; streams opened before belong to
    // files that the restart deletes.
    _readyEvent.reset();
    ++_generation;
    {
        std::lock_guard<std::mutex> lock(_textMutex);
        _errorText.clear();
    }
    _wakeEvent.set();
    // The transfer ends at the next block or before its retry pause.
    changeStatus(STATUS_FAILED, STATUS_INITIALIZING);
}

void Download::callOffStart() {
    std::lock_guard<std::mutex> lock(_runMutex);
    _runWanted = false;
    _resumeEvent.reset();
}

void Download::restartFromNothing() {
    // Called with the init mutex held. The worker leaves its transfer at
    // the next block once it sees the failed status; take the transfer lock
    // so that nothing writes while the files go.
    abortConnection();
    _wakeEvent.set();
    std::lock_guard<std::mutex> transferLock(_transferMutex);
    _initialized = false;
    _restartPending = false;
    _failedAttempts = 0;
    _resumableFailure = false;
    _cancelled = false;
    _readyEvent.reset();
    _wakeEvent.reset();
    _bytesDone = 0;
    {
        std::lock_guard<std::mutex> lock(_textMutex);
        _errorText.clear();
    }
    removeFiles();
    {
        std::unique_lock<std::shared_mutex> lock(_tableMutex);
        _chunks.clear();
        _highestSlot = -1;
        _totalSize = 0;
    }
    _requests.clear();
    _currentRequest = nullptr;
    _loadedChunksUnchecked = false;
    _keepsChecksums = true;
    _verified = false;
    _chunkSize = DEFAULT_CHUNK_SIZE;
    // The form as for a new download, the maximum part size of the volume
    // included (a stored one belonged to the deleted files).
    chooseFileForm(false);
    ++_generation;
}

void Download::checkLoadedChunks() {
    // A table saved before its data reached the disk (a power loss, a
    // crash between a data write and the save) claims chunks whose bytes
    // are not there: each taken-over chunk counts only when its bytes match
    // its stored CRC, otherwise it is fetched again. Called by the set-up,
    // before the download is ready for readers.
    const Poco::UInt64 c = static_cast<Poco::UInt64>(_chunkSize);
    std::vector<char> buffer(static_cast<std::size_t>(_chunkSize));
    for (std::size_t i = 0; i < _chunks.size(); ++i) {
        // A cancel or the destruction ends the check; the next set-up
        // checks again.
        if (_stop || status() == STATUS_FAILED)
            return;
        Chunk& ch = _chunks[i];
        if (!ch.isFilled())
            continue;
        const std::size_t got = _parts.read(static_cast<Poco::UInt64>(ch.slot) * c, buffer.data(), ch.length);
        const bool good = got == ch.length &&
                          static_cast<Poco::UInt32>(crc32(0, reinterpret_cast<const Bytef*>(buffer.data()),
                                                          static_cast<uInt>(ch.length))) == ch.crc;
        if (good)
            continue;
        std::unique_lock<std::shared_mutex> lock(_tableMutex);
        ch.filled.store(0, std::memory_order_release);
        ch.received = 0;
        ch.crc = 0;
        ch.slot = -1; // its slot stays unused; the chunk gets a new one
        _bytesDone -= ch.length;
    }
    _loadedChunksUnchecked = false;
}

void Download::retrySetUp() {
    // Called with the init mutex held, for a download whose set-up failed
    // after it had fetched bytes: the chunk table and the files stay, the
    // set-up runs again.
    {
        std::lock_guard<std::mutex> transferLock(_transferMutex);
        _failedAttempts = 0;
    }
    _restartPending = false;
    _resumableFailure = false;
    _readyEvent.reset();
    _wakeEvent.reset();
    std::lock_guard<std::mutex> lock(_textMutex);
    _errorText.clear();
}

bool Download::probe(Poco::UInt64& totalSize) {
    try {
        URI target = url();
        {
            Poco::SharedPtr<WebSession> session(WebRequestPoco::createSession(target, true));
            std::lock_guard<std::mutex> lock(_sessionMutex);
            _session = session;
        }
        _sessionDirty = false;
        // An error status (neither 200 nor 206) throws the request layer's
        // exception with the reason phrase; a 200 (no ranges) fails below
        // with the bare reason phrase.
        WebRequestPoco request(target, nullptr, _session.get());
        request.headers.set("Range", "bytes=0-1");
        Poco::Net::HTTPResponse response;
        std::istream& body = request.receive(response);
        if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT) {
            _sessionDirty = true;
            setFailed(response.getReason(), true);
            return false;
        }
        // Read the one or two bytes of the answer so that the connection
        // can carry the next request; a longer body is dropped with it.
        const Poco::Int64 announced = response.getContentLength64();
        char probeBytes[2];
        body.read(probeBytes, announced >= 0 ? static_cast<std::streamsize>(std::min<Poco::Int64>(announced, 2)) : 1);
        if (announced < 0 || announced > 2)
            _sessionDirty = true;
        const std::string rangeText = Poco::trim(response.get("Content-Range", ""));
        if (rangeText.empty())
            throw Poco::RangeException("No Content-Range in the answer");
        const ContentRange range = ContentRange::parse(rangeText);
        if (!range.hasTotal())
            throw Poco::RangeException("No total size in the Content-Range", rangeText);
        totalSize = static_cast<Poco::UInt64>(range.total);
        const URI finalURI(request.uri.toString());
        if (finalURI.toString().size() > MAX_STORED_STRING_LENGTH)
            throw Poco::InvalidArgumentException("URL too long");
        std::lock_guard<std::mutex> lock(_textMutex);
        _url = finalURI;
    } catch (const Poco::Exception& e) {
        if (!_stop && status() != STATUS_FAILED)
            // Some network exceptions carry no message (connection refused): their
            // name says what happened.
            setFailed(Poco::format("Request Error: %s", e.message().empty() ? std::string(e.name()) : e.message()), true);
        return false;
    } catch (const std::exception& e) {
        if (!_stop && status() != STATUS_FAILED)
            setFailed(Poco::format("Request Error: %s", std::string(e.what())), true);
        return false;
    }
    return true;
}

void Download::initialize(SetUp how) {
    Poco::ScopedLock<Poco::Mutex> initLock(_initMutex);
    if (_stop)
        return;
    const bool fromWorker = how == SetUp::BY_WORKER;
    if (how == SetUp::AFTER_TRANSFER) {
        // Initializing since the init() that asked for the restart
        // (suspended after a suspend() since); a cancel or a failure since calls the
        // restart off, and another init() may have done it already.
        if (!_restartPending.exchange(false) || status() == STATUS_FAILED)
            return;
        if (_resumableFailure && !_cancelled)
            retrySetUp();
        else
            restartFromNothing();
    } else if (status() == STATUS_FAILED) {
        if (fromWorker)
            return;
        if (_resumableFailure && !_cancelled)
            retrySetUp();
        else
            restartFromNothing();
        // The new start waits for its own resume().
        callOffStart();
    }
    if (status() == STATUS_COMPLETED || _initialized)
        return;
    if (how != SetUp::AFTER_TRANSFER)
        setStatus(STATUS_INITIALIZING);

    Poco::UInt64 newTotal = 0;
    if (!probe(newTotal))
        return;

    const Poco::UInt64 done = _bytesDone.load();
    const Poco::UInt64 available = getAvailableStorageSize(folderOf(_parts.dataFileName()).c_str());
    const Poco::UInt64 needed = newTotal > done ? newTotal - done : 0;
    if (available < needed) {
        setFailed(Poco::format("%Lu MB free storage space required (%Lu MB available)",
                               static_cast<Poco::UInt64>(needed >> 20), static_cast<Poco::UInt64>(available >> 20)),
                  true);
        return;
    }

    if (done == 0) {
        try {
            std::lock_guard<std::mutex> transferLock(_transferMutex);
            setDataSize(newTotal);
            buildDataFileNames();
            if (_twoFile && !createSparseFile(_parts.dataFileName(), newTotal))
                throw Poco::Exception("Sparse file allocation failed");
            writeResumeHeader();
        } catch (const Poco::Exception&) {
            setFailed("Cannot open file");
            return;
        }
    }

    // A cancel or a failure during the set-up (from another thread, or a
    // handler of its status) leaves no file open behind it, also one that
    // the set-up opened after it.
    if (status() == STATUS_FAILED || _stop) {
        _parts.close();
        return;
    }
    try {
        buildDataFileNames();
        _parts.openAll();
        if (_loadedChunksUnchecked)
            checkLoadedChunks();
    } catch (const Poco::Exception& e) {
        _parts.close();
        setFailed(e.message(), true);
        if (how == SetUp::BY_CALLER)
            throw;
        return;
    }
    if (status() == STATUS_FAILED || _stop) {
        _parts.close();
        return;
    }
    _initialized = true;
    _readyEvent.set();
    if (fromWorker) {
        // A suspend() during the worker's own set-up (before the status
        // was 0) leaves the download suspended rather than set up.
        bool suspended = false;
        {
            std::lock_guard<std::mutex> lock(_runMutex);
            int expected = STATUS_INITIALIZING;
            suspended = !_runWanted && _status.compare_exchange_strong(expected, STATUS_SUSPENDED);
        }
        if (suspended)
            raiseStatus(STATUS_SUSPENDED);
    }
    if (!_thread)
        startWorker();
}

// -- the worker -----------------------------------------------------------------

void Download::run() {
    QeraPlatform::setCurrentThreadName("Download Thread");
    for (;;) {
        // Sleep until a resume() that no suspend() has called off since. A
        // failed download waits for a restart by init(), a complete one has
        // nothing to do (a cancel and a restart may follow); the flag, not
        // the event, decides, so a stale or missed wake changes nothing.
        _waitingForResume = true;
        while (!_stop && !isStartWanted())
            _resumeEvent.wait();
        _waitingForResume = false;
        if (_stop)
            return;
        if (!_initialized) {
            initialize(SetUp::BY_WORKER);
            if (_stop)
                return;
            if (!_initialized)
                continue;
        }
        {
            std::unique_lock<std::mutex> transferLock(_transferMutex);
            if (_stop)
                return;
            _workerInTransfer = true;
            if (startRunning()) {
                _lastSave.update();
                transferLoop();
            }
            _workerInTransfer = false;
        }
        if (_stop)
            return;
        // An init() from a handler during the transfer: the lock is free
        // now and nothing of the transfer is in use any more.
        if (_restartPending)
            initialize(SetUp::AFTER_TRANSFER);
    }
}

void Download::transferLoop() {
    // Runs with the transfer lock held; releases it during the pause before
    // a retry. Returns to run() whenever the download is not downloading: a
    // suspension (run() waits for the resume), a failure or a restart by
    // init() that came meanwhile, the end.
    for (;;) {
        if (_stop)
            return;
        const Status s = status();
        if (s == STATUS_SUSPENDED) {
            try {
                saveResumeInfo();
            } catch (...) {
                // The table stays as last saved; the next save (at the
                // resume, the end or the destruction) writes it again.
            }
            resetTransferSpeed();
            return;
        }
        if (s != STATUS_DOWNLOADING)
            return;

        findNextOpenRequest();
        std::size_t scanStart = 0;
        if (_currentRequest)
            scanStart = static_cast<std::size_t>(_currentRequest->offset() / static_cast<Poco::UInt64>(_chunkSize));

        // The run: the first chunk that is not filled, from its missing
        // bytes, then every following chunk that has received nothing.
        std::size_t m = _chunks.size();
        for (std::size_t i = scanStart; i < _chunks.size(); ++i) {
            if (!_chunks[i].isFilled()) {
                m = i;
                break;
            }
        }
        if (m == _chunks.size() && scanStart != 0) {
            for (std::size_t i = 0; i < _chunks.size(); ++i) {
                if (!_chunks[i].isFilled()) {
                    m = i;
                    break;
                }
            }
        }

        if (m == _chunks.size()) {
            postStatusNotification(this, DownloadStatusNotification::ALL_BYTES_PRESENT);
            try {
                saveResumeInfo();
            } catch (...) {
                // The table stays as last saved (every filled chunk is in
                // memory); the save after the verification tries again.
            }
            wakeReaders(true);
            while (findNextOpenRequest()) {
            }
            if (verify()) {
                _verified = true;
                try {
                    saveResumeInfo();
                } catch (...) {
                    // The table keeps holding back the last chunk: the next
                    // start fetches and checks that chunk again, nothing is
                    // lost.
                }
                // A cancel or another failure that came while the data was
                // checked or its resume information saved stands: the
                // download does not complete over it (it would keep the
                // files of a cancelled download).
                const int checked = _status.load();
                if (checked == STATUS_VERIFYING || checked == STATUS_DOWNLOADING)
                    changeStatus(static_cast<Status>(checked), STATUS_COMPLETED);
            }
            if (_stop)
                return;
            continue;
        }

        const Chunk& first = _chunks[m];
        const Poco::UInt64 start = first.offset + first.received;
        Poco::UInt64 length = first.length - first.received;
        for (std::size_t i = m + 1; i < _chunks.size(); ++i) {
            const Chunk& c = _chunks[i];
            if (c.isFilled() || c.received != 0)
                break;
            length += c.length;
        }
        int slot = 0;
        int nextUsed = -1;
        findStorageSpace(first.offset, slot, nextUsed);
        if (nextUsed >= 0) {
            const Poco::UInt64 room = static_cast<Poco::UInt64>(nextUsed - slot) * static_cast<Poco::UInt64>(_chunkSize) -
                                      first.received;
            length = std::min(length, room);
        }
        length = std::min(length, MAX_REQUEST_LENGTH);

        try {
            fillRange(start, length, slot);
            _failedAttempts = 0;
        } catch (const std::exception& e) {
            _sessionDirty = true;
            if (_stop || status() != STATUS_DOWNLOADING)
                continue; // suspended or cancelled meanwhile: no failed attempt
            const Poco::Exception* pe = dynamic_cast<const Poco::Exception*>(&e);
            const std::string text = pe ? pe->displayText() : std::string(e.what());
            // Counted before the pause: a restart by init() during it
            // starts the count again from 0.
            if (++_failedAttempts < MAX_FAILED_ATTEMPTS) {
                resetTransferSpeed();
                raiseEvent<const int>(this, progressChanged, this, progress());
                _transferMutex.unlock();
                _wakeEvent.tryWait(std::max(0L, _retryPauseMs.load()));
                _transferMutex.lock();
            } else {
                {
                    std::lock_guard<std::mutex> lock(_textMutex);
                    _errorText = text;
                }
                suspendAfterFailures();
            }
        }
        if (_stop)
            return;
    }
}

void Download::findStorageSpace(Poco::UInt64 offset, int& slot, int& nextUsedSlot) const {
    const std::size_t m = static_cast<std::size_t>(offset / static_cast<Poco::UInt64>(_chunkSize));
    int base;
    if (_chunks[m].slot >= 0) {
        slot = _chunks[m].slot;
        base = slot;
    } else if (_twoFile) {
        slot = static_cast<int>(m);
        base = slot - 1;
    } else {
        slot = _highestSlot + 1;
        base = slot - 1;
    }
    nextUsedSlot = -1;
    for (const Chunk& c : _chunks) {
        if (c.slot > base && (nextUsedSlot < 0 || c.slot < nextUsedSlot))
            nextUsedSlot = c.slot;
    }
    if (nextUsedSlot == slot)
        nextUsedSlot = -1; // only the partly received chunk itself
}

void Download::fillRange(Poco::UInt64 start, Poco::UInt64 length, int slot) {
    const URI target = url();
    if (_sessionDirty || !_session) {
        Poco::SharedPtr<WebSession> session(WebRequestPoco::createSession(target, true));
        std::lock_guard<std::mutex> lock(_sessionMutex);
        _session = session;
        _sessionDirty = false;
    }
    WebRequestPoco request(target, nullptr, _session.get());
    request.headers.set("Range", Poco::format("bytes=%Lu-%Lu", start, start + length - 1));
    Poco::Net::HTTPResponse response;
    _sessionDirty = true; // until the answer has been read to its end
    std::istream& body = request.receive(response);

    // Only a partial answer for exactly the range asked (or a first part of
    // it), in identity encoding, holds the bytes wanted.
    if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_PARTIAL_CONTENT)
        throw Poco::Net::HTTPException(Poco::format("Range request answered with %d %s",
                                                    static_cast<int>(response.getStatus()), response.getReason()));
    const std::string encoding = response.get("Content-Encoding", "");
    if (!encoding.empty() && Poco::icompare(Poco::trim(encoding), "identity") != 0)
        throw Poco::Net::HTTPException("Range request answered with a compressed body", encoding);
    ContentRange range;
    if (!response.has("Content-Range") || !ContentRange::tryParse(response.get("Content-Range"), range))
        throw Poco::Net::HTTPException("Range request answered without a valid Content-Range",
                                       response.get("Content-Range", ""));
    if (range.first != start || range.last > start + length - 1 ||
        (range.hasTotal() && static_cast<Poco::UInt64>(range.total) != _totalSize.load()))
        throw Poco::Net::HTTPException("Range request answered with another range", response.get("Content-Range"));
    Poco::UInt64 remaining = range.last - range.first + 1;
    if (response.hasContentLength() && static_cast<Poco::UInt64>(response.getContentLength64()) != remaining)
        throw Poco::Net::HTTPException("Range request answered with a Content-Length that does not match");

    const Poco::UInt64 c = static_cast<Poco::UInt64>(_chunkSize);
    std::size_t ci = static_cast<std::size_t>(start / c);
    int currentSlot = slot;
    std::vector<char> buffer(COPY_BLOCK_SIZE);
    bool endRequest = false;
    while (!_stop && status() == STATUS_DOWNLOADING && remaining > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<Poco::UInt64>(COPY_BLOCK_SIZE, remaining));
        body.read(buffer.data(), static_cast<std::streamsize>(want));
        const std::size_t got = static_cast<std::size_t>(body.gcount());
        std::size_t used = 0;
        while (used < got) {
            Chunk& ch = _chunks[ci];
            if (ch.slot < 0) {
                ch.slot = currentSlot;
                _highestSlot = std::max(_highestSlot, currentSlot);
            }
            const std::size_t take = std::min<std::size_t>(got - used, ch.length - ch.received);
            _parts.write(static_cast<Poco::UInt64>(ch.slot) * c + ch.received, buffer.data() + used, take);
            ch.crc = static_cast<Poco::UInt32>(
                crc32(ch.crc, reinterpret_cast<const Bytef*>(buffer.data() + used), static_cast<uInt>(take)));
            ch.received += static_cast<Poco::UInt32>(take);
            _bytesDone += take;
            used += take;
            if (ch.received == ch.length) {
                ch.filled.store(1, std::memory_order_release);
                wakeReaders(true);
                const bool newRequest = findNextOpenRequest();
                ++currentSlot;
                if (Poco::Timestamp() - _lastSave >= static_cast<Poco::Timestamp::TimeDiff>(_saveIntervalMs.load()) * 1000)
                    saveResumeInfo();
                if (ci + 1 == _chunks.size() || newRequest) {
                    endRequest = true;
                    break;
                }
                ++ci;
            }
        }
        remaining -= got;
        if (Poco::Timestamp() - _lastProgress >= PROGRESS_INTERVAL) {
            raiseEvent<const int>(this, progressChanged, this, progress());
            _lastProgress.update();
        }
        _rateMeter.update(_bytesDone.load(), _totalSize.load());
        if (got < want)
            throw Poco::IOException("Connection closed before the end of the data");
        if (endRequest)
            break;
    }
    if (remaining == 0)
        _sessionDirty = false;
}

// -- readers ------------------------------------------------------------------

bool Download::isRangeFilledLocked(Poco::UInt64 offset, Poco::UInt64 length) const {
    if (_chunks.empty())
        return length == 0 || _totalSize.load() == 0;
    const Poco::UInt64 c = static_cast<Poco::UInt64>(_chunkSize);
    const Poco::UInt64 end = length == 0 ? offset : offset + length - 1;
    const std::size_t firstChunk = static_cast<std::size_t>(offset / c);
    const std::size_t lastChunk = std::min<std::size_t>(static_cast<std::size_t>(end / c), _chunks.size() - 1);
    for (std::size_t i = firstChunk; i <= lastChunk && i < _chunks.size(); ++i) {
        if (!_chunks[i].isFilled())
            return false;
    }
    return true;
}

bool Download::isRangeFilled(Poco::UInt64 offset, Poco::UInt64 length) const {
    if (status() == STATUS_INITIALIZING || _loadedChunksUnchecked)
        return false;
    std::shared_lock<std::shared_mutex> lock(_tableMutex);
    return isRangeFilledLocked(offset, length);
}

bool Download::isCurrentRequestFilled() {
    if (status() == STATUS_INITIALIZING || !_currentRequest)
        return false;
    if (!isRangeFilled(_currentRequest->offset(), _currentRequest->length()))
        return false;
    _currentRequest->event().set();
    _currentRequest = nullptr;
    return true;
}

bool Download::findNextOpenRequest() {
    if (_currentRequest) {
        if (!isCurrentRequestFilled())
            return false;
    }
    for (;;) {
        Poco::AutoPtr<Poco::Notification> n(_requests.dequeueNotification());
        if (!n)
            return false;
        RequestNotification::Ptr r = n.cast<RequestNotification>();
        if (!r)
            continue;
        if (isRangeFilled(r->offset(), r->length())) {
            r->event().set();
            continue;
        }
        _currentRequest = r;
        return true;
    }
}

void Download::wakeReaders(bool onlyAnswered) {
    std::lock_guard<std::mutex> lock(_waitersMutex);
    for (RequestNotification* r : _waiters) {
        if (!onlyAnswered || isRangeFilled(r->offset(), r->length()))
            r->event().set();
    }
}

void Download::throwIfUnreadable() const {
    if (_stop)
        throw Poco::Exception(CLOSED_TEXT);
    if (status() == STATUS_FAILED) {
        const std::string text = errorText();
        throw Poco::Exception(text.empty() ? std::string("Download failed") : text);
    }
}

void Download::request(Poco::UInt64 offset, Poco::UInt64 length) {
    RequestNotification::Ptr r(new RequestNotification(++_requestCounter, offset, length));
    WaitRegistration registration(*this, r.get());
    throwIfUnreadable();
    _requests.enqueueNotification(r);
    NetworkSettings& settings = NetworkSettings::defaultSettings();
    const bool tick = settings.waitTick.hasDelegates();
    const Poco::Timestamp started;
    bool announced = false;
    for (;;) {
        if (isRangeFilled(offset, length))
            break;
        throwIfUnreadable();
        r->event().tryWait(250);
        if (isRangeFilled(offset, length))
            break;
        throwIfUnreadable();
        if (!announced && started.elapsed() >= 500000) {
            announced = true;
            raiseEvent<const int>(this, waitProgress, nullptr, 0);
        }
        if (tick) {
            const int value = 0;
            settings.waitTick.notify(nullptr, value);
        }
    }
    if (announced)
        raiseEvent<const int>(this, waitProgress, nullptr, 100);
}

Poco::UInt64 Download::dataSize() {
    const Poco::UInt64 known = _totalSize.load();
    if (known != 0)
        return known;
    if (status() == STATUS_FAILED)
        return 0;
    WaitRegistration registration(*this);
    while (!_readyEvent.tryWait(250)) {
        if (_stop || status() == STATUS_FAILED)
            break;
    }
    if (_stop)
        throw Poco::Exception(CLOSED_TEXT);
    return _totalSize.load();
}

int Download::readData(ReadStreams& streams, Poco::UInt64 offset, int length, char* buffer) {
    WaitRegistration registration(*this);
    while (!_readyEvent.tryWait(250))
        throwIfUnreadable();
    if (_stop)
        throw Poco::Exception(CLOSED_TEXT);
    const Poco::UInt64 total = _totalSize.load();
    if (total == 0 && status() == STATUS_FAILED)
        throwIfUnreadable();
    if (length <= 0 || offset >= total)
        return -1;
    if (offset + static_cast<Poco::UInt64>(length) > total)
        length = static_cast<int>(total - offset);

    if (!isRangeFilled(offset, static_cast<Poco::UInt64>(length)))
        request(offset, static_cast<Poco::UInt64>(length));

    const Poco::UInt64 c = static_cast<Poco::UInt64>(_chunkSize);
    Poco::UInt64 position = offset;
    int copied = 0;
    std::shared_lock<std::shared_mutex> lock(_tableMutex);
    while (copied < length) {
        const std::size_t ci = static_cast<std::size_t>(position / c);
        if (ci >= _chunks.size() || !_chunks[ci].isFilled())
            throw Poco::IllegalStateException("Download data not present");
        const Chunk& ch = _chunks[ci];
        const Poco::UInt64 inChunk = position - ch.offset;
        const int n = static_cast<int>(std::min<Poco::UInt64>(ch.length - inChunk, static_cast<Poco::UInt64>(length - copied)));
        Poco::UInt64 fileOffset;
        const int part = getDataFileIndex(static_cast<Poco::UInt64>(ch.slot) * c + inChunk, fileOffset);
        if (part >= static_cast<int>(streams.size()) || !streams[static_cast<std::size_t>(part)])
            throw Poco::IllegalStateException("Download part file not open");
        FileReadStream& in = *streams[static_cast<std::size_t>(part)];
        // Drop what the stream buffered: bytes read ahead of a slot that was
        // filled since then would be stale.
        in.sync();
        in.clear();
        in.seekg(static_cast<std::streamoff>(fileOffset));
        in.read(buffer + copied, n);
        if (in.gcount() != n)
            throw Poco::ReadFileException("Download data cut short", _parts.partFileName(part));
        copied += n;
        position += static_cast<Poco::UInt64>(n);
    }
    return length;
}

Poco::UInt32 Download::getRangeChecksum(ReadStreams& streams, Poco::UInt64 offset, Poco::UInt64 length) {
    const Poco::UInt64 total = dataSize();
    if (offset >= total)
        return 0;
    length = std::min(length, total - offset);
    if (length == 0)
        return 0;
    const Poco::UInt64 c = static_cast<Poco::UInt64>(_chunkSize);
    const Poco::UInt64 e = offset / c;
    const Poco::UInt64 g = (offset + length) / c;
    std::vector<char> buffer(static_cast<std::size_t>(std::min<Poco::UInt64>(c, length)));
    uLong crc = 0;

    auto readInto = [&](Poco::UInt64 from, Poco::UInt64 count) {
        while (count > 0) {
            const int n = static_cast<int>(std::min<Poco::UInt64>(count, buffer.size()));
            const int got = readData(streams, from, n, buffer.data());
            if (got != n)
                throw Poco::ReadFileException("Download data cut short");
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(n));
            from += static_cast<Poco::UInt64>(n);
            count -= static_cast<Poco::UInt64>(n);
        }
    };

    const Poco::UInt64 head = length > c ? (e + 1) * c - offset : length;
    readInto(offset, head);
    Poco::UInt64 done = head;
    if (done < length && !_keepsChecksums) {
        // The chunks loaded from older resume information carry no CRCs:
        // read the rest of the range.
        readInto(offset + done, length - done);
    } else if (done < length) {
        std::vector<std::pair<Poco::UInt32, Poco::UInt32>> whole;
        {
            std::shared_lock<std::shared_mutex> lock(_tableMutex);
            for (Poco::UInt64 i = e + 1; i < g && i < _chunks.size(); ++i) {
                if (!_chunks[static_cast<std::size_t>(i)].isFilled())
                    throw Poco::IllegalStateException("Download data not present");
                whole.emplace_back(_chunks[static_cast<std::size_t>(i)].crc, _chunks[static_cast<std::size_t>(i)].length);
            }
        }
        for (const auto& w : whole) {
            crc = crc32_combine(crc, w.first, static_cast<z_off_t>(w.second));
            done += w.second;
        }
        if (done < length)
            readInto(offset + done, length - done);
    }
    return static_cast<Poco::UInt32>(crc);
}

// -- verification -------------------------------------------------------------

namespace {

// The finished data of a download as the verifier reads it: through read
// streams of the download's own, while the status stays verifying.
class VerifiedData : public DownloadVerifier::Data {
public:
    VerifiedData(Download& download, Download::ReadStreams& streams, const std::atomic<bool>& stop)
        : _download(download), _streams(streams), _stop(stop) {}

    Poco::UInt64 size() override { return _download.dataSize(); }
    int read(Poco::UInt64 offset, char* buffer, int length) override {
        return _download.readData(_streams, offset, length, buffer);
    }
    Poco::UInt32 rangeChecksum(Poco::UInt64 offset, Poco::UInt64 length) override {
        return _download.getRangeChecksum(_streams, offset, length);
    }
    bool cancelled() override { return _stop || _download.status() != Download::STATUS_VERIFYING; }

private:
    Download& _download;
    Download::ReadStreams& _streams;
    const std::atomic<bool>& _stop;
};

} // namespace

bool Download::verify() {
    if (!_keepsChecksums)
        return true;
    setStatus(STATUS_VERIFYING);
    // A handler that cancelled the download, or started it again, leaves
    // nothing to check; reading on would wait for a set-up that only this
    // thread can do.
    if (status() != STATUS_VERIFYING)
        return false;
    try {
        ReadStreams streams;
        for (const std::string& name : dataFileNames()) {
            Poco::SharedPtr<FileReadStream> s(new FileReadStream);
            s->exceptions(std::ios::badbit | std::ios::failbit);
            s->open(name);
            streams.push_back(s);
        }
        VerifiedData data(*this, streams, _stop);
        if (!DownloadVerifier(data).verify())
            return false;
    } catch (const Poco::Exception& e) {
        if (_stop)
            return false;
        setFailed(e.message());
        return false;
    } catch (...) {
        if (_stop)
            return false;
        setFailed("");
        return false;
    }
    return !_stop && status() == STATUS_VERIFYING;
}

} // namespace YEX
