// The texts and links with which a title is shared.
#pragma once

#include <string>

namespace YEX {

class ShareInformation {
public:
    ShareInformation(const std::string& url_, const std::string& imageURL_, const std::string& defaultText_,
                     const std::string& defaultSubject_, const std::string& postURL_)
        : url(url_), imageURL(imageURL_), defaultText(defaultText_), defaultSubject(defaultSubject_),
          postURL(postURL_) {}

    std::string url; // the page to share
    std::string imageURL;
    std::string defaultText;
    std::string defaultSubject;
    std::string postURL;
};

} // namespace YEX
