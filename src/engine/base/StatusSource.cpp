/*
 * Progress polling and cancelling are passed on to the sub-source while one is set, with the mutex
 * held during the call, so setSubSource waits until it has returned.
 */
#include "base/StatusSource.h"

namespace YEX {

Poco::UInt64 StatusSource::progress() const {
    {
        std::lock_guard<std::mutex> lock(_subSourceMutex);
        if (_subSource)
            return _subSource->progress();
    }
    Poco::UInt64 total = _total.load();
    if (total == 0)
        return 0;
    // Rounded down: 1 of 3 gives 33.
    return _done.load() * 100 / total;
}

void StatusSource::cancel() {
    {
        std::lock_guard<std::mutex> lock(_subSourceMutex);
        if (_subSource)
            _subSource->cancel();
    }
    _cancelled = true;
}

void StatusSource::setSubSource(StatusSource* sub) {
    std::lock_guard<std::mutex> lock(_subSourceMutex);
    _subSource = sub;
}

} // namespace YEX
