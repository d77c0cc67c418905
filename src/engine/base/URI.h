// The engine's URI: Poco's, with the raw path and query helpers it needs.
#pragma once

#include <Poco/URI.h>

#include <string>

namespace YEX {

class URI : public Poco::URI {
public:
    URI() = default;
    URI(const std::string& uri) : Poco::URI(uri) {}
    URI(const char* uri) : Poco::URI(uri) {}
    URI(const std::string& scheme, const std::string& authority, const std::string& path)
        : Poco::URI(scheme, authority, path) {}
    URI(const std::string& scheme, const std::string& pathEtc) : Poco::URI(scheme, pathEtc) {}
    URI(const URI& other) = default;
    ~URI();

    URI& operator=(const URI& other);
    URI& operator=(const std::string& uri);

    // The path as held (decoded), then "?" and the query as written when
    // there is one.
    std::string getPathAndRawQuery() const;

    // The path becomes exactly the given text; percent signs in it are
    // taken literally.
    void setRawPath(const std::string& path);
};

} // namespace YEX
