// What an item's construction and its download handling share: the
// link through which a download's events reach the item.
//

#pragma once

#include "library/item/ContentItem.h"
#include "net/NetworkCancel.h"

#include <Poco/AbstractDelegate.h>
#include <Poco/Mutex.h>
#include <Poco/SharedPtr.h>

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <utility>
#include <vector>

namespace YEX {

// The link between an item and its download's events. The item's delegates
// hold it. A handler runs without the link's lock (it may call the network:
// a report to the service, a new download URL), counted in `running` with
// the cancel of its network calls. Letting go of the download clears the
// link under the lock, gives the cancels of the handlers running on other
// threads and waits until they have returned (settle): a notification
// already on its way calls nothing, and none that runs is waited for
// longer than its aborted network call takes to end.
struct ContentItemDownloadLink {
    Poco::Mutex mutex; // recursive: handlers may attach, detach or cancel
    ContentItem* item = nullptr;
    Download* download = nullptr;
    std::vector<std::pair<std::thread::id, NetworkCancel*>> running;
    std::condition_variable_any handlerEnded;

    // Under the mutex, held once, after item or download was cleared. A
    // handler on the calling thread (one that lets go of its own download)
    // is not waited for.
    void settle() {
        const std::thread::id self = std::this_thread::get_id();
        for (const auto& handler : running) {
            if (handler.first != self) {
                handler.second->cancel();
            }
        }
        handlerEnded.wait(mutex, [&] {
            return std::none_of(running.begin(), running.end(),
                                [&](const std::pair<std::thread::id, NetworkCancel*>& h) { return h.first != self; });
        });
    }
};

// A delegate of a download event that calls the item through the link.
// Unlike Poco's own delegates it holds no lock of its own while it runs, and
// it holds the link's only while it looks the item up, so a handler may
// subscribe to the same event (a stream over the download does) while
// another thread removes this delegate.
template <class TArgs>
class LinkDelegate : public Poco::AbstractDelegate<TArgs> {
public:
    typedef void (ContentItem::*Handler)(TArgs&);

    LinkDelegate(const Poco::SharedPtr<ContentItemDownloadLink>& link, Handler handler)
        : _link(link), _handler(handler) {}

    bool notify(const void* sender, TArgs& arguments) override {
        NetworkCancel cancel;
        ContentItem* item = nullptr;
        {
            Poco::Mutex::ScopedLock lock(_link->mutex);
            if (_link->item == nullptr || sender == nullptr || sender != static_cast<const void*>(_link->download)) {
                return false; // a download that was let go meanwhile
            }
            item = _link->item;
            _link->running.emplace_back(std::this_thread::get_id(), &cancel);
        }
        {
            NetworkCancel::Scope scope(cancel);
            try {
                (item->*_handler)(arguments);
            } catch (...) {
                // Nothing may leave into the thread that changed the download.
            }
        }
        Poco::Mutex::ScopedLock lock(_link->mutex);
        for (auto handler = _link->running.begin(); handler != _link->running.end(); ++handler) {
            if (handler->second == &cancel) {
                _link->running.erase(handler);
                break;
            }
        }
        _link->handlerEnded.notify_all();
        return true;
    }

    bool equals(const Poco::AbstractDelegate<TArgs>& other) const override {
        const LinkDelegate* delegate = dynamic_cast<const LinkDelegate*>(other.unwrap());
        return delegate != nullptr && delegate->_link.get() == _link.get() && delegate->_handler == _handler;
    }

    Poco::AbstractDelegate<TArgs>* clone() const override { return new LinkDelegate(*this); }

    void disable() override {}

private:
    Poco::SharedPtr<ContentItemDownloadLink> _link;
    Handler _handler;
};

} // namespace YEX
