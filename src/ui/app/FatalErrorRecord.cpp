#include "ui/app/FatalErrorRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace {

// Written before any signal can need it, read only by the handler.
char recordPath[4096] = {0};

} // namespace

void FatalErrorRecord::setPath(const std::string& path) {
    if (path.size() >= sizeof(recordPath)) {
        recordPath[0] = '\0';
        return;
    }
    std::memcpy(recordPath, path.c_str(), path.size() + 1);
}

const char* FatalErrorRecord::path() { return recordPath; }

void FatalErrorRecord::writeFromSignalHandler() {
    if (recordPath[0] == '\0') {
        return;
    }
    // Only open, write and close: all three are async-signal-safe.
    const int fd = open(recordPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    static const char line[] = "fatal signal\n";
    ssize_t written = write(fd, line, sizeof(line) - 1);
    (void)written; // nothing more can be done about a short write here
    close(fd);
}

bool FatalErrorRecord::takeRecord() {
    if (recordPath[0] == '\0' || access(recordPath, F_OK) != 0) {
        return false;
    }
    unlink(recordPath);
    return true;
}
