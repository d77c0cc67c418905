/*
 * Dereferencing checks the pointer captured under the shared lock; closing nulls it under the
 * exclusive one.
 */
#include "net/DownloadLink.h"

#include <Poco/Exception.h>

namespace YEX {

const char* const DownloadLink::CLOSED_TEXT = "Download closed";

Download& DownloadLink::Access::operator*() const {
    if (!_download)
        throw Poco::Exception(CLOSED_TEXT);
    return *_download;
}

void DownloadLink::close() {
    // A thread still holding an Access must not get here: it would wait for itself.
    std::unique_lock<std::shared_mutex> lock(_mutex);
    _download = nullptr;
}

} // namespace YEX
