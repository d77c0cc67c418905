// One news article of the service, with its unread mark.
#pragma once

#include <Poco/Timestamp.h>

#include <string>

namespace YEX {

class BlogPost {
public:
    BlogPost(const std::string& title, const std::string& internalURL, const std::string& webURL,
             const Poco::Timestamp& publishDate, bool isNew);

    void markAsRead() { _new = false; }

    const std::string& getTitle() const { return _title; }
    const std::string& getInternalURL() const { return _internalURL; }
    const std::string& getWebURL() const { return _webURL; }
    const Poco::Timestamp& getPublishDate() const { return _publishDate; }
    bool isNew() const { return _new; }

private:
    std::string _title;       // "Title"
    std::string _internalURL; // "InternalURL": shown inside the application
    std::string _webURL;      // "WebURL": opened in the browser
    Poco::Timestamp _publishDate;
    bool _new;                // published after the previous fetch
};

} // namespace YEX
