/*
 * Replaces libmtp in tests by filling a table of function pointers with static functions and
 * installing it as the current one. Those C signatures carry no reference to the fake, so the
 * functions reach its state through one pointer that the constructor sets and the destructor
 * clears; only one fake can therefore be in use at a time. Tests put devices and objects in, the
 * code under test opens a handle that carries a device index, and listing, copying, folder
 * creation and sending all work on that device's object list. Whatever was sent or created can
 * afterwards be found by name or path.
 */
#include "fakes/FakeMTPLibrary.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace QeraTest {

namespace {
// The fake behind the installed table. The functions below dereference it without a check, so the
// table must not be called before the constructor or after the destructor has run.
FakeMTPLibrary* active = nullptr;
} // namespace

struct FakeMTPCalls {
    // The handle's params field holds the device's index cast to a pointer, as stored by open(),
    // so for device 0 it is null. Looking the device up by index on each call keeps a handle
    // usable when addDevice() makes the vector move its elements; the returned reference must not
    // be kept across such a call.
    static FakeMTPLibrary::FakeDevice& deviceOf(LIBMTP_mtpdevice_t* handle) {
        return active->_devices[reinterpret_cast<std::size_t>(handle->params)];
    }

    static void init() {}

    static LIBMTP_error_number_t detect(LIBMTP_raw_device_t** list, int* count) {
        std::lock_guard<std::recursive_mutex> lock(active->_mutex);
        *count = static_cast<int>(active->_devices.size());
        // An empty bus is reported as an error code with a null list, not as success with a count
        // of zero.
        if (*count == 0) {
            *list = nullptr;
            return LIBMTP_ERROR_NO_DEVICE_ATTACHED;
        }
        *list = static_cast<LIBMTP_raw_device_t*>(std::calloc(active->_devices.size(), sizeof(LIBMTP_raw_device_t)));
        for (std::size_t i = 0; i < active->_devices.size(); ++i)
            (*list)[i] = active->raw(i);
        return LIBMTP_ERROR_NONE;
    }

    static LIBMTP_mtpdevice_t* open(LIBMTP_raw_device_t* raw) {
        std::lock_guard<std::recursive_mutex> lock(active->_mutex);
        // The number that raw() wrote into the record comes back here as the index into the device
        // list. An index out of range and a device marked openFails both give a null handle, and
        // neither counts as an open.
        const std::size_t index = raw->devnum;
        if (index >= active->_devices.size() || active->_devices[index].openFails)
            return nullptr;
        ++active->_opens;
        // Zeroed allocation leaves the fields that are not set here null, including the storage
        // list of a device without storages.
        auto* handle = static_cast<LIBMTP_mtpdevice_t*>(std::calloc(1, sizeof(LIBMTP_mtpdevice_t)));
        handle->params = reinterpret_cast<void*>(index);
        // The storages become a doubly linked list in their original order: the first hangs on the
        // handle, and each later one is tied to its predecessor in both directions.
        LIBMTP_devicestorage_t* previous = nullptr;
        for (const auto& storage : active->_devices[index].storages) {
            auto* entry = static_cast<LIBMTP_devicestorage_t*>(std::calloc(1, sizeof(LIBMTP_devicestorage_t)));
            entry->id = storage.id;
            entry->MaxCapacity = storage.capacity;
            entry->FreeSpaceInBytes = storage.free;
            // An empty description becomes a null pointer, so that tests can present a storage
            // without one.
            entry->StorageDescription = storage.description.empty() ? nullptr : strdup(storage.description.c_str());
            entry->prev = previous;
            if (previous)
                previous->next = entry;
            else
                handle->storage = entry;
            previous = entry;
        }
        return handle;
    }

    // Undoes the allocations of open(): the description and entry of each storage, then the
    // handle. Anything further that open() allocates has to be freed here too.
    static void release(LIBMTP_mtpdevice_t* handle) {
        std::lock_guard<std::recursive_mutex> lock(active->_mutex);
        ++active->_releases;
        for (LIBMTP_devicestorage_t* entry = handle->storage; entry;) {
            // Read before the entry is freed, because the link lives inside it.
            LIBMTP_devicestorage_t* next = entry->next;
            std::free(entry->StorageDescription);
            std::free(entry);
            entry = next;
        }
        std::free(handle);
    }

    // The result is a fresh heap copy that belongs to the caller, to be released through the
    // table's freeMemory; an empty value gives null.
    static char* text(const std::string& value) { return value.empty() ? nullptr : strdup(value.c_str()); }
    static char* model(LIBMTP_mtpdevice_t* handle) { return text(deviceOf(handle).model); }
    static char* friendly(LIBMTP_mtpdevice_t* handle) { return text(deviceOf(handle).friendly); }

    // Builds a linked list of the direct children of one folder, in the order they were added. The
    // storage argument is ignored, so objects of a device are not told apart by storage. No match
    // gives null, the same as an empty folder.
    static LIBMTP_file_t* list(LIBMTP_mtpdevice_t* handle, uint32_t, uint32_t parent) {
        std::lock_guard<std::recursive_mutex> lock(active->_mutex);
        // Objects at the top level are stored with parent 0, while callers may ask for them with
        // libmtp's root constant; both forms are brought to 0 before comparing.
        const uint32_t wanted = parent == LIBMTP_FILES_AND_FOLDERS_ROOT ? 0 : parent;
        LIBMTP_file_t* first = nullptr;
        LIBMTP_file_t* last = nullptr;
        for (const auto& object : deviceOf(handle).objects) {
            if (object.parent != wanted)
                continue;
            LIBMTP_file_t* entry = newFile();
            entry->item_id = object.id;
            entry->parent_id = object.parent;
            entry->filename = strdup(object.name.c_str());
            entry->filesize = object.bytes.size();
            // Folders are the only objects with a telling type; any file is listed as unknown,
            // whatever its extension.
            entry->filetype = object.folder ? LIBMTP_FILETYPE_FOLDER : LIBMTP_FILETYPE_UNKNOWN;
            (last ? last->next : first) = entry;
            last = entry;
        }
        return first;
    }

    // Frees a single entry and its name, not the entries linked behind it. A caller walking a list
    // has to take the next pointer first.
    static void destroy(LIBMTP_file_t* file) {
        if (file == nullptr)
            return;
        std::free(file->filename);
        std::free(file);
    }

    static LIBMTP_file_t* newFile() { return static_cast<LIBMTP_file_t*>(std::calloc(1, sizeof(LIBMTP_file_t))); }

    static int copy(LIBMTP_mtpdevice_t* handle, uint32_t id, const char* path, LIBMTP_progressfunc_t, const void*) {
        std::lock_guard<std::recursive_mutex> lock(active->_mutex);
        // The copyFails switch is tested before the lookup, so no file is created at the path in
        // that case. An unknown id also ends in -1.
        if (deviceOf(handle).copyFails)
            return -1;
        for (const auto& object : deviceOf(handle).objects)
            if (object.id == id) {
                std::ofstream(path, std::ios::binary) << object.bytes;
                return 0;
            }
        return -1;
    }

    static uint32_t createFolder(LIBMTP_mtpdevice_t* handle, char* name, uint32_t parent, uint32_t) {
        std::lock_guard<std::recursive_mutex> lock(active->_mutex);
        // Counts only folders made through the table; those a test sets up with addObject() or
        // addFolders() do not show in createdFolders().
        ++active->_created;
        FakeMTPLibrary::Object folder;
        // Ids come from one counter for all devices, shared with addObject() and send(), so no two
        // objects of a fake have the same id even on different devices.
        folder.id = active->_nextId++;
        folder.parent = parent == LIBMTP_FILES_AND_FOLDERS_ROOT ? 0 : parent;
        folder.name = name;
        folder.folder = true;
        deviceOf(handle).objects.push_back(folder);
        return folder.id;
    }

    // Pulls the declared bytes in lengths that vary from call to call.
    static int send(LIBMTP_mtpdevice_t* handle, MTPDataGetFunc get, void* priv, LIBMTP_file_t* file,
                    LIBMTP_progressfunc_t, const void*) {
        FakeMTPLibrary::Send record;
        record.name = file->filename ? file->filename : "";
        record.parent = file->parent_id;
        record.declared = file->filesize;
        int64_t failAfter;
        {
            // The lock is held just for this read, so the caller's callback later runs without it
            // and other threads can still use the fake. A limit changed during a send applies from
            // the next one on.
            std::lock_guard<std::recursive_mutex> lock(active->_mutex);
            failAfter = active->_failAfter;
        }
        // The largest length equals the size of the buffer below; a longer one here needs a larger
        // buffer. For 5000 declared bytes the pulls are 1, 4093 and the remaining 906.
        static const uint32_t lengths[] = {1, 4093, 65536, 100003, 512, 262144};
        std::string bytes;
        std::vector<unsigned char> buffer(262144);
        int result = 0;
        for (std::size_t step = 0; bytes.size() < file->filesize; ++step) {
            // The limit is tested between pulls, so a send stops at the first boundary at or past
            // it: with a limit of 4000 it ends after 1 + 4093 = 4094 bytes. An empty file never
            // enters the loop and succeeds even with a limit of 0.
            if (failAfter >= 0 && bytes.size() >= static_cast<uint64_t>(failAfter)) {
                result = -1;
                break;
            }
            const uint32_t wanted = static_cast<uint32_t>(
                std::min<uint64_t>(lengths[step % 6], file->filesize - bytes.size()));
            uint32_t got = 0;
            record.callbackResult = get(nullptr, priv, wanted, buffer.data(), &got);
            // A short read counts as a failure even if the callback reports OK. Its bytes are not
            // appended and so are missing from the pulled count.
            if (record.callbackResult != LIBMTP_HANDLER_RETURN_OK || got != wanted) {
                result = -1;
                break;
            }
            bytes.append(reinterpret_cast<const char*>(buffer.data()), got);
        }
        record.pulled = bytes.size();
        record.result = result;
        std::lock_guard<std::recursive_mutex> lock(active->_mutex);
        // Only a complete send leaves an object on the device, and the new id goes back through
        // the caller's file record. A failed one is still recorded below, so tests can see how far
        // it got.
        if (result == 0) {
            FakeMTPLibrary::Object object;
            object.id = active->_nextId++;
            object.parent = file->parent_id;
            object.name = record.name;
            object.bytes = bytes;
            deviceOf(handle).objects.push_back(object);
            file->item_id = object.id;
        }
        active->_sends.push_back(record);
        return result;
    }

    static void dump(LIBMTP_mtpdevice_t*) {
        std::lock_guard<std::recursive_mutex> lock(active->_mutex);
        ++active->_dumps;
    }
    static void clear(LIBMTP_mtpdevice_t*) {}
};

FakeMTPLibrary::FakeMTPLibrary() {
    _table.init = &FakeMTPCalls::init;
    _table.detectRawDevices = &FakeMTPCalls::detect;
    _table.openRawDeviceUncached = &FakeMTPCalls::open;
    _table.releaseDevice = &FakeMTPCalls::release;
    _table.getModelname = &FakeMTPCalls::model;
    _table.getFriendlyname = &FakeMTPCalls::friendly;
    _table.getFilesAndFolders = &FakeMTPCalls::list;
    _table.destroyFile = &FakeMTPCalls::destroy;
    _table.getFileToFile = &FakeMTPCalls::copy;
    _table.createFolder = &FakeMTPCalls::createFolder;
    _table.newFile = &FakeMTPCalls::newFile;
    _table.sendFileFromHandler = &FakeMTPCalls::send;
    _table.dumpErrorstack = &FakeMTPCalls::dump;
    _table.clearErrorstack = &FakeMTPCalls::clear;
    // Matches the calloc and strdup used above; memory handed out by these functions must keep
    // coming from that family.
    _table.freeMemory = &std::free;
    // Set before the table is installed, so that a call through the table finds its fake.
    active = this;
    VellTransfer::MTPLibrary::setCurrent(&_table);
}

FakeMTPLibrary::~FakeMTPLibrary() {
    // The reverse of the constructor: the table goes first, so that it is no longer current when
    // the pointer becomes null.
    VellTransfer::MTPLibrary::setCurrent(nullptr);
    active = nullptr;
}

std::size_t FakeMTPLibrary::addDevice(const FakeDevice& device) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _devices.push_back(device);
    return _devices.size() - 1;
}

uint32_t FakeMTPLibrary::addObject(std::size_t device, uint32_t parent, const std::string& name, bool folder,
                                   const std::string& bytes) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    Object object;
    object.id = _nextId++;
    object.parent = parent;
    object.name = name;
    object.folder = folder;
    object.bytes = bytes;
    _devices[device].objects.push_back(object);
    return object.id;
}

// Walks the path from the root, reusing what find() knows and adding the rest. Empty parts are
// skipped: on a fresh fake "DCIM//Camera/" creates DCIM as 100 and Camera as 101 and returns 101.
// An empty path returns 0, the root.
uint32_t FakeMTPLibrary::addFolders(std::size_t device, const std::string& path) {
    uint32_t parent = 0;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        const Object* existing = find(device, parent, name);
        parent = existing ? existing->id : addObject(device, parent, name, true);
    }
    return parent;
}

void FakeMTPLibrary::setFailAfter(int64_t bytes) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _failAfter = bytes;
}

// The pointer leads into the device's object list, so adding a device or an object, also by a
// send, can invalidate it. If several objects share parent and name, the first one added is found.
const FakeMTPLibrary::Object* FakeMTPLibrary::find(std::size_t device, uint32_t parent, const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    for (const auto& object : _devices[device].objects)
        if (object.parent == parent && object.name == name)
            return &object;
    return nullptr;
}

const FakeMTPLibrary::Object* FakeMTPLibrary::findPath(std::size_t device, const std::string& path) const {
    const Object* object = nullptr;
    uint32_t parent = 0;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty())
            continue;
        object = find(device, parent, name);
        // A missing part ends the search at once. A path with no parts at all gives null as well,
        // since the root has no object of its own.
        if (object == nullptr)
            return nullptr;
        parent = object->id;
    }
    return object;
}

std::vector<FakeMTPLibrary::Send> FakeMTPLibrary::sends() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _sends;
}
int FakeMTPLibrary::opens() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _opens;
}
int FakeMTPLibrary::releases() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _releases;
}
int FakeMTPLibrary::dumps() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _dumps;
}
int FakeMTPLibrary::createdFolders() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _created;
}

// The index travels in devnum, from which open() recovers it; changing one side means changing the
// other.
LIBMTP_raw_device_t FakeMTPLibrary::raw(std::size_t device) const {
    LIBMTP_raw_device_t record{};
    record.bus_location = 1;
    record.devnum = static_cast<uint8_t>(device);
    return record;
}

} // namespace QeraTest
