#include "net/Download.h"

#include "net/DownloadDetail.h"
#include "base/Crc32.h"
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

#include <algorithm>
#include <map>

namespace YEX {

using namespace DownloadDetail;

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
                          crc32Update(0, buffer.data(), ch.length) == ch.crc;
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

} // namespace YEX
