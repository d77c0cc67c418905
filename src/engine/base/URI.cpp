/*
 * Assignment and raw-path helpers on top of Poco's URI; setRawPath percent-encodes "%", "?" and
 * "#" first, because setPath decodes its argument, so the text "a%20b" is held as "a%20b".
 */
#include "base/URI.h"

namespace YEX {

URI::~URI() = default;

URI& URI::operator=(const URI& other) {
    Poco::URI::operator=(other);
    return *this;
}

URI& URI::operator=(const std::string& uri) {
    Poco::URI::operator=(uri);
    return *this;
}

std::string URI::getPathAndRawQuery() const {
    std::string result = getPath();
    const std::string& query = getRawQuery();
    if (!query.empty()) {
        result += '?';
        result += query;
    }
    return result;
}

void URI::setRawPath(const std::string& path) {
    std::string encoded;
    Poco::URI::encode(path, "?#%", encoded);
    setPath(encoded);
}

} // namespace YEX
