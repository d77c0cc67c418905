// A cancel that reaches the network calls of the threads working for one
// job: the requests they have under way and the downloads they wait on.
//
// A thread installs the cancel as its own for a scope (Scope). Every client
// session made on that thread registers its socket with it, and every wait
// for a download's data registers a waker; cancel() marks the cancel given,
// shuts each registered socket down (a blocked send or receive returns at
// once with a network error) and runs each waker. A request that starts, or
// a wait that begins, after the cancel fails at once with the exception
// "Canceled". A cancel is never undone.
#pragma once

#include <Poco/Mutex.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>

namespace YEX {

class NetworkCancel {
public:
    NetworkCancel() = default;
    NetworkCancel(const NetworkCancel&) = delete;
    NetworkCancel& operator=(const NetworkCancel&) = delete;

    void cancel();
    bool isCancelled() const { return _cancelled.load(); }

    // The calling thread's cancel; null outside every Scope.
    static NetworkCancel* current();
    // Throws Poco::Exception "Canceled" when the calling thread's cancel
    // was given.
    static void throwIfCancelled();

    // A waker of the calling thread's cancel (none outside a Scope), for the
    // registration's life. The cancel runs it under its own lock, so that a
    // waker never runs once its registration has ended; it must only wake
    // (shut a socket down, set an event) and never wait. A registration
    // made after the cancel runs its waker at once.
    class Registration {
    public:
        explicit Registration(std::function<void()> waker);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        NetworkCancel* _cancel;
        std::list<std::function<void()>>::iterator _entry;
    };

    // Makes a cancel the calling thread's until the scope ends. Within the
    // scope of another cancel, the other's cancel gives this one too.
    class Scope {
    public:
        explicit Scope(NetworkCancel& cancel);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        NetworkCancel* _previous;
        std::unique_ptr<Registration> _chain;
    };

private:
    std::atomic<bool> _cancelled{false};
    Poco::FastMutex _mutex; // guards _wakers and orders them with cancel()
    std::list<std::function<void()>> _wakers;
};

} // namespace YEX
