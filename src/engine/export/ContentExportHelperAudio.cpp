/*
 * Turns the item's chapters into numbered MP3 files and lists them in a playlist that stays open
 * for the whole run. Source lengths are summed first, since that total serves both the free-space
 * check and the percentage. Each chapter then adds its two playlist lines, is copied to a
 * temporary file and is renamed. Cancellation leaves the loop but still closes and checks the
 * playlist, while a failure leaves as an exception.
 */
#include "export/ContentExportHelperAudio.h"

#include "base/StreamFileCopy.h"
#include "base/StringUtils.h"
#include "library/item/ContentChapter.h"
#include "library/item/ContentChapterList.h"
#include "library/item/ContentItem.h"
#include "platform/FileSystem.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <memory>
#include <vector>

namespace YEX {

namespace {

void writeLine(std::ostream& playlist, const std::string& line, const std::string& path) {
    playlist << line << "\r\n";
    if (!playlist) {
        throw Poco::WriteFileException(path);
    }
}

} // namespace

ContentExportHelperAudio::ContentExportHelperAudio(ContentItem& item) : ContentExportHelper(item) {}

ContentExportHelperAudio::~ContentExportHelperAudio() = default;

std::string ContentExportHelperAudio::withExtension(const std::string& name, const std::string& extension) {
    const std::string::size_type dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + "." + extension;
}

void ContentExportHelperAudio::exportContentImpl(const std::string& folder) {
    ContentChapterList& chapters = _item.getChapters();
    Poco::UInt64 total = 0;
    for (const ContentChapter* chapter : chapters) {
        // A negative length counts as 0; cast directly to UInt64 it would become a huge number and
        // spoil the total.
        total += static_cast<Poco::UInt64>(std::max(chapter->getSourceLength(), 0));
    }
    createTargetFolder(folder, total);

    const std::string playlistName =
        withExtension(buildFileNameFromStr(Poco::format("000 - %s", _item.getTitle())), "m3u");
    _resultPath = joinPath(folder, playlistName);
    // Binary mode keeps the CR LF that writeLine adds from being translated again.
    Poco::FileOutputStream playlist(_resultPath, std::ios::out | std::ios::trunc | std::ios::binary);
    writeLine(playlist, "#EXTM3U", _resultPath);

    Poco::UInt64 done = 0;
    int number = 0;
    for (ContentChapter* chapter : chapters) {
        ++number;
        // The number counts untitled chapters too: an untitled third one becomes "Chapter 3" in
        // "003 - Chapter 3.mp3". It also keeps chapters with equal titles apart.
        const std::string title = chapter->getTitle().empty() ? Poco::format("Chapter %d", number) : chapter->getTitle();
        const std::string fileName =
            withExtension(buildFileNameFromStr(Poco::format("%03d - %s", number, title)), "mp3");
        std::unique_ptr<std::istream> in(chapter->open());
        // Created in the target folder, so the later rename stays on one volume.
        Poco::TemporaryFile temporary(Poco::Path::forDirectory(folder).toString());
        QeraPlatform::File out;
        try {
            out.open(temporary.path(), QeraPlatform::File::WRITE_TRUNCATE);
        } catch (const Poco::FileException& e) {
            throw Poco::WriteFileException(temporary.path(), e.message());
        }

        writeLine(playlist, toWindows1252(Poco::format("#EXTINF:%d,%s", chapter->getLength(), title)), _resultPath);
        writeLine(playlist, toWindows1252(fileName), _resultPath);

        // A chapter is a run of the package file as stored: the kernel
        // copies it where the package is a plain file.
        const Poco::UInt64 length = static_cast<Poco::UInt64>(std::max(chapter->getSourceLength(), 0));
        // Bytes of the earlier chapters. With chapters of 3,000,000 and 1,000,000 bytes, halfway
        // through the second gives 3,500,000 of 4,000,000, so 87 percent.
        const Poco::UInt64 start = done;
        try {
            const Poco::UInt64 copied = StreamFileCopy::copy(
                *in, out, length, [this] { return isCancelled(); },
                [&](Poco::UInt64 now) { setPercentDone(start + now, total); });
            done += copied;
            // A cancelled copy may also come back short, so only an uncancelled one counts as a
            // truncated package.
            if (copied != length && !isCancelled()) {
                throw Poco::ReadFileException("The item's data ended early");
            }
            out.close();
        } catch (const Poco::ReadFileException&) {
            throw;
        } catch (const Poco::FileException& e) {
            throw Poco::WriteFileException(temporary.path(), e.message());
        }
        if (isCancelled()) {
            break; // the temporary file goes with its object
        }
        temporary.renameTo(joinPath(folder, fileName));
        // Without this the temporary object's destructor would delete the finished chapter.
        temporary.keep();
    }
    playlist.close();
    // Buffered lines may reach the disk only at close, so a full disk can first show here.
    if (!playlist) {
        throw Poco::WriteFileException(_resultPath);
    }
}

} // namespace YEX
