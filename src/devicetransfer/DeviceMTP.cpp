/*
 * Reaches a USB device through the libmtp function table: identifies it, finds objects by name and
 * sets up uploads. MTP addresses objects by numeric id, so a path is resolved one component at a
 * time, with one folder listing for each lookup. Id 0 means the root when passed as a parent and
 * "nothing found" when a lookup returns it. Handles are freed at the end of the operation that
 * opened them, except for an upload, whose handle passes to the output stream. An upload is marked
 * committed only once the sender's result is known.
 */
#include "devicetransfer/DeviceMTP.h"

#include "devicetransfer/DeviceException.h"
#include "devicetransfer/MTPOutputStream.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>
#include <Poco/UTF8String.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace VellTransfer {

namespace {

// The "/"-separated names of a path, "." and empty names left out.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> names;
    std::string name;
    // Runs one step past the end so that a last name without a trailing slash is stored too:
    // "/a//./b" gives "a" and "b".
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!name.empty() && name != ".")
                names.push_back(name);
            name.clear();
        } else {
            name += path[i];
        }
    }
    return names;
}

// Copies a string that libmtp allocated and frees the original through the table; null becomes an
// empty string.
std::string takeString(const MTPLibrary& library, char* text) {
    if (text == nullptr)
        return std::string();
    std::string copy(text);
    library.freeMemory(text);
    return copy;
}

} // namespace

DeviceMTP::DeviceMTP(const LIBMTP_raw_device_t& raw, const MTPLibrary& library) : _library(library), _raw(raw) {
    Handle handle = openDevice();
    std::string name = takeString(_library, _library.getModelname(handle.get()));
    // The friendly name is asked for only when the model name is missing or empty.
    if (name.empty())
        name = takeString(_library, _library.getFriendlyname(handle.get()));
    setDisplayName(name);
    // The storage record is part of the handle, so it may be used only while the handle is open.
    LIBMTP_devicestorage_t* storage = firstStorage(handle.get());
    setStorageDescription(storage->StorageDescription ? storage->StorageDescription : "");
    setCapacity(storage->MaxCapacity);

    const uint32_t folder = findObjectForPath(handle.get(), transferFolder());
    if (folder == 0)
        throw DeviceException("App not installed");
    const uint32_t info = findObjectForName(handle.get(), folder, "VellDeviceInfo.xml", false);
    if (info == 0)
        throw DeviceException("Device info not found");
    // libmtp writes to a path, so the XML passes through a temporary file. The stream is declared
    // after it and is therefore closed before Poco deletes the file.
    Poco::TemporaryFile copy;
    if (_library.getFileToFile(handle.get(), info, copy.path().c_str(), nullptr, nullptr) == -1)
        throw DeviceException("Device info not found");
    std::ifstream in(copy.path(), std::ios::binary);
    parseDeviceInfo(in);
}

DeviceMTP::~DeviceMTP() = default;

LIBMTP_devicestorage_t* DeviceMTP::firstStorage(LIBMTP_mtpdevice_t* handle) {
    if (handle->storage == nullptr)
        throw DeviceException("Could not find root storage");
    return handle->storage;
}

DeviceMTP::Handle DeviceMTP::openDevice() {
    // The uncached open spares libmtp a walk over the whole device; findObjectForName() lists
    // folders on demand instead.
    LIBMTP_mtpdevice_t* handle = _library.openRawDeviceUncached(&_raw);
    if (handle == nullptr)
        throw DeviceException("Could not open MTP device");
    // The deleter carries the table, so the handle is released by the same library that opened it.
    return Handle(handle, HandleRelease{&_library});
}

Poco::UInt64 DeviceMTP::usedSpace() {
    Handle handle = openDevice();
    const Poco::UInt64 free = firstStorage(handle.get())->FreeSpaceInBytes;
    // Free space at or above the capacity gives 0 instead of wrapping the unsigned difference:
    // capacity 100 and free 120 yield 0.
    return free < capacity() ? capacity() - free : 0;
}

std::unique_ptr<std::istream> DeviceMTP::openFile(const std::string&) { throw DeviceException("Unsupported"); }

std::unique_ptr<std::ostream> DeviceMTP::createFile(const std::string& name, Poco::UInt64 size) {
    checkFileName(name);
    Handle handle = openDevice();
    firstStorage(handle.get());
    const uint32_t folder = prepareImportFolder(handle.get());
    // From here the stream owns the connection; the guard must let go of it, or it would be
    // released twice.
    return std::make_unique<MTPOutputStream>(_library, handle.release(), folder, name, size);
}

std::unique_ptr<DeviceFileTransfer> DeviceMTP::startFileTransfer(const std::string& name, Poco::UInt64 size) {
    checkFileName(name);
    return std::make_unique<DeviceFileTransferMTP>(*this, name, createFile(name, size));
}

uint32_t DeviceMTP::findObjectForName(LIBMTP_mtpdevice_t* handle, uint32_t parent, const std::string& name,
                                      bool foldersOnly) {
    LIBMTP_devicestorage_t* storage = firstStorage(handle);
    LIBMTP_file_t* entry =
        _library.getFilesAndFolders(handle, storage->id, parent == 0 ? LIBMTP_FILES_AND_FOLDERS_ROOT : parent);
    uint32_t found = 0;
    while (entry != nullptr) {
        // The successor is read before the entry is freed. The walk goes on after a match because
        // the remaining entries have to be freed as well.
        LIBMTP_file_t* next = entry->next;
        if (entry->filename != nullptr && (!foldersOnly || entry->filetype == LIBMTP_FILETYPE_FOLDER) &&
            Poco::UTF8::icompare(std::string(entry->filename), name) == 0)
            found = entry->item_id;
        _library.destroyFile(entry);
        entry = next;
    }
    return found;
}

uint32_t DeviceMTP::findObjectForPath(LIBMTP_mtpdevice_t* handle, const std::string& path) {
    const std::vector<std::string> names = components(path);
    // In "a/b" the last name may be a file or a folder, in "a/b/" only a folder; the names before
    // it must be folders in both cases.
    const bool endsInFile = !path.empty() && path.back() != '/';
    uint32_t parent = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        parent = findObjectForName(handle, parent, names[i], !(last && endsInFile));
        // Going on with 0 as the parent would search the root for the next name.
        if (parent == 0)
            return 0;
    }
    return parent;
}

std::string DeviceMTP::importFolder() const {
    std::vector<std::string> folders;
    const std::string& import = importPath();
    // A relative import path starts at the transfer folder, an absolute one at the root. With
    // "/A/B/" as transfer folder, "../C" drops "B" and gives "/A/C/"; ".." at the root is ignored.
    if (import.empty() || import[0] != '/')
        folders = components(transferFolder());
    for (const std::string& name : components(import)) {
        if (name == "..") {
            if (!folders.empty())
                folders.pop_back();
        } else {
            folders.push_back(name);
        }
    }
    std::string path = "/";
    for (const std::string& name : folders)
        path += name + "/";
    return path;
}

uint32_t DeviceMTP::prepareImportFolder(LIBMTP_mtpdevice_t* handle) { return forceFolder(handle, importFolder()); }

uint32_t DeviceMTP::forceFolder(LIBMTP_mtpdevice_t* handle, const std::string& path) {
    LIBMTP_devicestorage_t* storage = firstStorage(handle);
    uint32_t parent = 0;
    for (const std::string& name : components(path)) {
        uint32_t id = findObjectForName(handle, parent, name, true);
        if (id == 0) {
            // createFolder takes a writable char pointer, so it gets a zero-terminated copy rather
            // than the string's own buffer.
            std::vector<char> copy(name.begin(), name.end());
            copy.push_back('\0');
            id = _library.createFolder(handle, copy.data(), parent, storage->id);
        }
        parent = id;
    }
    return parent;
}

void DeviceFileTransferMTP::commit() {
    auto* upload = dynamic_cast<MTPOutputStream*>(&stream());
    if (upload == nullptr)
        throw DeviceException("Not an MTP upload");
    // Set before the pipe is closed, so that a send that runs short of the declared size ends in
    // getData() as an error and not as a cancel.
    upload->rdbuf()->commit();
    // Moves the last partly filled buffer into the pipe; finishSend() closes the pipe, after which
    // no more bytes are accepted.
    upload->flush();
    if (!upload->good())
        throw DeviceException("Could not send the file");
    // libmtp's answer decides: wait until it has taken the object.
    if (upload->rdbuf()->finishSend() != 0)
        throw DeviceException("Could not send the file");
    setCommitted();
}

} // namespace VellTransfer
