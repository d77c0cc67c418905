/*
 * Reads bytes from either a C file or an input stream behind one interface. Each OpenFile drops
 * the previous source first, so at most one of the two pointers is set, and the other methods test
 * the file, then the stream, then give up with false or 0. Only the file is closed here; a stream
 * belongs to the caller and has to outlive its use.
 */
#include "discmedia/CNativeFile.h"

CNativeFile::~CNativeFile() { CloseFile(); }

bool CNativeFile::OpenFile(const char* path) {
    CloseFile();
    if (path == nullptr) {
        return false;
    }
    m_file = std::fopen(path, "rb");
    return m_file != nullptr;
}

bool CNativeFile::OpenFile(std::istream* stream) {
    CloseFile();
    m_stream = stream;
    return stream != nullptr;
}

void CNativeFile::CloseFile() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
    m_file = nullptr;
    m_stream = nullptr;
}

bool CNativeFile::Seek(int64_t offset, int whence) {
    if (m_file != nullptr) {
        return fseeko(m_file, static_cast<off_t>(offset), whence) == 0;
    }
    if (m_stream != nullptr) {
        std::ios_base::seekdir dir = std::ios_base::beg;
        if (whence == SEEK_CUR) {
            dir = std::ios_base::cur;
        } else if (whence == SEEK_END) {
            dir = std::ios_base::end;
        }
        // A read that hit the end leaves the stream failed; a seek starts afresh.
        m_stream->clear();
        m_stream->seekg(static_cast<std::streamoff>(offset), dir);
        return !m_stream->fail();
    }
    return false;
}

int64_t CNativeFile::GetFilePosition() {
    if (m_file != nullptr) {
        return static_cast<int64_t>(ftello(m_file));
    }
    if (m_stream != nullptr) {
        const std::streamoff position = m_stream->tellg();
        // tellg gives -1 on a failed stream; that is reported as 0.
        return position < 0 ? 0 : static_cast<int64_t>(position);
    }
    return 0;
}

int64_t CNativeFile::GetFileSize() {
    if (m_file == nullptr && m_stream == nullptr) {
        return 0;
    }
    const int64_t position = GetFilePosition();
    if (!Seek(0, SEEK_END)) {
        return 0;
    }
    const int64_t size = GetFilePosition();
    Seek(position, SEEK_SET);
    return size;
}

int CNativeFile::Read(void* buffer, int length) {
    if (length <= 0 || buffer == nullptr) {
        return 0;
    }
    if (m_file != nullptr) {
        // With an element size of 1, the item count is the byte count, also for a short read.
        return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(length), m_file));
    }
    if (m_stream != nullptr) {
        m_stream->read(static_cast<char*>(buffer), length);
        // gcount is right even when the read hit the end and set the fail state.
        return static_cast<int>(m_stream->gcount());
    }
    return 0;
}
