/*
 * Copies its arguments into a post; the caller works out isNew, and markAsRead can clear it later.
 */
#include "library/BlogPost.h"

namespace YEX {

BlogPost::BlogPost(const std::string& title, const std::string& internalURL, const std::string& webURL,
                   const Poco::Timestamp& publishDate, bool isNew)
    : _title(title), _internalURL(internalURL), _webURL(webURL), _publishDate(publishDate), _new(isNew) {}

} // namespace YEX
