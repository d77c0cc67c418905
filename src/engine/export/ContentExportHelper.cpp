/*
 * Exports an item's package: a helper is chosen by content type, and one background task runs the
 * export while another watches it and reports to the delegate. The package is written to a
 * temporary file and renamed into place, so the target appears only when complete. During the
 * copy, the same callbacks carry cancellation in and progress out.
 */
#include "export/ContentExportHelper.h"

#include "base/FileManager.h"
#include "base/StreamFileCopy.h"
#include "export/ContentExportHelperApp.h"
#include "export/ContentExportHelperAudio.h"
#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"
#include "platform/FileSystem.h"

#include <Poco/ActiveResult.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <memory>

namespace YEX {

ContentExportHelper::ContentExportHelper(ContentItem& item)
    : exportContent(this, &ContentExportHelper::exportContentImpl),
      _item(item),
      internalExportContent(this, &ContentExportHelper::internalExportContentImpl) {}

ContentExportHelper::~ContentExportHelper() = default;

// Gives null for a content type not listed; prepareExport and getExportHelper pass that null on,
// so their callers must test for it.
ContentExportHelper* ContentExportHelper::create(ContentItem& item) {
    switch (item.getContentType()) {
    case ContentItem::CT_DVD:
    case ContentItem::CT_SOFTWARE:
    case ContentItem::CT_EXECUTABLE:
        return new ContentExportHelperApp(item);
    case ContentItem::CT_AUDIO_COLLECTION:
        return new ContentExportHelperAudio(item);
    default:
        return nullptr;
    }
}

ContentExportHelper* ContentExportHelper::prepareExport(ContentItem& item) {
    item.prepare();
    return create(item);
}

ContentExportHelper* ContentExportHelper::getExportHelper(const ContentItemData& access) {
    access.checkReady();
    return create(*access.getItem());
}

// The result object is dropped, so the outcome reaches only the delegate. Both background tasks
// use this object, which must outlive them.
void ContentExportHelper::exportContentAsync(const std::string& folder) { internalExportContent(folder); }

void ContentExportHelper::internalExportContentImpl(const std::string& folder) {
    Poco::ActiveResult<void> result = exportContent(folder);
    Poco::UInt64 last = 0;
    // tryWait is false on each timeout, and its interval paces the polling. Only changes are
    // reported: readings of 0, 0, 12, 12, 40 give calls with 12 and 40.
    while (!result.tryWait(POLL_INTERVAL_MS)) {
        const Poco::UInt64 now = progress();
        if (now != last && _delegate != nullptr) {
            _delegate->onExportProgress(static_cast<int>(now));
        }
        last = now;
    }
    std::string error;
    if (result.failed()) {
        const Poco::Exception* e = result.exception();
        error = e != nullptr ? e->message() : std::string("Unknown error during export");
    }
    if (_delegate != nullptr) {
        // Sent after a failure too; only the error text, empty on success, tells the outcomes
        // apart.
        _delegate->onExportProgress(100);
        _delegate->onExportFinished(error);
    }
}

void ContentExportHelper::createTargetFolder(const std::string& folder, Poco::UInt64 requiredBytes) {
    Poco::File(Poco::Path::forDirectory(folder)).createDirectories();
    // A size of zero skips the space check. When the check fails, the folder just created stays.
    if (requiredBytes != 0 && getAvailableStorageSize(folder.c_str()) < requiredBytes) {
        throw Poco::Exception("Not enough available storage space");
    }
}

void ContentExportHelper::setPercentDone(Poco::UInt64 done, Poco::UInt64 total) {
    // A zero total leaves the last percentage in place. Otherwise the fraction is cut off: 1 of 3
    // gives 33.
    if (total != 0) {
        _done = static_cast<Poco::UInt64>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    }
}

void ContentExportHelper::copyPackageTo(const std::string& target) {
    // The result path is set only after the rename; a cancelled copy leaves it as it was.
    if (writePackage(_item, target, true, [this] { return isCancelled(); },
                     [this](Poco::UInt64 done, Poco::UInt64 size) { setPercentDone(done, size); })) {
        _resultPath = target;
    }
}

// Creates no folder and so checks no space: the target's folder must already exist.
void ContentExportHelper::savePackageTo(const ContentItem& item, const std::string& target) {
    writePackage(item, target, false, [] { return false; }, [](Poco::UInt64, Poco::UInt64) {});
}

bool ContentExportHelper::writePackage(const ContentItem& item, const std::string& target, bool createFolder,
                                       const std::function<bool()>& cancelled,
                                       const std::function<void(Poco::UInt64 done, Poco::UInt64 size)>& progress) {
    std::unique_ptr<std::istream> package(item.open(CIDAT_FILE));
    if (!package) {
        throw Poco::IOException("The item's data cannot be opened");
    }
    package->seekg(0, std::ios::end);
    const std::streamoff end = package->tellg();
    package->seekg(0, std::ios::beg);
    if (end < 0 || !*package) {
        throw Poco::ReadFileException("The item's data cannot be read");
    }
    const Poco::UInt64 size = static_cast<Poco::UInt64>(end);
    const std::string folder = Poco::Path(target).parent().toString();
    if (createFolder) {
        createTargetFolder(folder, size);
    }

    // Created in the target's own folder, so that the rename stays within one file system.
    Poco::TemporaryFile temporary(folder);
    {
        // A failed write throws. A package read as the plain file it is
        // is copied by the kernel.
        QeraPlatform::File out(temporary.path(), QeraPlatform::File::WRITE_TRUNCATE);
        const Poco::UInt64 done =
            StreamFileCopy::copy(*package, out, size, cancelled, [&](Poco::UInt64 now) { progress(now, size); });
        // A short package must not leave a short file that looks complete.
        if (done != size && !cancelled()) {
            throw Poco::ReadFileException("The item's data ended early");
        }
        out.close();
    }
    // Asked again after the copy, so a cancellation that arrives with the last byte still leaves
    // the target untouched.
    if (cancelled()) {
        return false; // the temporary file goes with its object; the target stays
    }
    // A failed rename throws here, and the temporary file goes with its
    // object.
    temporary.renameTo(target);
    // After the rename the object refers to the target, and without this call its destructor would
    // delete the exported file.
    temporary.keep();
    return true;
}

std::string ContentExportHelper::joinPath(const std::string& folder, const std::string& name) {
    // Treating the folder as a directory keeps its last part: "/a/b" and "c.zip" give
    // "/a/b/c.zip", not "/a/c.zip".
    Poco::Path path(Poco::Path::forDirectory(folder));
    path.setFileName(name);
    return path.toString();
}

} // namespace YEX
