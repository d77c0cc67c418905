// What an item's construction and its download handling share: the
// link through which a download's events reach the item.
//

#pragma once

#include "library/item/ContentItem.h"

#include <Poco/AbstractDelegate.h>
#include <Poco/Mutex.h>
#include <Poco/SharedPtr.h>

namespace YEX {

// The link between an item and its download's events. The item's delegates
// hold it; the item clears it (under its mutex, which waits for a handler
// that is running) before it unsubscribes, so that a notification already
// on its way calls nothing.
struct ContentItemDownloadLink {
    Poco::Mutex mutex; // recursive: handlers may attach, detach or cancel
    ContentItem* item = nullptr;
    Download* download = nullptr;
};

// A delegate of a download event that calls the item through the link.
// Unlike Poco's own delegates it holds no lock of its own while it runs:
// the link's mutex is the only one, so a handler may subscribe to the same
// event (a stream over the download does) while another thread removes
// this delegate.
template <class TArgs>
class LinkDelegate : public Poco::AbstractDelegate<TArgs> {
public:
    typedef void (ContentItem::*Handler)(TArgs&);

    LinkDelegate(const Poco::SharedPtr<ContentItemDownloadLink>& link, Handler handler)
        : _link(link), _handler(handler) {}

    bool notify(const void* sender, TArgs& arguments) override {
        Poco::Mutex::ScopedLock lock(_link->mutex);
        if (_link->item == nullptr || sender == nullptr || sender != static_cast<const void*>(_link->download)) {
            return false; // a download that was let go meanwhile
        }
        try {
            (_link->item->*_handler)(arguments);
        } catch (...) {
            // Nothing may leave into the thread that changed the download.
        }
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
