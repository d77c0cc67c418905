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
#include "net/HTTPBodyReader.h"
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

namespace {

// Most bytes taken from the connection in one read and written in one
// piece: large reads and writes cost fewer system calls per byte, and the
// block stays in the processor's cache between the read, the CRC and the
// write.
const std::size_t RECEIVE_BLOCK_SIZE = 262144;
const Poco::Timestamp::TimeDiff PROGRESS_INTERVAL = Poco::Timestamp::resolution() / 2;

} // namespace

using namespace DownloadDetail;

// -- the worker -----------------------------------------------------------------

void Download::run() {
    QeraPlatform::setCurrentThreadName("Download Thread");
    NetworkCancel::Scope stopScope(_stopCancel);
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

    // A body framed by its length alone is read straight from the
    // connection; any other (one that ends with the connection) through
    // the library's stream.
    std::unique_ptr<HTTPBodyReader> direct;
    auto* webSession = dynamic_cast<WebSessionPoco*>(request.session);
    if (webSession && HTTPBodyReader::canRead(response))
        direct.reset(new HTTPBodyReader(*webSession->httpSession, remaining));

    const Poco::UInt64 c = static_cast<Poco::UInt64>(_chunkSize);
    std::size_t ci = static_cast<std::size_t>(start / c);
    int currentSlot = slot;
    std::vector<char> buffer(RECEIVE_BLOCK_SIZE);
    bool endRequest = false;
    while (!_stop && status() == STATUS_DOWNLOADING && remaining > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<Poco::UInt64>(buffer.size(), remaining));
        std::size_t got;
        bool closed;
        if (direct) {
            got = direct->read(buffer.data(), want);
            closed = got == 0;
        } else {
            body.read(buffer.data(), static_cast<std::streamsize>(want));
            got = static_cast<std::size_t>(body.gcount());
            closed = got < want;
        }
        // The rate's window closes before the bytes of this receive count:
        // a burst that the connection hands over in several receives then
        // falls into one window whatever its split, instead of the bytes
        // of its first receive into the window before.
        _rateMeter.update(_bytesDone.load(), _totalSize.load());
        std::size_t used = 0;
        while (used < got) {
            Chunk& ch = _chunks[ci];
            if (ch.slot < 0) {
                ch.slot = currentSlot;
                _highestSlot = std::max(_highestSlot, currentSlot);
            }
            const std::size_t take = std::min<std::size_t>(got - used, ch.length - ch.received);
            _parts.write(static_cast<Poco::UInt64>(ch.slot) * c + ch.received, buffer.data() + used, take);
            ch.crc = crc32Update(ch.crc, buffer.data() + used, take);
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
        if (closed)
            throw Poco::IOException("Connection closed before the end of the data");
        if (endRequest)
            break;
    }
    // The connection carries the next request only when nothing of this
    // answer is left on it.
    if (remaining == 0 && (!direct || direct->isDone()))
        _sessionDirty = false;
}

} // namespace YEX
