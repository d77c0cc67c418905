#include "ui/app/FatalErrorRecord.h"

#include "ui/common/StringHelpers.h"
#include "ui/common/SysInfoReportGenerator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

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

namespace {

// Moves the record into the folder under the name of its time; a second
// crash of the same second gets a number. False when it cannot be kept.
bool keepAsCrashLog(const std::string& folder) {
    struct stat st;
    if (folder.empty() || lstat(recordPath, &st) != 0 || !S_ISREG(st.st_mode) ||
        !SysInfoReportGenerator::MakePrivateFolder(wxStrFromStd(folder))) {
        return false;
    }
    char stamp[32];
    struct tm utc;
    gmtime_r(&st.st_mtime, &utc);
    strftime(stamp, sizeof(stamp), "%Y-%m-%d-%H%M%S", &utc);
    for (int n = 1; n < 100; ++n) {
        const std::string name = folder + "/VellPlayer_" + stamp + (n == 1 ? "" : "-" + std::to_string(n)) + ".crash";
        // link() never replaces an existing log.
        if (link(recordPath, name.c_str()) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

} // namespace

bool FatalErrorRecord::takeRecord(const std::string& crashLogFolder) {
    if (recordPath[0] == '\0' || access(recordPath, F_OK) != 0) {
        return false;
    }
    keepAsCrashLog(crashLogFolder);
    unlink(recordPath);
    return true;
}
