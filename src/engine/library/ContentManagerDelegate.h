// The observer base through which the user interface follows the content
// manager: its constructor subscribes to the manager's events, to the task
// notifications or to both, its destructor unsubscribes, and every event or
// notification arrives in one virtual handler that does nothing unless a
// derived class overrides it. Handlers run on the thread that raised the
// event or posted the notification (usually a task thread): a window class
// must hand the value over to its own thread.
#pragma once

#include "library/ContentManager.h"

#include <Poco/AutoPtr.h>
#include <Poco/TaskNotification.h>

#include <string>

namespace YEX {

class ContentManagerDelegate {
public:
    // The manager must outlive the delegate.
    ContentManagerDelegate(ContentManager& manager, bool events, bool taskNotifications);
    virtual ~ContentManagerDelegate();

    ContentManagerDelegate(const ContentManagerDelegate&) = delete;
    ContentManagerDelegate& operator=(const ContentManagerDelegate&) = delete;

    virtual void onContentItemChanged(const ContentItemChange& change);
    virtual void onStatusChanged(const ContentManager::Status& status);
    virtual void onCloudStatusChanged(const ContentManager::CloudStatus& status);
    // Whether the shop node "categories" has children.
    virtual void onCategoriesChanged(const bool& hasShopCategories);
    virtual void onUserActionRequired(const UserAction& action);
    virtual void onContentTaskStarted(const std::string& taskName);
    // Always TASK_RESULT_FAILED and the failure text (failureText).
    virtual void onContentTaskFailed(const std::string& taskName, ContentManager::ContentTaskResult result,
                                     const std::string& message);
    // The result and message the task holds at its end (after a failure
    // normally still success and empty).
    virtual void onContentTaskFinished(const std::string& taskName, ContentManager::ContentTaskResult result,
                                       const std::string& message);

    // The notification centre calls these, which call the named handlers
    // above; a follower that must tell two runs of one name apart
    // overrides them and keys on the notification's task.
    virtual void contentTaskStarted(const Poco::AutoPtr<Poco::TaskStartedNotification>& notification);
    virtual void contentTaskFinished(const Poco::AutoPtr<Poco::TaskFinishedNotification>& notification);
    virtual void contentTaskFailed(const Poco::AutoPtr<Poco::TaskFailedNotification>& notification);

    // True for TASK_RESULT_FAILED and 2; a refused code is no error.
    static bool isContentTaskResultError(ContentManager::ContentTaskResult result);
    // What a failed task reports: the display text (name and message) of a
    // network error, so that the user sees which kind it was; the plain
    // message of any other exception (a service fault is the service's own
    // text).
    static std::string failureText(const Poco::Exception& exception);

protected:
    // Ends the events and notifications; waits for one being handled on
    // another thread. A class that overrides a handler calls it first in
    // its own destructor: by the time this class's destructor runs, the
    // overrides and the members they use are gone, while a task's thread
    // may still be delivering its end. Idempotent.
    void stopObserving();

    ContentManager& manager;
    const bool observeEvents;
    const bool observeTasks;

private:
    bool m_observing = true;

    // The events' delegates bind to these, which call the handlers
    // virtually.
    void itemChangedHandler(const void* sender, const ContentItemChange& change);
    void statusChangedHandler(const void* sender, const ContentManager::Status& status);
    void cloudStatusChangedHandler(const void* sender, const ContentManager::CloudStatus& status);
    void userActionRequiredHandler(const void* sender, const UserAction& action);
    void categoriesChangedHandler(const void* sender, const bool& has);
};

} // namespace YEX
