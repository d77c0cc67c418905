// One resumable, self-verifying download of a content package over plain
// HTTP. The file is fetched in ranged GET requests on a worker thread of its
// own ("Download Thread"), split into chunks of 512 KiB whose state (filled,
// slot in the data area, CRC-32) is kept in resume information beside or in
// front of the data, so that the download continues after a restart of the
// program. Readers may read the file while it arrives; the ranges they wait
// for are fetched before the rest. When every byte is present the data is
// checked against the CRC-32 values of the package's ZIP directory.
//
// Files (B is the base name, the package's full path without any of the
// extensions below):
//   single-file form: B.dlcache (B.tmpdlcache for a temporary download), the
//     resume information at its start, the data area behind it;
//   two-file form: B.dlinfo (resume information) and B.dldata (data in
//     content order); B.dldata becomes B once the download is complete.
// Data beyond the volume's largest file size goes into part files named
// after the data file with the suffixes .2, .3, ...
#pragma once

#include "base/URI.h"
#include "net/DownloadLink.h"
#include "net/DownloadPartFiles.h"
#include "net/DownloadResumeInfo.h"
#include "net/NetworkCancel.h"
#include "net/TransferRateMeter.h"

#include <Poco/AutoPtr.h>
#include <Poco/BasicEvent.h>
#include <Poco/Event.h>
#include <Poco/Mutex.h>
#include <Poco/Notification.h>
#include <Poco/NotificationQueue.h>
#include <Poco/Runnable.h>
#include <Poco/SharedPtr.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>
#include <Poco/Types.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace YEX {

class Download;
class FileReadStream;
class WebSession;

class Download : public Poco::Runnable {
public:
    enum Status {
        STATUS_INITIALIZING = 0, // probe request and file set-up
        STATUS_SUSPENDED = 1,    // the worker waits for resume()
        STATUS_DOWNLOADING = 2,
        STATUS_COMPLETED = 3,
        STATUS_FAILED = 4,       // errorText() says why
        STATUS_VERIFYING = 5,    // checking the finished data
    };

    // One entry of the chunk table. The filled flag is published with
    // release order after the chunk's bytes are in the data file; readers
    // load it with acquire order before they read the bytes.
    struct Chunk {
        Poco::UInt32 length = 0;
        Poco::UInt64 offset = 0;
        std::atomic<Poco::UInt32> filled{0};
        Poco::UInt32 received = 0; // bytes present so far
        Poco::Int32 slot = -1;     // C-byte region of the data area; -1 = none
        Poco::UInt32 crc = 0;      // zlib crc32 of the received bytes

        Chunk() = default;
        Chunk(const Chunk& other);
        Chunk& operator=(const Chunk& other);
        bool isFilled() const { return filled.load(std::memory_order_acquire) != 0; }
    };

    // A reader's request for a range; the worker sets the event once every
    // chunk of the range is filled. The reader holds a reference while it
    // waits, so an answer that comes late never touches a dead event.
    class RequestNotification : public Poco::Notification {
    public:
        typedef Poco::AutoPtr<RequestNotification> Ptr;

        RequestNotification(int number, Poco::UInt64 offset, Poco::UInt64 length);

        int number() const { return _number; }
        Poco::UInt64 offset() const { return _offset; }
        Poco::UInt64 length() const { return _length; }
        Poco::Event& event() { return _event; }

    private:
        int _number;
        Poco::UInt64 _offset;
        Poco::UInt64 _length;
        Poco::Event _event; // auto-reset
    };

    typedef std::vector<Poco::SharedPtr<FileReadStream>> ReadStreams;

    static const std::string CACHE_FILE_EXT;      // "dlcache"
    static const std::string TEMP_CACHE_FILE_EXT; // "tmpdlcache"
    static const std::string STATUS_FILE_EXT;     // "dlinfo"
    static const std::string DATA_FILE_EXT;       // "dldata"

    static constexpr Poco::Int32 DEFAULT_CHUNK_SIZE = DownloadResumeInfo::DEFAULT_CHUNK_SIZE; // 524,288 bytes
    // Longest URL and id the resume information can hold (16-bit lengths).
    static constexpr std::size_t MAX_STORED_STRING_LENGTH = DownloadResumeInfo::MAX_STRING_LENGTH;
    // Longest run fetched in one request.
    static constexpr Poco::UInt64 MAX_REQUEST_LENGTH = 2147483647;
    // Consecutive failed attempts before the download suspends itself.
    static constexpr int MAX_FAILED_ATTEMPTS = 20;
    static constexpr long RETRY_PAUSE_MS = 1500;
    // The transfer rate is measured over windows of RATE_WINDOW_MS; the
    // first window opens RATE_START_DELAY_MS after a (re)start.
    static constexpr long RATE_START_DELAY_MS = TransferRateMeter::DEFAULT_START_DELAY_MS;
    static constexpr long RATE_WINDOW_MS = TransferRateMeter::DEFAULT_WINDOW_MS;
    // Longest time between two saves of the chunk table while data flows.
    static constexpr long SAVE_INTERVAL_MS = 20000;

    // The pauses and intervals of the engine; the defaults are the values
    // above. Tests shorten them (setTiming before init() and resume()).
    struct Timing {
        long retryPauseMs = RETRY_PAUSE_MS;
        long rateStartDelayMs = RATE_START_DELAY_MS;
        long rateWindowMs = RATE_WINDOW_MS;
        long saveIntervalMs = SAVE_INTERVAL_MS;
    };

    // Chooses the file form and names and loads existing resume
    // information (a URL without a scheme takes the stored one, the stored
    // id replaces the given one). A complete download stays completed and
    // starts no worker; otherwise the worker starts and waits for resume().
    // Throws Poco::InvalidArgumentException for a URL or id longer than
    // 65,535 bytes, and the loading errors: "Invalid resume information",
    // "Invalid resume info version", std::ios_base::failure for a file cut
    // short, the Poco file exceptions for a file that cannot be opened.
    Download(const URI& url, const std::string& baseName, const std::string& id, bool temporary);
    // Stops the worker and wakes every waiting reader (their reads fail),
    // closes the link, then deletes the files of a temporary download and of
    // a failed one (except one that failed to set up again after it had
    // fetched bytes and was not cancelled: it continues at the next start),
    // or saves the chunk table of an incomplete one; a complete two-file
    // download gets its package name.
    ~Download() override;

    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    Poco::BasicEvent<const Status> statusChanged; // the new status, sender this download
    Poco::BasicEvent<const int> progressChanged;  // percentage done
    Poco::BasicEvent<const int> waitProgress;     // 0: a reader has waited 0.5 s; 100: its range came

    // Probe ("Range: bytes=0-1"), free-space test and file set-up. Errors
    // fail the download (STATUS_FAILED) instead of being thrown, except an
    // error while opening the part files. On a failed download it deletes
    // the files and starts again from nothing; a download whose set-up
    // failed after it had fetched bytes (and that was not cancelled) tries
    // the set-up again with what it has. Called on the worker thread from a
    // handler of an event that the worker raises during its transfer, it
    // only marks the restart (initializing at once) and returns; the worker
    // restarts and sets up once it has left the transfer, unless a cancel
    // or a failure comes first. A resume() after the call is kept.
    void init();
    void run() override;

    // Suspended; only from initializing or downloading. A suspension with
    // manual false (the network's) is undone when the network returns. A
    // suspend() also calls off a resume() that the worker has not acted on
    // yet, and one during the worker's own set-up leaves the download
    // suspended.
    void suspend(bool manual);
    void resume();
    // Fails the download with "Canceled", also one that has failed before.
    void cancel();
    // Throws Poco::InvalidArgumentException for a URL longer than 65,535 bytes.
    void setURL(const URI& url);

    void setTiming(const Timing& timing);
    Timing timing() const;

    // The link through which download streams reach this download.
    std::shared_ptr<DownloadLink> link() const { return _link; }
    // True while this thread raises one of the download's events: a
    // handler that removes the download must not delete it then.
    bool isRaisingEventOnCurrentThread() const;

    // Total size; waits for the probe when it is not known yet. 0 when the
    // download failed before the size was known; throws when the download
    // is destroyed while waiting.
    Poco::UInt64 dataSize();
    int progress() const;
    Poco::Int64 timeToNextTransferRateUpdate() const;
    bool isRangeFilled(Poco::UInt64 offset, Poco::UInt64 length) const;
    // Blocks until the range is present. Throws Poco::Exception with the
    // error text when the download fails, is cancelled or destroyed meanwhile.
    void request(Poco::UInt64 offset, Poco::UInt64 length);
    // Reads the range from the part files (streams opened by the caller, one
    // per part file), waiting for it when needed; the count read, -1 at or
    // beyond the end. Failures as for request().
    int readData(ReadStreams& streams, Poco::UInt64 offset, int length, char* buffer);
    // zlib crc32 of a range of the data, reading only its partial chunks.
    Poco::UInt32 getRangeChecksum(ReadStreams& streams, Poco::UInt64 offset, Poco::UInt64 length);
    // Checks the finished data against the package's ZIP directory; false
    // (and the download failed) when it does not match.
    bool verify();

    Status status() const { return static_cast<Status>(_status.load()); }
    std::string errorText() const;
    int transferRate() const { return _rateMeter.rate(); }             // KiB/s, 0 = unknown
    int remainingTime() const { return _rateMeter.remainingTime(); }   // seconds, -1 = unknown
    Poco::UInt64 bytesDone() const { return _bytesDone.load(); }
    std::string id() const;
    bool temporary() const { return _temporary; }
    const std::string& baseName() const { return _baseName; }
    URI url() const;
    bool isManuallySuspended() const { return _manualSuspension.load(); }
    bool isInitialized() const { return _initialized.load(); }
    // True on the download's own worker thread.
    bool isWorkerThread() const;
    // True while the worker sits in its wait for a resume() (after a
    // suspension, a failure or the end, and at creation once it runs),
    // which it leaves only for a resume() that no suspend() has called off.
    bool isWaitingForResume() const { return _waitingForResume.load(); }

    bool isTwoFileForm() const { return _twoFile; }
    bool keepsChecksums() const { return _keepsChecksums; }
    Poco::Int32 chunkSize() const { return _chunkSize; }
    Poco::UInt64 knownDataSize() const { return _totalSize.load(); } // 0 while unknown
    Poco::UInt64 maxPartSize() const { return _parts.maxPartSize(); }
    std::string dataFileName() const { return _parts.dataFileName(); }
    std::string resumeInfoFileName() const { return _resumeInfoFileName; }
    std::vector<std::string> dataFileNames() const;
    // Grows each time init() starts a failed download again from nothing;
    // read streams opened before belong to deleted files.
    unsigned generation() const { return _generation.load(); }

    std::size_t chunkCount() const;
    Chunk chunk(std::size_t index) const;

    // Part file index and file offset of a data position.
    int getDataFileIndex(Poco::UInt64 dataPosition, Poco::UInt64& fileOffset) const;
    Poco::UInt32 getResumeHeaderSize() const { return _parts.headerSize(); }

private:
    struct WaitRegistration;

    void startWorker();
    // The file form, the names and the maximum part size. With
    // takeExisting, a cache file or else a "dlinfo" file of the base name
    // decides the form and is loaded; otherwise the form of a new download.
    void chooseFileForm(bool takeExisting);
    // Who runs the set-up: init() on a caller's thread, the worker resumed
    // before init(), or the worker doing the restart that init() asked for
    // during the transfer.
    enum class SetUp { BY_CALLER, BY_WORKER, AFTER_TRANSFER };
    void initialize(SetUp how);
    void restartAfterTransfer();
    void callOffStart();
    bool probe(Poco::UInt64& totalSize);
    void restartFromNothing();
    void checkLoadedChunks();

    void writeResumeHeader();
    // The chunk table as the resume information stores it.
    std::vector<DownloadResumeInfo::Entry> storedChunkTable() const;
    void saveResumeInfo();
    void loadResumeInfo();
    void buildDataFileNames();
    void removeFiles();

    void setStatus(Status status);
    bool changeStatus(Status from, Status to);
    // keepsData: a failure of the set-up, which keeps the files of a
    // download that has fetched bytes. evenIfFailed: a failed download
    // takes the new text and raises its failure again (a cancel).
    void setFailed(const std::string& text, bool keepsData = false, bool evenIfFailed = false);
    void raiseStatus(Status status);
    bool isStartWanted();
    bool startRunning();
    void suspendAfterFailures();
    void retrySetUp();
    void setDataSize(Poco::UInt64 totalSize);
    void resetTransferSpeed();
    void findStorageSpace(Poco::UInt64 offset, int& slot, int& nextUsedSlot) const;
    void fillRange(Poco::UInt64 start, Poco::UInt64 length, int slot);
    bool findNextOpenRequest();
    bool isCurrentRequestFilled();
    void transferLoop();
    bool isRangeFilledLocked(Poco::UInt64 offset, Poco::UInt64 length) const;
    void wakeReaders(bool onlyAnswered);
    void throwIfUnreadable() const;
    void abortConnection();

    mutable std::mutex _textMutex; // guards _url, _errorText, _id
    URI _url;
    std::atomic<int> _requestCounter{0};
    const std::string _baseName;
    std::string _resumeInfoFileName;
    std::string _id;
    std::atomic<int> _status{STATUS_SUSPENDED};
    std::atomic<bool> _manualSuspension{true};
    bool _twoFile = false;
    const bool _temporary;
    std::atomic<bool> _stop{false};
    // The worker's requests run under this cancel, which the destructor
    // gives: a request under way ends at once, also one whose connection was
    // still being made when the socket was shut down (the abort of the
    // session alone misses that one, which then waits out its time-out).
    NetworkCancel _stopCancel;
    std::atomic<bool> _initialized{false};
    Poco::Int32 _chunkSize = DEFAULT_CHUNK_SIZE;
    std::atomic<Poco::UInt64> _totalSize{0};
    std::atomic<Poco::UInt64> _bytesDone{0};

    // The table's shape changes only under the exclusive lock (rebuilds);
    // readers take it shared. The worker changes fields of single entries
    // without it (see Chunk).
    mutable std::shared_mutex _tableMutex;
    std::vector<Chunk> _chunks;
    int _highestSlot = -1;

    std::unique_ptr<Poco::Thread> _thread;
    Poco::NotificationQueue _requests;
    Poco::Event _resumeEvent{Poco::Event::EVENT_AUTORESET};
    Poco::Event _readyEvent{Poco::Event::EVENT_MANUALRESET};
    Poco::Event _wakeEvent{Poco::Event::EVENT_AUTORESET};

    // The data files and the data area's layout over them.
    DownloadPartFiles _parts;

    std::mutex _sessionMutex; // guards _session for abortConnection
    Poco::SharedPtr<WebSession> _session;
    bool _sessionDirty = false; // an answer was left unread: reconnect

    Poco::Timestamp _lastSave;
    Poco::Timestamp _lastProgress;
    RequestNotification::Ptr _currentRequest; // worker only
    std::string _errorText;
    std::atomic<bool> _keepsChecksums{true};
    std::atomic<bool> _verified{false};
    // Chunks taken over from the resume information wait for their check.
    std::atomic<bool> _loadedChunksUnchecked{false};
    TransferRateMeter _rateMeter;
    std::atomic<unsigned> _generation{0};

    // A resume() that no suspend() has called off since: the worker starts
    // the transfer only then. Changes between initializing, suspended and
    // downloading that start or stop the transfer happen under the mutex with it.
    std::mutex _runMutex;
    bool _runWanted = false;
    int _failedAttempts = 0; // consecutive; guarded by _transferMutex
    std::atomic<bool> _resumableFailure{false}; // the set-up failed, fetched bytes stay
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _waitingForResume{false};
    // Set by the worker while it holds the transfer lock for a transfer.
    std::atomic<bool> _workerInTransfer{false};
    // init() asked for a restart that the worker does after its transfer.
    std::atomic<bool> _restartPending{false};

    std::atomic<long> _retryPauseMs{RETRY_PAUSE_MS};
    std::atomic<long> _saveIntervalMs{SAVE_INTERVAL_MS};

    std::shared_ptr<DownloadLink> _link;

    Poco::Mutex _initMutex;      // serialises init()
    std::mutex _transferMutex;   // held by the worker while it writes data
    std::mutex _waitersMutex;    // guards _waiters and _activeReaders
    std::condition_variable_any _readersGone;
    std::set<RequestNotification*> _waiters;
    int _activeReaders = 0;
};

} // namespace YEX
