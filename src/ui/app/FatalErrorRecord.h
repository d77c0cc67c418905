// The record of a crash: a fatal signal cannot show a window (the handler
// runs in whatever state the signal interrupted), so the handler only
// writes a small file with async-signal-safe calls, and the next start
// finds it and shows the error box.
#pragma once

#include <string>

class FatalErrorRecord {
public:
    // Where the handler writes (kept in a fixed buffer; a path too long for
    // it disables the record).
    static void setPath(const std::string& path);
    static const char* path();
    // Async-signal-safe: creates the file and writes one line.
    static void writeFromSignalHandler();
    // True when a record was left by an earlier run. It is kept as a crash
    // log "VellPlayer_<UTC time of the crash>.crash" in the folder (made
    // private when missing), or deleted when it cannot be kept there; an
    // empty folder only deletes it.
    static bool takeRecord(const std::string& crashLogFolder = std::string());
};
