// One request of the web image cache and its result, shared between the
// queue, the worker and the dataAvailable event.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace YEX {

struct WebCacheData {
    WebCacheData(const std::string& url, const std::vector<unsigned char>& data, void* context, void* owner)
        : url(url), data(data), context(context), owner(owner) {}
    WebCacheData(const std::string& url, void* context, void* owner) : url(url), context(context), owner(owner) {}

    // A zero-filled vector of that length into which one read of that
    // many bytes is made (nothing is read for a length of 0 or less).
    static std::vector<unsigned char> loadDataFromStream(std::istream& in, int length);

    std::string url;
    std::vector<unsigned char> data; // empty until the worker filled it
    void* context;                   // the caller's, handed back unchanged
    void* owner;                     // who asked; cancelPendingRequests' handle
};

} // namespace YEX
