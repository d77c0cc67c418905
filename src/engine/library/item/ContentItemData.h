// One access to one library item (download, play, burn, export or copy),
// prepared on a thread of its own: the download is started, the package
// identified (through the running download when the item is incomplete),
// the cover fetched into the web cache, the user data brought in step with
// the account and the chapters built; a title played while it downloads
// first shows whether its transfer rate is high enough for streaming. The
// preparation reports its course as a sequence of statuses through
// statusChanged, raised on the preparation thread.
//
// The caller can register statuses at which the preparation holds until it
// is resumed or cancelled (the main window holds at STATUS_TOO_SLOW to ask
// the user). The pause event is the only synchronisation with the thread
// that owns the access; the status, the progress and the cancelled flag are
// single atomic words, and everything the preparation sets for the caller
// (presentation kind, data file name, shuffle and repeat) is written before
// the status that announces it.
//
// Deleting the access cancels a preparation that still runs, releases it
// from any pause, aborts its network call and waits for its thread, which
// then has nothing left to wait for: no preparation step ever runs on a
// deleted access, and the deletion never waits for the network. A status handler must therefore not delete the access
// it is called for.
#pragma once

#include "net/NetworkCancel.h"

#include <Poco/BasicEvent.h>
#include <Poco/Event.h>
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/SharedPtr.h>
#include <Poco/Stopwatch.h>
#include <Poco/Thread.h>
#include <Poco/Types.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace YEX {

class ContentItem;
class Download;

class ContentItemData : public Poco::Runnable {
public:
    enum AccessType {
        ACCESS_DOWNLOAD = 1,
        ACCESS_PLAY = 2,
        ACCESS_BURN = 3,
        ACCESS_EXPORT = 4,
        ACCESS_COPY = 5, // to a phone or tablet
    };

    enum Status {
        STATUS_NONE = 0,              // nothing reported yet
        STATUS_STARTED = 1,           // the item's type is known
        STATUS_INIT_DOWNLOAD = 8,     // the item is incomplete; its download is being started
        STATUS_PREPARING_DATA = 9,    // chapters, streaming check
        STATUS_READY = 10,            // the access can begin
        STATUS_FAILED = 11,           // the error text holds the message when there is one
        STATUS_FAILED_DESCRIPTION = 12, // a network error; the error text holds its display text
        STATUS_CANCELLED = 13,
        STATUS_TOO_SLOW = 14,         // the download is too slow to play while it downloads
    };

    enum UsageState {
        USAGE_NONE = 0,    // initial
        USAGE_IN_USE = 1,  // played, or shown in an active window
        USAGE_OPEN = 2,    // open but not in use (any value but USAGE_IN_USE counts so)
    };

    enum PresentationKind {
        PRESENTATION_NONE = 0, // software, or not prepared yet
        PRESENTATION_VIDEO = 1,
        PRESENTATION_AUDIO = 2,
        PRESENTATION_HTML = 3,
        PRESENTATION_EPUB = 4,
        PRESENTATION_PDF = 5,
        PRESENTATION_VR = 6,
    };

    // Streaming thresholds in KiB/s, compared with the download's rate.
    static constexpr int MOVIE_STREAMING_RATE = 750;  // MP4 movie packages
    static constexpr int LIGHT_STREAMING_RATE = 50;   // audio collections and EPUB books
    static constexpr int DEFAULT_STREAMING_RATE = 300;
    // How often the wait for a first transfer rate looks again.
    static constexpr long RATE_POLL_MS = 250;

    // The item is not owned (the content manager owns items). Nothing runs yet.
    ContentItemData(ContentItem* item, AccessType accessType);
    static Poco::SharedPtr<ContentItemData> createInstance(ContentItem* item, AccessType accessType);
    // Cancels and joins a preparation that still runs, adds the time in use
    // to the item's user data "UsageLength" (unless the preference
    // "DisableUsageData" is set) and asks the user data for a
    // synchronisation.
    ~ContentItemData() override;

    ContentItemData(const ContentItemData&) = delete;
    ContentItemData& operator=(const ContentItemData&) = delete;

    // The new status; the sender is this access. Raised on the preparation thread.
    Poco::BasicEvent<const Status> statusChanged;

    // Starts the preparation on its own thread and returns. Once a
    // preparation has ended it may be started again (a failed one is
    // retried so), also from the handler's queue while the thread is still
    // returning from its last status STATUS_FAILED, STATUS_FAILED_DESCRIPTION
    // or STATUS_CANCELLED. While a preparation runs, and from a status
    // handler, Poco::SystemException "thread already running" is thrown.
    // A cancelled access stays cancelled: it ends again with
    // STATUS_CANCELLED at once.
    void prepare();
    // True until the preparation thread has returned.
    bool isPreparing() const { return _running.load(); }
    // The preparation holds after its next status until resumed; nothing
    // once it is cancelled.
    void pausePrepare();
    void resumePrepare();
    // A held preparation wakes and ends with STATUS_CANCELLED; the wait for
    // a transfer rate stops at once, and so do the preparation's request in
    // progress (its connection is shut down) and its wait for a download's
    // data. Never undone.
    void cancelPrepare();
    // Only before prepare().
    void addAutoPauseStatus(Status status);

    void setUsageState(UsageState state);
    // Music: stored as the player's user data "__global/playShuffle" and
    // "__global/playRepeat"; setting shuffle forgets the shuffle order.
    void setPlaybackShuffle(bool shuffle);
    void setPlaybackRepeat(bool repeat);
    // The chapter to play after the given one (0-based), -1 to end.
    int getNextPlaybackChapter(int current);

    // Throws Poco::Exception "Invalid data status" unless the status is
    // STATUS_READY: what may only be asked of a prepared access (its export
    // helper) checks this first.
    void checkReady() const;

    // The preparation; only the preparation thread runs it.
    void run() override;

    ContentItem* getItem() const { return _item; }
    AccessType getAccessType() const { return _accessType.load(); }
    Status getStatus() const { return _status.load(); }
    int getProgress() const { return _progress.load(); }
    std::string getErrorText() const;
    PresentationKind getPresentationKind() const { return _presentationKind.load(); }
    // A PDF package's start file as a package path ("CONTENT/..."); empty otherwise.
    std::string getDataFileName() const;
    bool getPlaybackShuffle() const { return _playbackShuffle.load(); }
    bool getPlaybackRepeat() const { return _playbackRepeat.load(); }
    UsageState getUsageState() const { return _usageState; }
    // Microseconds in USAGE_IN_USE so far, the running period included.
    Poco::Int64 getUsageTime() const;

private:
    // Stores and announces a status; a status other than a final one then
    // holds while the pause event is reset and throws "Canceled" once the
    // access is cancelled. A cancelled access never holds at a status.
    void reportStatus(Status status);
    // A final status (failed, cancelled): stored and announced only.
    void reportFinalStatus(Status status);
    void prepareItem();
    void fetchCover();
    void syncUserData();
    // The progress while the download has no transfer rate yet.
    void waitForTransferRate(Download& download);
    static int streamingThreshold(int contentType);
    void setPresentation();
    void setErrorText(const std::string& text);

    ContentItem* _item; // not owned
    std::atomic<AccessType> _accessType;
    std::atomic<Status> _status{STATUS_NONE};
    std::atomic<int> _progress{-1};
    UsageState _usageState = USAGE_NONE;
    Poco::Stopwatch _usageStopwatch;
    Poco::Int64 _usageTime = 0; // microseconds
    std::atomic<PresentationKind> _presentationKind{PRESENTATION_NONE};
    std::string _dataFileName; // under _textMutex
    std::atomic<bool> _cancelled{false};
    Poco::Thread _thread;
    std::atomic<bool> _running{false}; // run() has not returned yet
    std::atomic<bool> _ended{false};   // no preparation step is left but returning
    bool _joinable = false;            // started and not joined yet (owner's thread only)
    std::string _errorText;            // under _textMutex
    mutable Poco::FastMutex _textMutex;
    // Manual reset; set while the preparation may go on. Resetting it and
    // the cancelled flag are changed under _pauseMutex, so that a cancel
    // can never be followed by a reset that holds the preparation again.
    Poco::Event _pause{Poco::Event::EVENT_MANUALRESET};
    Poco::FastMutex _pauseMutex;
    // Set by a cancel: ends the wait for a transfer rate at once.
    Poco::Event _cancelEvent{Poco::Event::EVENT_MANUALRESET};
    // The preparation thread's network calls; given by a cancel.
    NetworkCancel _networkCancel;
    std::set<Status> _autoPauseStatuses;
    std::atomic<bool> _playbackShuffle{false};
    std::atomic<bool> _playbackRepeat{false};
    std::vector<int> _shuffleOrder;
};

} // namespace YEX
