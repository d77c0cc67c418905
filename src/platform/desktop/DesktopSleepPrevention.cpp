/*
 * Takes and drops inhibitors with logind and the session's screen saver through blocking D-Bus
 * calls on the thread of _queue, so that acquire() and release() return without waiting for the
 * desktop. Each request is posted as a job: a successful acquisition enters _held under its id,
 * and release() finds it there because jobs run in the order they were posted. _held needs no
 * lock, since these jobs alone touch it, while the handler given to watchServices() is shared
 * between threads and sits under _appearedLock. The destructor posts one last job that drops what
 * remains.
 */
#include "platform/desktop/DesktopSleepPrevention.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <unistd.h>

#include <future>

namespace QeraPlatform {

namespace {

const char* const LOGIND_NAME = "org.freedesktop.login1";
const char* const LOGIND_PATH = "/org/freedesktop/login1";
const char* const LOGIND_INTERFACE = "org.freedesktop.login1.Manager";
const char* const SCREENSAVER_NAME = "org.freedesktop.ScreenSaver";
const char* const SCREENSAVER_PATH = "/org/freedesktop/ScreenSaver";
const char* const SCREENSAVER_INTERFACE = "org.freedesktop.ScreenSaver";

// Nothing on the desktop serves the call: no owner of the name and none to
// start, or an owner without the call.
bool serviceMissing(const GError* error) {
    // Errors of other domains, such as a GIO timeout or a cancelled call, do not show that the
    // service is absent; takeFailure() turns them into FAILED.
    if (error == nullptr || error->domain != G_DBUS_ERROR) {
        return false;
    }
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
    case G_DBUS_ERROR_UNKNOWN_OBJECT:
    case G_DBUS_ERROR_UNKNOWN_INTERFACE:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        return true;
    default:
        return false;
    }
}

// Classifies before it frees: serviceMissing() needs the error's domain and code, and
// g_clear_error() then sets the caller's pointer to null as well.
SleepPrevention::Result takeFailure(GError*& error, std::string& message) {
    const SleepPrevention::Result result =
        serviceMissing(error) ? SleepPrevention::Result::NO_SERVICE : SleepPrevention::Result::FAILED;
    message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return result;
}

// For failures whose Result is already settled, where the text alone is wanted.
std::string takeMessage(GError*& error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

} // namespace

// The order of the two names matters: appeared() takes index 0 for logind and any other for the
// screen saver.
DesktopSleepPrevention::DesktopSleepPrevention()
    : _watch(new DBusNameWatch(
          {{DBusCallQueue::SYSTEM_BUS, LOGIND_NAME}, {DBusCallQueue::SESSION_BUS, SCREENSAVER_NAME}},
          [this](size_t service) { appeared(service); })) {}

DesktopSleepPrevention::~DesktopSleepPrevention() {
    // No appearance asks for anything once what is held is being dropped.
    _watch.reset();
    // The queue runs this after every request already posted. It is waited
    // for here: the queue's destructor cancels its calls, and an UnInhibit
    // cancelled that way would leave the display inhibited after we ended.
    std::promise<void> dropped;
    std::future<void> done = dropped.get_future();
    _queue.post([this, &dropped] {
        // Failures are ignored here, as no Outcome is left to tell them to.
        for (auto& entry : _held) {
            std::string ignored;
            drop(entry.second, ignored);
        }
        _held.clear();
        dropped.set_value();
    });
    // The job refers to the local promise, so this frame must outlive it. Destroying the object on
    // the queue's own thread, say from an Outcome, would wait for ever, since the job could not
    // start.
    done.wait();
}

unsigned int DesktopSleepPrevention::acquire(Kind kind, const std::string& who, const std::string& why,
                                             Outcome outcome) {
    // fetch_add returns the value before the increment, so the first id is 1. After 4294967295 the
    // counter wraps to 0, which is not a valid id; the second call then yields 1.
    unsigned int id = _nextId.fetch_add(1);
    if (id == 0) {
        id = _nextId.fetch_add(1);
    }
    // The strings are captured by value because the caller's may be gone when the job runs. The id
    // is returned before anything has been asked of the desktop.
    _queue.post([this, id, kind, who, why, outcome] {
        // Only the field that belongs to the kind is filled in later; -1 is no descriptor.
        Held held{kind, -1, 0};
        std::string error;
        const Result result = kind == PREVENT_SYSTEM_SLEEP ? inhibitSystemSleep(who, why, held, error)
                                                           : inhibitDisplaySleep(who, why, held, error);
        // A failed acquisition leaves no entry, so drop() never meets the -1 descriptor, and
        // releasing that id finds nothing and ends DONE.
        if (result == Result::DONE) {
            _held[id] = held;
        }
        if (outcome) {
            outcome(result, error);
        }
    });
    return id;
}

void DesktopSleepPrevention::release(unsigned int id, Outcome outcome) {
    _queue.post([this, id, outcome] {
        auto it = _held.find(id);
        // An id that is not held, because it failed or was released before, counts as dropped.
        bool ok = true;
        std::string error;
        if (it != _held.end()) {
            ok = drop(it->second, error);
            // The entry goes even when drop() failed. A second release of the id then reports DONE
            // without closing the same descriptor number again, which the process may have reused
            // by then.
            _held.erase(it);
        }
        if (outcome) {
            outcome(ok ? Result::DONE : Result::FAILED, error);
        }
    });
}

void DesktopSleepPrevention::watchServices(Appeared appeared) {
    std::lock_guard<std::mutex> lock(_appearedLock);
    _appeared = std::move(appeared);
}

void DesktopSleepPrevention::appeared(size_t service) {
    Appeared appeared;
    {
        // The handler is copied under the lock, so that watchServices() may swap it from another
        // thread while the copy is being called.
        std::lock_guard<std::mutex> lock(_appearedLock);
        appeared = _appeared;
    }
    // Outside the lock: the handler may ask for an assertion at once, and
    // its owner may replace it meanwhile.
    if (appeared) {
        appeared(service == 0 ? PREVENT_SYSTEM_SLEEP : PREVENT_DISPLAY_SLEEP);
    }
}

SleepPrevention::Result DesktopSleepPrevention::inhibitSystemSleep(const std::string& who, const std::string& why,
                                                                   Held& held, std::string& error) {
    GDBusConnection* bus = _queue.connection(DBusCallQueue::SYSTEM_BUS, error);
    if (bus == nullptr) {
        return Result::NO_SERVICE;
    }
    GUnixFDList* fds = nullptr;
    GError* failure = nullptr;
    // The variant with a descriptor list is needed because D-Bus carries descriptors beside the
    // message: the "h" in the reply is an index into that list, not a descriptor.
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, LOGIND_NAME, LOGIND_PATH, LOGIND_INTERFACE, "Inhibit",
        g_variant_new("(ssss)", "idle", who.c_str(), why.c_str(), "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, DBusCallQueue::CALL_TIMEOUT_MS, nullptr, &fds, _queue.cancellable(), &failure);
    if (reply == nullptr) {
        return takeFailure(failure, error);
    }
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    int fd = -1;
    if (fds != nullptr) {
        // This returns a duplicate that belongs to us, so dropping the list closes its own copy
        // and leaves the inhibitor in force. On failure it returns -1 and sets the error.
        fd = g_unix_fd_list_get(fds, index, &failure);
        g_object_unref(fds);
    }
    if (fd < 0) {
        // Without a list no error was set either, hence the fixed text. The service did answer, so
        // this is FAILED and not NO_SERVICE.
        error = failure != nullptr ? takeMessage(failure) : "logind sent no inhibitor";
        return Result::FAILED;
    }
    held.fd = fd;
    return Result::DONE;
}

SleepPrevention::Result DesktopSleepPrevention::inhibitDisplaySleep(const std::string& who, const std::string& why,
                                                                    Held& held, std::string& error) {
    GDBusConnection* bus = _queue.connection(DBusCallQueue::SESSION_BUS, error);
    if (bus == nullptr) {
        return Result::NO_SERVICE;
    }
    GError* failure = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, SCREENSAVER_NAME, SCREENSAVER_PATH, SCREENSAVER_INTERFACE,
                                                  "Inhibit", g_variant_new("(ss)", who.c_str(), why.c_str()),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                  DBusCallQueue::CALL_TIMEOUT_MS, _queue.cancellable(), &failure);
    if (reply == nullptr) {
        return takeFailure(failure, error);
    }
    // The cookie is the only handle on this inhibition: drop() passes the same number back in
    // UnInhibit.
    guint32 cookie = 0;
    g_variant_get(reply, "(u)", &cookie);
    g_variant_unref(reply);
    held.cookie = cookie;
    return Result::DONE;
}

bool DesktopSleepPrevention::drop(const Held& held, std::string& error) {
    if (held.kind == PREVENT_SYSTEM_SLEEP) {
        // logind ends the inhibitor when its descriptor closes.
        if (close(held.fd) != 0) {
            error = "closing the inhibitor failed";
            return false;
        }
        return true;
    }
    GDBusConnection* bus = _queue.connection(DBusCallQueue::SESSION_BUS, error);
    if (bus == nullptr) {
        return false;
    }
    GError* failure = nullptr;
    // No reply type is demanded, since only success matters; the reply is still ours to unref.
    GVariant* reply = g_dbus_connection_call_sync(bus, SCREENSAVER_NAME, SCREENSAVER_PATH, SCREENSAVER_INTERFACE,
                                                  "UnInhibit", g_variant_new("(u)", held.cookie), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, DBusCallQueue::CALL_TIMEOUT_MS,
                                                  _queue.cancellable(), &failure);
    if (reply == nullptr) {
        error = takeMessage(failure);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

} // namespace QeraPlatform
