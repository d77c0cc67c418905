/*
 * Holds the current cancel in a thread-local pointer that nested scopes set and restore like a
 * stack. Registrations put wakers on that cancel's list, and its mutex orders adding, running and
 * removing them.
 */
#include "net/NetworkCancel.h"

#include <Poco/Exception.h>

namespace YEX {

namespace {

thread_local NetworkCancel* currentCancel = nullptr;

void runWaker(const std::function<void()>& waker) {
    try {
        waker();
    } catch (...) {
        // A socket that is no longer connected has nothing to stop.
    }
}

} // namespace

void NetworkCancel::cancel() {
    Poco::FastMutex::ScopedLock lock(_mutex);
    _cancelled = true;
    for (const std::function<void()>& waker : _wakers) {
        runWaker(waker);
    }
}

NetworkCancel* NetworkCancel::current() { return currentCancel; }

void NetworkCancel::throwIfCancelled() {
    if (currentCancel != nullptr && currentCancel->isCancelled()) {
        throw Poco::Exception("Canceled");
    }
}

// The chain registers while the outer cancel is still current. Were the pointer switched first,
// the waker would land in its own cancel's list and cancel() would lock the same mutex again from
// inside.
NetworkCancel::Scope::Scope(NetworkCancel& cancel)
    : _previous(currentCancel), _chain(new Registration([&cancel] { cancel.cancel(); })) {
    currentCancel = &cancel;
}

NetworkCancel::Scope::~Scope() {
    currentCancel = _previous;
    _chain.reset();
}

NetworkCancel::Registration::Registration(std::function<void()> waker) : _cancel(currentCancel) {
    if (_cancel == nullptr) {
        return;
    }
    Poco::FastMutex::ScopedLock lock(_cancel->_mutex);
    _entry = _cancel->_wakers.insert(_cancel->_wakers.end(), std::move(waker));
    // Checked under the lock that cancel() holds: a cancel on another thread either finds the new
    // entry in the list or has already set the flag seen here.
    if (_cancel->_cancelled) {
        runWaker(*_entry);
    }
}

NetworkCancel::Registration::~Registration() {
    if (_cancel == nullptr) {
        return;
    }
    Poco::FastMutex::ScopedLock lock(_cancel->_mutex);
    _cancel->_wakers.erase(_entry);
}

} // namespace YEX
