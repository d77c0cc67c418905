#include "library/item/ContentItemData.h"

#include "library/ContentManager.h"
#include "library/UserData.h"
#include "library/WebCache.h"
#include "library/database/Preferences.h"
#include "library/item/ContentItem.h"
#include "library/item/ContentTypeUnsupportedException.h"
#include "net/ContentHelperSOAP.h"
#include "net/Download.h"
#include "platform/ThreadName.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/String.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace YEX {

namespace {

const std::string GLOBAL_SHUFFLE = "__global/playShuffle";
const std::string GLOBAL_REPEAT = "__global/playRepeat";

// Clears a flag when the scope ends, however it ends.
class RunningFlag {
public:
    explicit RunningFlag(std::atomic<bool>& flag) : _flag(flag) {}
    ~RunningFlag() { _flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    std::atomic<bool>& _flag;
};

} // namespace

ContentItemData::ContentItemData(ContentItem* item, AccessType accessType)
    : _item(item), _accessType(accessType), _thread("Item Prepare") {}

Poco::SharedPtr<ContentItemData> ContentItemData::createInstance(ContentItem* item, AccessType accessType) {
    return Poco::SharedPtr<ContentItemData>(new ContentItemData(item, accessType));
}

ContentItemData::~ContentItemData() {
    // A preparation that still runs is cancelled, released from its pause
    // and waited for: it must not go on on a deleted access.
    cancelPrepare();
    if (_joinable) {
        _thread.join();
        _joinable = false;
    }

    if (_usageState == USAGE_IN_USE) {
        _usageTime += _usageStopwatch.elapsed();
        _usageState = USAGE_NONE;
    }
    ContentManager* manager = _item != nullptr ? _item->getManager() : nullptr;
    if (manager == nullptr) {
        return;
    }
    try {
        if (manager->preferences()->readInt("DisableUsageData") == 0) {
            const int seconds = static_cast<int>(_usageTime / 1000000);
            _item->writeUserDataInt("UsageLength", _item->readUserDataInt("UsageLength") + seconds);
        }
        manager->userData()->syncAsync();
    } catch (const std::exception&) {
        // A destructor cannot report it: the usage figure is a statistic,
        // and the access is gone either way.
    }
}

void ContentItemData::prepare() {
    if (Poco::Thread::current() == &_thread || (_running && !_ended)) {
        throw Poco::SystemException("thread already running");
    }
    if (_joinable) {
        // The last preparation has ended, or has only to return from its
        // final status: its thread is collected before the next one starts.
        _thread.join();
        _joinable = false;
    }
    _pause.set();
    _ended = false;
    _running = true;
    try {
        _thread.start(*this);
    } catch (...) {
        _running = false;
        throw;
    }
    _joinable = true;
}

void ContentItemData::pausePrepare() {
    Poco::FastMutex::ScopedLock lock(_pauseMutex);
    if (!_cancelled) {
        _pause.reset();
    }
}

void ContentItemData::resumePrepare() { _pause.set(); }

void ContentItemData::cancelPrepare() {
    {
        Poco::FastMutex::ScopedLock lock(_pauseMutex);
        _cancelled = true;
        _pause.set();
    }
    _cancelEvent.set();
    _networkCancel.cancel();
}

void ContentItemData::addAutoPauseStatus(Status status) { _autoPauseStatuses.insert(status); }

void ContentItemData::setUsageState(UsageState state) {
    if (state == _usageState) {
        return;
    }
    if (state == USAGE_IN_USE) {
        _usageStopwatch.restart();
    } else if (_usageState == USAGE_IN_USE) {
        _usageTime += _usageStopwatch.elapsed();
        _usageStopwatch.stop();
    }
    _usageState = state;
}

Poco::Int64 ContentItemData::getUsageTime() const {
    return _usageTime + (_usageState == USAGE_IN_USE ? _usageStopwatch.elapsed() : 0);
}

void ContentItemData::setPlaybackShuffle(bool shuffle) {
    _playbackShuffle = shuffle;
    _shuffleOrder.clear();
    if (ContentManager* manager = _item->getManager()) {
        manager->userData()->writeBool(GLOBAL_SHUFFLE, shuffle);
    }
}

void ContentItemData::setPlaybackRepeat(bool repeat) {
    _playbackRepeat = repeat;
    if (ContentManager* manager = _item->getManager()) {
        manager->userData()->writeBool(GLOBAL_REPEAT, repeat);
    }
}

int ContentItemData::getNextPlaybackChapter(int current) {
    const int count = static_cast<int>(_item->getChapters().size());
    if (!_playbackShuffle) {
        // As unsigned, so that -1 (nothing played yet) gives the first.
        if (static_cast<unsigned>(current + 1) < static_cast<unsigned>(count)) {
            return current + 1;
        }
        return _playbackRepeat ? 0 : -1;
    }
    if (!_shuffleOrder.empty()) {
        const auto played = std::find(_shuffleOrder.begin(), _shuffleOrder.end(), current);
        if (played != _shuffleOrder.end()) {
            _shuffleOrder.erase(played);
        }
        if (!_shuffleOrder.empty()) {
            return _shuffleOrder.front();
        }
        if (!_playbackRepeat) {
            return -1;
        }
    }
    // A new order; it may begin with the chapter just played.
    _shuffleOrder.clear();
    for (int i = 0; i < count; ++i) {
        _shuffleOrder.push_back(i);
    }
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int k = 1; k < count; ++k) {
        std::swap(_shuffleOrder[static_cast<std::size_t>(k)],
                  _shuffleOrder[static_cast<std::size_t>(std::rand() % (k + 1))]);
    }
    return _shuffleOrder.empty() ? -1 : _shuffleOrder.front();
}

void ContentItemData::checkReady() const {
    if (_status != STATUS_READY) {
        throw Poco::Exception("Invalid data status");
    }
}

std::string ContentItemData::getErrorText() const {
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _errorText;
}

std::string ContentItemData::getDataFileName() const {
    Poco::FastMutex::ScopedLock lock(_textMutex);
    return _dataFileName;
}

void ContentItemData::setErrorText(const std::string& text) {
    Poco::FastMutex::ScopedLock lock(_textMutex);
    _errorText = text;
}

// --- the preparation ----------------------------------------------------------

void ContentItemData::run() {
    RunningFlag running(_running);
    QeraPlatform::setCurrentThreadName("Item Prepare");
    NetworkCancel::Scope networkScope(_networkCancel);
    try {
        prepareItem();
        _ended = true;
    } catch (const Poco::Net::NetException& e) {
        // A cancel shuts the request in progress down: the network error
        // that follows is the cancel's.
        if (_cancelled) {
            reportFinalStatus(STATUS_CANCELLED);
        } else {
            setErrorText(e.displayText());
            reportFinalStatus(STATUS_FAILED_DESCRIPTION);
        }
    } catch (const Poco::Exception& e) {
        if (_cancelled) {
            reportFinalStatus(STATUS_CANCELLED);
        } else {
            setErrorText(e.message());
            reportFinalStatus(STATUS_FAILED);
        }
    } catch (...) {
        reportFinalStatus(STATUS_FAILED);
    }
}

void ContentItemData::reportStatus(Status status) {
    {
        Poco::FastMutex::ScopedLock lock(_pauseMutex);
        // Once cancelled, no further status is announced and none holds:
        // the preparation ends with STATUS_CANCELLED.
        if (_cancelled) {
            throw Poco::Exception("Canceled");
        }
        _status = status;
        _progress = -1;
        if (_autoPauseStatuses.count(status) != 0) {
            _pause.reset();
        }
    }
    statusChanged.notify(this, status);
    _pause.wait();
    if (_cancelled) {
        throw Poco::Exception("Canceled");
    }
}

void ContentItemData::reportFinalStatus(Status status) {
    _ended = true;
    _status = status;
    _progress = -1;
    statusChanged.notify(this, status);
}

void ContentItemData::prepareItem() {
    ContentItem& item = *_item;
    if (!item.isComplete()) {
        reportStatus(STATUS_INIT_DOWNLOAD);
        item.startDownload();
    }
    // For an incomplete item this reads through the running download,
    // which fetches the ranges read first.
    item.refreshFileInformation();
    fetchCover();
    syncUserData();

    if (item.getContentType() == ContentItem::CT_UNKNOWN) {
        if (item.getStorageStatus() == ContentItem::SS_DOWNLOADING) {
            if (Download* download = item.getDownload()) {
                download->cancel();
            }
        }
        throw ContentTypeUnsupportedException("Invalid content type");
    }
    reportStatus(STATUS_STARTED);

    const ContentItem::ContentType type = item.getContentType();
    if (_accessType == ACCESS_PLAY && (type == ContentItem::CT_SOFTWARE || type == ContentItem::CT_EXECUTABLE)) {
        _accessType = ACCESS_EXPORT;
    }

    reportStatus(STATUS_PREPARING_DATA);
    item.prepare();

    if (_accessType == ACCESS_PLAY) {
        if (ContentManager* manager = item.getManager()) {
            manager->reportItemPlaybackStarted(&item);
        }
        if (!item.isComplete()) {
            if (Download* download = item.getDownload()) {
                waitForTransferRate(*download);
                if (download->status() == Download::STATUS_DOWNLOADING &&
                    download->transferRate() < streamingThreshold(item.getContentType())) {
                    reportStatus(STATUS_TOO_SLOW);
                }
            }
        }
    }

    item.markAccess();
    setPresentation();
    reportStatus(STATUS_READY);
}

void ContentItemData::fetchCover() {
    ContentManager* manager = _item->getManager();
    if (manager == nullptr) {
        return;
    }
    try {
        // Only for the cache to hold it: the bytes are not needed here.
        WebCache* cache = manager->webCache();
        const std::string original = _item->getImageURL(ContentItem::IMAGE_ORIGINAL);
        if (!original.empty()) {
            cache->requestData(original);
        }
        if (_item->getContentType() == ContentItem::CT_AUDIO_COLLECTION) {
            const std::string large = _item->getImageURL(ContentItem::IMAGE_LARGE);
            if (!large.empty()) {
                cache->requestData(large);
            }
        }
    } catch (const std::exception&) {
        // A missing cover does not stop the access: the list shows it
        // without one, and the cache tries again at the next request.
    }
}

void ContentItemData::syncUserData() {
    ContentManager* manager = _item->getManager();
    if (manager == nullptr || manager->getStatus() == ContentManager::STATUS_UPDATING || !_item->isCloudAvailable()) {
        return;
    }
    try {
        // No client while the stored password is refused: the access goes
        // on with the values stored here (a local copy plays without the
        // service), and the user, asked once to renew the password, is not
        // asked again at every access.
        std::unique_ptr<ContentHelperSOAP> client(manager->userData()->createClient());
        if (client) {
            manager->userData()->sync(client.get());
        }
    } catch (const Poco::Net::NetException&) {
        // An unreachable service: the values go in step at the next
        // synchronisation, and the access does not need them now.
    }
}

void ContentItemData::waitForTransferRate(Download& download) {
    _progress = 0;
    const Poco::Int64 firstWait = download.timeToNextTransferRateUpdate();
    while (!_cancelled && download.transferRate() <= 0 && download.status() == Download::STATUS_DOWNLOADING) {
        if (firstWait != 0) {
            const Poco::Int64 wait = download.timeToNextTransferRateUpdate();
            const int percent =
                static_cast<int>(100.0 - static_cast<double>(wait) / static_cast<double>(firstWait) * 100.0);
            // Falling back means a new measuring window has begun.
            _progress = percent < _progress ? -1 : percent;
        }
        _cancelEvent.tryWait(RATE_POLL_MS);
    }
    _progress = 100;
}

int ContentItemData::streamingThreshold(int contentType) {
    switch (contentType) {
    case ContentItem::CT_MOVIE:
        return MOVIE_STREAMING_RATE;
    case ContentItem::CT_AUDIO_COLLECTION:
    case ContentItem::CT_EPUB:
        return LIGHT_STREAMING_RATE;
    default:
        return DEFAULT_STREAMING_RATE;
    }
}

void ContentItemData::setPresentation() {
    switch (_item->getContentType()) {
    case ContentItem::CT_MOVIE:
    case ContentItem::CT_VIDEO_FILE:
    case ContentItem::CT_DVD:
        _presentationKind = PRESENTATION_VIDEO;
        break;
    case ContentItem::CT_AUDIO_COLLECTION:
        if (_item->getMediaKind() == ContentItem::MK_MUSIC) {
            if (ContentManager* manager = _item->getManager()) {
                _playbackShuffle = manager->userData()->readBool(GLOBAL_SHUFFLE);
                _playbackRepeat = manager->userData()->readBool(GLOBAL_REPEAT);
            }
        }
        _presentationKind = PRESENTATION_AUDIO;
        break;
    case ContentItem::CT_PACKAGE: {
        const std::string start = _item->getContentPresentationFileName();
        const std::string::size_type slash = start.rfind('/');
        const std::string::size_type dot = start.rfind('.');
        const bool pdf = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                         Poco::icompare(start.substr(dot + 1), "pdf") == 0;
        if (pdf) {
            {
                Poco::FastMutex::ScopedLock lock(_textMutex);
                _dataFileName = "CONTENT/" + start;
            }
            _presentationKind = PRESENTATION_PDF;
        } else {
            _presentationKind = PRESENTATION_HTML;
        }
        break;
    }
    case ContentItem::CT_EPUB:
        _presentationKind = PRESENTATION_EPUB;
        break;
    case ContentItem::CT_VR:
        _presentationKind = PRESENTATION_VR;
        break;
    default:
        break; // software: nothing to present
    }
}

} // namespace YEX
