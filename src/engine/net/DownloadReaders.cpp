/*
 * Serves readers of a download that may still be running, and checks the finished data. readData()
 * waits for the set-up, calls request() when chunks are missing, then copies from the slots that
 * the chunk table names. The downloading side takes requests with findNextOpenRequest() and sets
 * their events once the ranges are filled. Waiting loops wake about every 250 ms to notice
 * cancelling, closing and failure. _tableMutex guards the chunk table and _waitersMutex the
 * registered readers; where both are needed, _waitersMutex is locked first.
 */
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
#include "net/NetworkCancel.h"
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

namespace {

const char* const CLOSED_TEXT = DownloadLink::CLOSED_TEXT;

} // namespace

using namespace DownloadDetail;

// Counts a reader in and out, so that the destructor can wait until every
// woken reader has left the download's members.
struct Download::WaitRegistration {
    Download& download;
    // Not owned: the set of waiters holds this bare pointer, so the request must outlive the
    // registration.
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
        // Notified with the mutex held, so that a thread waiting with it cannot go on before the
        // notice is out. A reader inside request() called from readData() counts twice.
        if (--download._activeReaders == 0)
            download._readersGone.notify_all();
    }
};

// -- readers ------------------------------------------------------------------

bool Download::isRangeFilledLocked(Poco::UInt64 offset, Poco::UInt64 length) const {
    if (_chunks.empty())
        return length == 0 || _totalSize.load() == 0;
    const Poco::UInt64 c = static_cast<Poco::UInt64>(_chunkSize);
    // An empty range counts as the one byte at its offset. With chunks of 100, offset 150 and
    // length 100 end at 249, so chunks 1 and 2 are tested. A range that starts past the table
    // counts as filled, since the loop then tests nothing.
    const Poco::UInt64 end = length == 0 ? offset : offset + length - 1;
    const std::size_t firstChunk = static_cast<std::size_t>(offset / c);
    const std::size_t lastChunk = std::min<std::size_t>(static_cast<std::size_t>(end / c), _chunks.size() - 1);
    for (std::size_t i = firstChunk; i <= lastChunk && i < _chunks.size(); ++i) {
        if (!_chunks[i].isFilled())
            return false;
    }
    return true;
}

// Answers false during set-up and while loaded chunks are still unchecked, so that readers wait
// instead of using them. It locks _tableMutex, so a caller that holds it must use
// isRangeFilledLocked().
bool Download::isRangeFilled(Poco::UInt64 offset, Poco::UInt64 length) const {
    if (status() == STATUS_INITIALIZING || _loadedChunksUnchecked)
        return false;
    std::shared_lock<std::shared_mutex> lock(_tableMutex);
    return isRangeFilledLocked(offset, length);
}

// Once the range is filled, wakes the reader and drops the request, which makes room for the next
// one. False can also mean that there is no current request.
bool Download::isCurrentRequestFilled() {
    if (status() == STATUS_INITIALIZING || !_currentRequest)
        return false;
    if (!isRangeFilled(_currentRequest->offset(), _currentRequest->length()))
        return false;
    _currentRequest->event().set();
    _currentRequest = nullptr;
    return true;
}

// True means that a newly taken request is now the current one; false means that the old one is
// still open or the queue is empty. Queued requests filled in the meantime are answered on the
// way.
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

// With onlyAnswered false, readers wake to look at the status again. The pointers stay valid here
// because a reader leaves the set under the same mutex. isRangeFilled() locks _tableMutex, so do
// not call this while holding it.
void Download::wakeReaders(bool onlyAnswered) {
    std::lock_guard<std::mutex> lock(_waitersMutex);
    for (RequestNotification* r : _waiters) {
        if (!onlyAnswered || isRangeFilled(r->offset(), r->length()))
            r->event().set();
    }
}

void Download::throwIfUnreadable() const {
    // The job the reading thread works for was cancelled: a suspended or
    // stalled download would otherwise hold it for ever.
    NetworkCancel::throwIfCancelled();
    // Tested before the failure, so a closed download reports CLOSED_TEXT even when it had failed
    // earlier.
    if (_stop)
        throw Poco::Exception(CLOSED_TEXT);
    if (status() == STATUS_FAILED) {
        const std::string text = errorText();
        throw Poco::Exception(text.empty() ? std::string("Download failed") : text);
    }
}

void Download::request(Poco::UInt64 offset, Poco::UInt64 length) {
    RequestNotification::Ptr r(new RequestNotification(++_requestCounter, offset, length));
    // Registered before it is queued, so that wakeReaders() can find the request from the start. r
    // is declared first and therefore destroyed last, after the registration and the cancel
    // callback have let go of their bare pointers.
    WaitRegistration registration(*this, r.get());
    RequestNotification* waiting = r.get();
    NetworkCancel::Registration wake([waiting] { waiting->event().set(); });
    throwIfUnreadable();
    _requests.enqueueNotification(r);
    NetworkSettings& settings = NetworkSettings::defaultSettings();
    const bool tick = settings.waitTick.hasDelegates();
    const Poco::Timestamp started;
    bool announced = false;
    for (;;) {
        // Tested ahead of closing and failure: a range that was filled in time is still handed
        // out.
        if (isRangeFilled(offset, length))
            break;
        throwIfUnreadable();
        // The event is just a hint, since cancelling sets it too; the chunk table decides. The
        // time limit lets the loop notice changes that set no event.
        r->event().tryWait(250);
        if (isRangeFilled(offset, length))
            break;
        throwIfUnreadable();
        // elapsed() counts microseconds: after half a second progress 0 is raised once, and 100
        // when the range has arrived. Shorter waits raise neither.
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

// Waits until the size is known. After a failure it returns the size as it stands, possibly 0,
// instead of throwing; cancelling or closing during the wait throws.
Poco::UInt64 Download::dataSize() {
    const Poco::UInt64 known = _totalSize.load();
    if (known != 0)
        return known;
    if (status() == STATUS_FAILED)
        return 0;
    WaitRegistration registration(*this);
    while (!_readyEvent.tryWait(250)) {
        NetworkCancel::throwIfCancelled();
        if (_stop || status() == STATUS_FAILED)
            break;
    }
    if (_stop)
        throw Poco::Exception(CLOSED_TEXT);
    return _totalSize.load();
}

// Returns the count copied, or -1 for a length below 1 or an offset at or past the end. The count
// is smaller than asked when the data ends first: with a total of 280, 100 bytes at 250 become 30.
// Stream i must read part i.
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
    // Held for the whole copy, so that the table cannot change between looking up a slot and
    // reading it. It is taken after request(), which locks the same mutex itself.
    std::shared_lock<std::shared_mutex> lock(_tableMutex);
    while (copied < length) {
        const std::size_t ci = static_cast<std::size_t>(position / c);
        if (ci >= _chunks.size() || !_chunks[ci].isFilled())
            throw Poco::IllegalStateException("Download data not present");
        const Chunk& ch = _chunks[ci];
        const Poco::UInt64 inChunk = position - ch.offset;
        const int n = static_cast<int>(std::min<Poco::UInt64>(ch.length - inChunk, static_cast<Poco::UInt64>(length - copied)));
        Poco::UInt64 fileOffset;
        // Slots need not follow the chunk order. With chunks of 100, position 250 is byte 50 of
        // chunk 2; if that chunk lies in slot 5, the data position is 550.
        const int part = getDataFileIndex(static_cast<Poco::UInt64>(ch.slot) * c + inChunk, fileOffset);
        if (part >= static_cast<int>(streams.size()) || !streams[static_cast<std::size_t>(part)])
            throw Poco::IllegalStateException("Download part file not open");
        FileReadStream& in = *streams[static_cast<std::size_t>(part)];
        // Drop what the stream buffered: bytes read ahead of a slot that was
        // filled since then would be stale.
        in.sync();
        // A read that met the end of the file leaves failbit set, and seekg() and read() would
        // then do nothing.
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

// Uses stored chunk CRCs to avoid reading whole chunks. With chunks of 100, offset 150 and length
// 300, it reads 150 to 199, combines the CRCs of chunks 2 and 3, and reads 400 to 449. A range no
// longer than a chunk is read directly; one that is empty or starts past the end gives 0.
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
            crc = crc32Update(static_cast<Poco::UInt32>(crc), buffer.data(), static_cast<std::size_t>(n));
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
            // The CRCs are copied out and the lock ends with this block, because reading the tail
            // locks the table again in readData().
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
    // Without stored CRCs nothing is checked, and the status does not change.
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
        // Opened in part order, since readData() picks the stream by part index.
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
        // An exception while closing says nothing about the data, so the download is not marked as
        // failed.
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
    // The status can change after the verifier's last look at it, so it is tested once more before
    // reporting success.
    return !_stop && status() == STATUS_VERIFYING;
}

} // namespace YEX
