// Base of the engine's export helpers: the file work of exporting one
// library item into a folder, run on Poco's default thread pool, with
// progress (percent done) and cancellation through the StatusSource.
#pragma once

#include "base/StatusSource.h"

#include <Poco/ActiveMethod.h>
#include <Poco/Types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace YEX {

class ContentItem;
class ContentItemData;

// Told by exportContentAsync how the export goes, on a pool thread.
class ContentExportHelperDelegate {
public:
    virtual ~ContentExportHelperDelegate() = default;
    virtual void onExportProgress(int percent) = 0;
    // The message of the exception that ended the export, or "".
    virtual void onExportFinished(const std::string& errorText) = 0;
};

class ContentExportHelper : public StatusSource {
public:
    explicit ContentExportHelper(ContentItem& item);
    virtual ~ContentExportHelper();

    // A new helper for the item's content type, owned by the caller:
    // ContentExportHelperApp for DVD-structured movies, software archives
    // and executables, ContentExportHelperAudio for audio collections,
    // null for every other type.
    static ContentExportHelper* create(ContentItem& item);
    // Prepares the item (ContentItem::prepare, whose errors reach the
    // caller) and gives the helper of its type, as create does.
    static ContentExportHelper* prepareExport(ContentItem& item);
    // The helper of a prepared access, as create gives it (the library's
    // item access cannot make one itself: export sits above it). Throws
    // Poco::Exception "Invalid data status" unless the access is ready.
    static ContentExportHelper* getExportHelper(const ContentItemData& access);

    // Runs exportContentImpl(folder) on a pool thread.
    Poco::ActiveMethod<void, std::string, ContentExportHelper> exportContent;

    // Starts the export and returns at once; on a pool thread the delegate
    // (when set) hears every change of progress() seen in steps of 500 ms,
    // then 100 and the end: the exception's message, or "".
    void exportContentAsync(const std::string& folder);

    // How often the callers look at a running export.
    static constexpr long POLL_INTERVAL_MS = 500;

    void setDelegate(ContentExportHelperDelegate* delegate) { _delegate = delegate; }
    const std::string& getResultPath() const { return _resultPath; }
    ContentItem& getItem() const { return _item; }

    // The item's package file, as stored, to the target path on the calling
    // thread, as copyPackageTo does but without progress or cancel; its
    // folder must exist. Throws the Poco exception of the failure.
    static void savePackageTo(const ContentItem& item, const std::string& target);

protected:
    virtual void exportContentImpl(const std::string& folder) = 0;
    void internalExportContentImpl(const std::string& folder);
    // Creates the folder with its parents; then, when requiredBytes is not
    // 0 and the volume has less room for the user, Poco::Exception "Not
    // enough available storage space" (the folder stays).
    static void createTargetFolder(const std::string& folder, Poco::UInt64 requiredBytes);
    // current = the integer part of done / total x 100 (total 100 stays).
    void setPercentDone(Poco::UInt64 done, Poco::UInt64 total);
    // The item's package file, as stored, to the target path through a
    // temporary file beside it that takes the target's name (replacing a
    // file there) only when complete, in blocks of 65,536 bytes; resultPath
    // becomes the target. A cancel deletes the temporary file and leaves
    // the target untouched; so does a failure. The package's bytes go in
    // blocks of StreamFileCopy (in the kernel where it reads a plain file).
    void copyPackageTo(const std::string& target);
    // The copy of both: true when the target took the copy, false when
    // cancelled (asked before each block and at the end) left it untouched.
    static bool writePackage(const ContentItem& item, const std::string& target, bool createFolder,
                             const std::function<bool()>& cancelled,
                             const std::function<void(Poco::UInt64 done, Poco::UInt64 size)>& progress);
    // The file name inside the folder (which may end with "/").
    static std::string joinPath(const std::string& folder, const std::string& name);

    ContentItem& _item;
    std::string _resultPath;
    ContentExportHelperDelegate* _delegate = nullptr; // not owned
    Poco::ActiveMethod<void, std::string, ContentExportHelper> internalExportContent;
};

} // namespace YEX
