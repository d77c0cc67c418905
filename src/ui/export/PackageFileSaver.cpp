#include "ui/export/PackageFileSaver.h"

#include "library/item/ContentItem.h"
#include "platform/FileSystem.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <memory>
#include <vector>

void PackageFileSaver::Save(const YEX::ContentItem& item, const std::string& path) {
    std::unique_ptr<std::istream> in(item.open(YEX::CIDAT_FILE));
    if (!in) {
        throw Poco::IOException("The item's data cannot be opened");
    }
    in->seekg(0, std::ios::end);
    const std::streamoff size = in->tellg();
    in->seekg(0, std::ios::beg);
    if (size < 0 || !*in) {
        throw Poco::ReadFileException("The item's data cannot be read");
    }

    Poco::TemporaryFile temporary(Poco::Path(path).parent().toString());
    {
        // Written with one system call a block; a failed write throws.
        QeraPlatform::File out(temporary.path(), QeraPlatform::File::WRITE_TRUNCATE);
        std::vector<char> buffer(BLOCK_SIZE);
        std::streamoff done = 0;
        while (done < size) {
            const std::streamsize length =
                static_cast<std::streamsize>(std::min<std::streamoff>(size - done, BLOCK_SIZE));
            in->read(buffer.data(), length);
            if (in->gcount() != length) {
                throw Poco::ReadFileException("The item's data ended early");
            }
            out.writeAt(static_cast<std::uint64_t>(done), buffer.data(), static_cast<std::size_t>(length));
            done += length;
        }
        out.close();
    }
    // A failed rename throws here, and the temporary file goes with its
    // object.
    temporary.renameTo(path);
    temporary.keep();
}
