/*
 * Answers progress and cancel requests, handing both to a sub-source while one is set.
 */
#include "content/StatusSource.h"

namespace YEX {

Poco::UInt64 StatusSource::progress() const {
    if (StatusSource* sub = _subSource.load())
        return sub->progress();
    // Read once, so the value tested for zero is also the divisor.
    Poco::UInt64 total = _total.load();
    if (total == 0)
        return 0;
    return _done.load() * 100 / total;
}

void StatusSource::cancel() {
    if (StatusSource* sub = _subSource.load())
        sub->cancel();
    _cancelled = true;
}

} // namespace YEX
