// Copies a run of bytes from a stream into a file. When the stream reads a
// plain file (a FileReadStream: a package as stored, a chapter's bytes in
// it, a file to import) the kernel copies them from file to file
// (copy_file_range), without passing through the process; otherwise, and
// where the kernel cannot (another file system), they are read and
// written in large blocks. Either way the copy goes in blocks of at most
// BLOCK_SIZE, with a cancel asked before each and the progress told after
// each.
#pragma once

#include "platform/FileSystem.h"

#include <Poco/Types.h>

#include <cstddef>
#include <functional>
#include <istream>

namespace YEX {

class StreamFileCopy {
public:
    // Largest block between two looks at the cancel and the progress.
    static constexpr std::size_t BLOCK_SIZE = 8u << 20;
    // Largest block read into memory where the bytes pass through it.
    static constexpr std::size_t BUFFER_SIZE = 1u << 20;

    // Copies up to length bytes from the stream's position into the target
    // from offset 0, and leaves the stream after them. Before each block it
    // stops when cancelled() says so; after each it calls progress(bytes
    // copied so far). The count copied: less than length when cancelled or
    // when the stream ended first. Failures of the stream or the target
    // throw (the stream's as its own exceptions ask).
    static Poco::UInt64 copy(std::istream& in, QeraPlatform::File& target, Poco::UInt64 length,
                             const std::function<bool()>& cancelled,
                             const std::function<void(Poco::UInt64 done)>& progress);

    // True when the stream has nothing after its position: for a plain file
    // asked of the file itself, so that bytes it gained since it was opened
    // count.
    static bool atEnd(std::istream& in);
};

} // namespace YEX
