// What the parts of a download's implementation share: the record of the
// downloads whose events this thread is raising, and the raising itself.
//

#pragma once

#include "net/Download.h"

#include <Poco/BasicEvent.h>

#include <string>

namespace YEX {
namespace DownloadDetail {

// The downloads whose events this thread is raising, innermost first: a
// handler may call back into the download manager, which must not delete
// a download whose own method is still on the stack.
struct RaisingMark {
    const Download* download;
    RaisingMark* outer;
};
extern thread_local RaisingMark* raisingTop;

class RaisingScope {
public:
    explicit RaisingScope(const Download* download) : _mark{download, raisingTop} { raisingTop = &_mark; }
    ~RaisingScope() { raisingTop = _mark.outer; }
    RaisingScope(const RaisingScope&) = delete;
    RaisingScope& operator=(const RaisingScope&) = delete;

private:
    RaisingMark _mark;
};

// Observers run on this thread too.
void postStatusNotification(Download* download, int code);

template <class TArgs>
void raiseEvent(const Download* download, Poco::BasicEvent<TArgs>& event, const void* sender, TArgs value) {
    RaisingScope scope(download);
    event.notify(sender, value);
}

// The folder of a file's path, "." for a bare name.
std::string folderOf(const std::string& path);

} // namespace DownloadDetail
} // namespace YEX
