#include "library/item/Bookmark.h"

#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/NumberParser.h>

namespace YEX {

Bookmark::Bookmark(int aPosition, int aChapter) : position(aPosition), chapter(aChapter) {}

Bookmark::Bookmark(const std::string& url) { parseURL(url); }

void Bookmark::parseURL(const std::string& url) {
    // The URL as the target of a GET request: its query is read as form
    // fields, "+" and percent escapes decoded.
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, url);
    Poco::Net::HTMLForm form(request);
    title = form.get("bookmark_title", "");
    if (title == "null") {
        title.clear();
    }
    setData(form.get("bookmark_data", ""));
    if (form.has("bookmark_position")) {
        int value = 0;
        if (Poco::NumberParser::tryParse(form.get("bookmark_position"), value, ',')) {
            position = value;
        }
    }
}

std::string Bookmark::getDataString() const {
    if (data.size() == 0) {
        return std::string();
    }
    return std::string(data.rawContent(), data.size());
}

} // namespace YEX
