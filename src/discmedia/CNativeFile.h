// A byte source of the disc-media code: a file opened with the C library
// ("rb") or a caller's input stream. No exceptions: results are booleans
// and byte counts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>

class CNativeFile {
public:
    CNativeFile() = default;
    ~CNativeFile();
    CNativeFile(const CNativeFile&) = delete;
    CNativeFile& operator=(const CNativeFile&) = delete;

    // Closes a previous file, forgets any stream and opens the path for
    // binary reading; true when it opened.
    bool OpenFile(const char* path);
    // Reads from the stream (not owned) from now on; true when it is not null.
    bool OpenFile(std::istream* stream);
    // Closes the file and forgets both sources.
    void CloseFile();

    // whence is SEEK_SET, SEEK_CUR or SEEK_END; true when the source moved.
    bool Seek(int64_t offset, int whence);
    // The current position; 0 without a source.
    int64_t GetFilePosition();
    // The size, by seeking to the end and back; the position is kept.
    int64_t GetFileSize();
    // The number of bytes actually read; 0 without a source.
    int Read(void* buffer, int length);

private:
    FILE* m_file = nullptr;
    std::istream* m_stream = nullptr;
};
