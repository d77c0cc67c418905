#include "export/ContentExportHelperApp.h"

#include "base/ConfinedPath.h"
#include "base/ZipArchive.h"
#include "library/item/ContentItem.h"
#include "library/package/InstallerPackage.h"
#include "platform/FileSystem.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <memory>
#include <vector>

namespace YEX {

const char* const ContentExportHelperApp::exeFileNames[5] = {INSTALLER_BASE_NAMES[0], INSTALLER_BASE_NAMES[1],
                                                             INSTALLER_BASE_NAMES[2], INSTALLER_BASE_NAMES[3],
                                                             INSTALLER_BASE_NAMES[4]};

namespace {

const std::size_t BLOCK_SIZE = 65536;

std::unique_ptr<std::istream> openPackage(const ContentItem& item) {
    std::unique_ptr<std::istream> stream(item.open(CIDAT_FILE));
    if (!stream) {
        throw Poco::IOException("The item's data cannot be opened");
    }
    return stream;
}

// Reads exactly length bytes, or fails: a short package must not leave a
// short file that looks complete.
void readBlock(std::istream& in, char* buffer, std::size_t length) {
    in.read(buffer, static_cast<std::streamsize>(length));
    if (static_cast<std::size_t>(in.gcount()) != length) {
        throw Poco::ReadFileException("The item's data ended early");
    }
}

void writeBlock(std::ostream& out, const char* buffer, std::size_t length, const std::string& path) {
    out.write(buffer, static_cast<std::streamsize>(length));
    if (!out) {
        throw Poco::WriteFileException(path);
    }
}

// True when the path, or else its nearest existing parent, resolves (links
// followed) to the real folder or below it.
bool staysInside(const std::string& realFolder, const std::string& path) {
    Poco::Path probe(path);
    std::string real = QeraPlatform::canonicalPath(probe.toString());
    while (real.empty() && probe.depth() > 0) {
        probe = probe.parent();
        real = QeraPlatform::canonicalPath(probe.toString());
    }
    return !realFolder.empty() && (real == realFolder || ConfinedPath::isBelow(realFolder, real));
}

} // namespace

ContentExportHelperApp::ContentExportHelperApp(ContentItem& item) : ContentExportHelper(item) {}

ContentExportHelperApp::~ContentExportHelperApp() = default;

std::string ContentExportHelperApp::findApplicationFileName(const ZipArchive& archive) {
    return findInstallerPackage(archive);
}

void ContentExportHelperApp::exportContentImpl(const std::string& folder) {
    if (_item.getContentType() == ContentItem::CT_SOFTWARE) {
        extractArchive(folder);
    } else {
        copySingleFile(folder);
    }
}

void ContentExportHelperApp::extractArchive(const std::string& folder) {
    std::unique_ptr<std::istream> package = openPackage(_item);
    ZipArchive archive(*package);

    // Every entry's place in the folder, before anything is written: a name
    // that climbs out of the folder or names an absolute path is refused.
    const std::string base = ConfinedPath::absoluteFolder(Poco::Path::forDirectory(folder).toString());
    std::vector<std::string> targets;
    Poco::UInt64 total = 0;
    for (const ZipArchiveFile& entry : archive.entries) {
        const bool absolute = !entry.name.empty() && (entry.name[0] == '/' || entry.name[0] == '\\');
        const std::string target = absolute ? std::string() : ConfinedPath::resolve(base, entry.name, true);
        if (target.empty()) {
            throw Poco::DataFormatException("Invalid entry name in package", entry.name);
        }
        targets.push_back(target);
        total += entry.uncompressedSize;
    }
    createTargetFolder(folder, total);
    const std::string realBase = QeraPlatform::canonicalPath(base);

    std::vector<char> buffer(BLOCK_SIZE);
    Poco::UInt64 done = 0;
    for (std::size_t i = 0; i < archive.entries.size() && !isCancelled(); ++i) {
        const ZipArchiveFile& entry = archive.entries[i];
        // What is already there may be a link that leads elsewhere: the
        // nearest existing part of the target must lie in the folder.
        if (!staysInside(realBase, targets[i])) {
            throw Poco::DataFormatException("Invalid entry name in package", entry.name);
        }
        const bool isFolder = entry.name.back() == '/' || entry.name.back() == '\\';
        if (isFolder) {
            Poco::File(Poco::Path::forDirectory(targets[i])).createDirectories();
            continue;
        }
        const std::string parent = Poco::Path(targets[i]).parent().toString();
        Poco::File(parent).createDirectories();
        // Written beside its place and renamed only when complete: a cancel
        // or a failed read leaves no short file under the entry's name and
        // keeps what was there.
        Poco::TemporaryFile temporary(parent);
        Poco::FileOutputStream out(temporary.path(), std::ios::out | std::ios::trunc | std::ios::binary);
        entry.prepareStream(*package, false);
        Poco::UInt64 left = entry.uncompressedSize;
        while (left > 0) {
            if (isCancelled()) {
                break;
            }
            const std::size_t length = static_cast<std::size_t>(std::min<Poco::UInt64>(left, BLOCK_SIZE));
            readBlock(*package, buffer.data(), length);
            writeBlock(out, buffer.data(), length, temporary.path());
            left -= length;
            done += length;
            setPercentDone(done, total);
        }
        out.close();
        if (!out) {
            throw Poco::WriteFileException(targets[i]);
        }
        if (isCancelled()) {
            return;
        }
        temporary.renameTo(targets[i]);
        temporary.keep();
    }
    if (isCancelled()) {
        return;
    }

    const std::string installer = findApplicationFileName(archive);
    if (!installer.empty()) {
        _resultPath = joinPath(folder, "") + installer;
    }
}

void ContentExportHelperApp::copySingleFile(const std::string& folder) {
    createTargetFolder(folder, 0);
    copyPackageTo(joinPath(folder, Poco::Path(_item.localFileName()).getFileName()));
}

} // namespace YEX
