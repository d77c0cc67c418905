#include "base/StreamFileCopy.h"

#include "base/FileReadStream.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace YEX {

namespace {

// The open file under a stream that reads one as it is, and the stream's
// position in it; null for any other stream.
std::shared_ptr<const QeraPlatform::File> plainFileOf(std::istream& in, Poco::UInt64& position) {
    FileReadStream* plain = dynamic_cast<FileReadStream*>(&in);
    if (plain == nullptr || !*plain) {
        return nullptr;
    }
    std::shared_ptr<const QeraPlatform::File> file = plain->rdbuf()->file();
    if (!file || !file->isOpen()) {
        return nullptr;
    }
    const std::streamoff at = plain->tellg();
    if (at < 0) {
        return nullptr;
    }
    position = static_cast<Poco::UInt64>(at);
    return file;
}

} // namespace

Poco::UInt64 StreamFileCopy::copy(std::istream& in, QeraPlatform::File& target, Poco::UInt64 length,
                                  const std::function<bool()>& cancelled,
                                  const std::function<void(Poco::UInt64 done)>& progress) {
    Poco::UInt64 start = 0;
    std::shared_ptr<const QeraPlatform::File> source = plainFileOf(in, start);
    bool inKernel = source != nullptr;
    std::vector<char> buffer;
    Poco::UInt64 done = 0;
    while (done < length) {
        if (cancelled()) {
            break;
        }
        const std::size_t block = static_cast<std::size_t>(std::min<Poco::UInt64>(length - done, BLOCK_SIZE));
        std::size_t got = 0;
        while (inKernel && got < block) {
            std::size_t n = 0;
            // The kernel cannot copy between these files, or gives nothing
            // before the end it was told (some file systems copy nothing
            // where they cannot): the bytes pass through memory instead,
            // which also tells a real end.
            if (!source->copyTo(start + done + got, target, done + got, block - got, n) || n == 0) {
                inKernel = false;
                in.seekg(static_cast<std::streamoff>(start + done + got));
                break;
            }
            got += n;
        }
        while (!inKernel && got < block) {
            const std::size_t want = std::min(block - got, BUFFER_SIZE);
            if (buffer.size() < want) {
                buffer.resize(std::min<Poco::UInt64>(length, BUFFER_SIZE));
            }
            in.read(buffer.data(), static_cast<std::streamsize>(want));
            const std::size_t n = static_cast<std::size_t>(in.gcount());
            target.writeAt(done + got, buffer.data(), n);
            got += n;
            if (n < want) {
                break;
            }
        }
        done += got;
        if (got > 0) {
            progress(done);
        }
        if (got < block) {
            break; // the stream ended
        }
    }
    if (inKernel) {
        in.seekg(static_cast<std::streamoff>(start + done));
    }
    return done;
}

bool StreamFileCopy::atEnd(std::istream& in) {
    Poco::UInt64 position = 0;
    std::shared_ptr<const QeraPlatform::File> file = plainFileOf(in, position);
    if (file) {
        char c;
        return file->readAt(position, &c, 1) == 0;
    }
    return in.peek() == std::char_traits<char>::eof();
}

} // namespace YEX
