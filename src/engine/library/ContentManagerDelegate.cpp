/*
 * Connects an observer to the content manager through two separate channels: Poco events, bound to
 * the private handlers, and task notifications, bound to the contentTask methods. Both pass plain
 * values on to the virtual "on" methods, so that derived classes need not deal with Poco's types.
 * The constructor registers according to two flags, and stopObserving() undoes the same
 * registrations; the flags are const, so both sides agree. A task that throws is reported twice,
 * first as failed and then as finished.
 */
#include "library/ContentManagerDelegate.h"

#include <Poco/Delegate.h>
#include <Poco/NObserver.h>
#include <Poco/Net/NetException.h>

namespace YEX {

namespace {

// Gives null for a task of another class, which contentTaskFinished() relies on.
ContentTask* contentTaskOf(Poco::Task* task) { return dynamic_cast<ContentTask*>(task); }

} // namespace

ContentManagerDelegate::ContentManagerDelegate(ContentManager& manager_, bool events, bool taskNotifications)
    : manager(manager_), observeEvents(events), observeTasks(taskNotifications) {
    if (observeEvents) {
        manager.itemChanged += Poco::delegate(this, &ContentManagerDelegate::itemChangedHandler);
        manager.statusChanged += Poco::delegate(this, &ContentManagerDelegate::statusChangedHandler);
        manager.cloudStatusChanged += Poco::delegate(this, &ContentManagerDelegate::cloudStatusChangedHandler);
        manager.userActionRequired += Poco::delegate(this, &ContentManagerDelegate::userActionRequiredHandler);
        manager.categoriesChanged += Poco::delegate(this, &ContentManagerDelegate::categoriesChangedHandler);
    }
    if (observeTasks) {
        // NObserver hands the notification over in an AutoPtr, so the handlers have nothing to
        // release. The bound methods are virtual: an override in a derived class is the one that
        // gets called.
        manager.addObserver(Poco::NObserver<ContentManagerDelegate, Poco::TaskStartedNotification>(
            *this, &ContentManagerDelegate::contentTaskStarted));
        manager.addObserver(Poco::NObserver<ContentManagerDelegate, Poco::TaskFinishedNotification>(
            *this, &ContentManagerDelegate::contentTaskFinished));
        manager.addObserver(Poco::NObserver<ContentManagerDelegate, Poco::TaskFailedNotification>(
            *this, &ContentManagerDelegate::contentTaskFailed));
    }
}

ContentManagerDelegate::~ContentManagerDelegate() { stopObserving(); }

void ContentManagerDelegate::stopObserving() {
    // A derived destructor calls this first and the base destructor calls it again; the flag turns
    // the second call into a no-op.
    if (!m_observing) {
        return;
    }
    m_observing = false;
    // A removed observer is disabled under its own lock, which its
    // delivery holds: a notification under way ends first.
    if (observeTasks) {
        // Poco finds the registration by comparing object and method, so a newly built observer
        // removes the old one. Each pair here has to match one in the constructor, or that
        // registration would outlive the object.
        manager.removeObserver(Poco::NObserver<ContentManagerDelegate, Poco::TaskStartedNotification>(
            *this, &ContentManagerDelegate::contentTaskStarted));
        manager.removeObserver(Poco::NObserver<ContentManagerDelegate, Poco::TaskFinishedNotification>(
            *this, &ContentManagerDelegate::contentTaskFinished));
        manager.removeObserver(Poco::NObserver<ContentManagerDelegate, Poco::TaskFailedNotification>(
            *this, &ContentManagerDelegate::contentTaskFailed));
    }
    if (observeEvents) {
        manager.itemChanged -= Poco::delegate(this, &ContentManagerDelegate::itemChangedHandler);
        manager.statusChanged -= Poco::delegate(this, &ContentManagerDelegate::statusChangedHandler);
        manager.cloudStatusChanged -= Poco::delegate(this, &ContentManagerDelegate::cloudStatusChangedHandler);
        manager.userActionRequired -= Poco::delegate(this, &ContentManagerDelegate::userActionRequiredHandler);
        manager.categoriesChanged -= Poco::delegate(this, &ContentManagerDelegate::categoriesChangedHandler);
    }
}

// These are defined rather than pure: once the derived part of an object is destroyed, virtual
// calls resolve to these bodies.
void ContentManagerDelegate::onContentItemChanged(const ContentItemChange&) {}
void ContentManagerDelegate::onStatusChanged(const ContentManager::Status&) {}
void ContentManagerDelegate::onCloudStatusChanged(const ContentManager::CloudStatus&) {}
void ContentManagerDelegate::onCategoriesChanged(const bool&) {}
void ContentManagerDelegate::onUserActionRequired(const UserAction&) {}
void ContentManagerDelegate::onContentTaskStarted(const std::string&) {}
void ContentManagerDelegate::onContentTaskFailed(const std::string&, ContentManager::ContentTaskResult,
                                                 const std::string&) {}
void ContentManagerDelegate::onContentTaskFinished(const std::string&, ContentManager::ContentTaskResult,
                                                   const std::string&) {}

void ContentManagerDelegate::contentTaskStarted(const Poco::AutoPtr<Poco::TaskStartedNotification>& notification) {
    onContentTaskStarted(notification->task()->name());
}

// Runs for failed tasks too, after contentTaskFailed(), because Poco posts the finished
// notification however the task ended. A follower therefore can't take a success result here as
// proof that the task did its work.
void ContentManagerDelegate::contentTaskFinished(const Poco::AutoPtr<Poco::TaskFinishedNotification>& notification) {
    Poco::Task* task = notification->task();
    const ContentTask* contentTask = contentTaskOf(task);
    if (contentTask == nullptr) {
        // Every task of the manager is a ContentTask; another one (started on
        // the manager from outside) has no result of its own.
        onContentTaskFinished(task->name(), TASK_RESULT_SUCCESS, std::string());
        return;
    }
    onContentTaskFinished(task->name(), contentTask->result, contentTask->resultMessage);
}

// The text comes from the exception, not from the task's resultMessage, which a throwing task may
// never have set.
void ContentManagerDelegate::contentTaskFailed(const Poco::AutoPtr<Poco::TaskFailedNotification>& notification) {
    onContentTaskFailed(notification->task()->name(), TASK_RESULT_FAILED, failureText(notification->reason()));
}

std::string ContentManagerDelegate::failureText(const Poco::Exception& exception) {
    // The check needs the exception's dynamic type, which Poco keeps by cloning it into the
    // notification. A ConnectionRefusedException with the message "server" gives "Connection
    // refused: server", while another exception with that message gives just "server".
    if (dynamic_cast<const Poco::Net::NetException*>(&exception) != nullptr) {
        return exception.displayText();
    }
    return exception.message();
}

bool ContentManagerDelegate::isContentTaskResultError(ContentManager::ContentTaskResult result) {
    return result == TASK_RESULT_FAILED || static_cast<int>(result) == 2;
}

// The event handlers drop the sender, as the manager is known already. The argument is a reference
// owned by the caller of notify(): an override that passes it to another thread has to copy it.
void ContentManagerDelegate::itemChangedHandler(const void*, const ContentItemChange& change) {
    onContentItemChanged(change);
}
void ContentManagerDelegate::statusChangedHandler(const void*, const ContentManager::Status& status) {
    onStatusChanged(status);
}
void ContentManagerDelegate::cloudStatusChangedHandler(const void*, const ContentManager::CloudStatus& status) {
    onCloudStatusChanged(status);
}
void ContentManagerDelegate::userActionRequiredHandler(const void*, const UserAction& action) {
    onUserActionRequired(action);
}
// The value is what buildCategoriesNode() returned in updateCategories(). It arrives after each
// update, so a repeated value is normal.
void ContentManagerDelegate::categoriesChangedHandler(const void*, const bool& has) { onCategoriesChanged(has); }

} // namespace YEX
