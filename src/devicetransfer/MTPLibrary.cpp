/*
 * Supplies the table of libmtp functions and loads the library at run time, so the program also
 * starts on machines without it. The system table is all or nothing: unless every function is
 * found, a blank one is returned, which is why available() can test a single pointer. A table
 * given to setCurrent() takes precedence over the system's.
 */
#include "devicetransfer/MTPLibrary.h"

#include <Poco/Logger.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>

namespace VellTransfer {

namespace {

// Not owned; null selects the system's table. Atomic, so that it can be set and read on different
// threads.
std::atomic<const MTPLibrary*> replacement{nullptr};

template <typename F>
bool bind(void* handle, const char* name, F& into) {
    into = reinterpret_cast<F>(dlsym(handle, name));
    return into != nullptr;
}

MTPLibrary loadSystemLibrary() {
    MTPLibrary library;
    // The handle is not closed, since the table's pointers lead into the loaded library.
    void* handle = dlopen("libmtp.so.9", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Poco::Logger::get("VellTransfer").information("libmtp is not installed: no MTP devices");
        return library;
    }
    // Filled apart from the blank table, so that a missing function does not leave a half-filled
    // one to return.
    MTPLibrary loaded;
    const bool complete = bind(handle, "LIBMTP_Detect_Raw_Devices", loaded.detectRawDevices) &&
                          bind(handle, "LIBMTP_Open_Raw_Device_Uncached", loaded.openRawDeviceUncached) &&
                          bind(handle, "LIBMTP_Release_Device", loaded.releaseDevice) &&
                          bind(handle, "LIBMTP_Get_Modelname", loaded.getModelname) &&
                          bind(handle, "LIBMTP_Get_Friendlyname", loaded.getFriendlyname) &&
                          bind(handle, "LIBMTP_Get_Files_And_Folders", loaded.getFilesAndFolders) &&
                          bind(handle, "LIBMTP_destroy_file_t", loaded.destroyFile) &&
                          bind(handle, "LIBMTP_Get_File_To_File", loaded.getFileToFile) &&
                          bind(handle, "LIBMTP_Create_Folder", loaded.createFolder) &&
                          bind(handle, "LIBMTP_new_file_t", loaded.newFile) &&
                          bind(handle, "LIBMTP_Send_File_From_Handler", loaded.sendFileFromHandler) &&
                          bind(handle, "LIBMTP_Dump_Errorstack", loaded.dumpErrorstack) &&
                          bind(handle, "LIBMTP_Clear_Errorstack", loaded.clearErrorstack) &&
                          bind(handle, "LIBMTP_Init", loaded.init);
    if (!complete) {
        Poco::Logger::get("VellTransfer").warning("libmtp lacks a function: no MTP devices");
        return library;
    }
    loaded.freeMemory = &std::free;
    return loaded;
}

} // namespace

const MTPLibrary& MTPLibrary::current() {
    if (const MTPLibrary* library = replacement.load())
        return *library;
    // Loaded on the first call that needs it and only once, even with several threads; a failed
    // load is kept and not tried again.
    static const MTPLibrary system = loadSystemLibrary();
    return system;
}

// Affects later calls of current(); a DeviceMTP built earlier keeps the table it was given.
void MTPLibrary::setCurrent(const MTPLibrary* library) { replacement.store(library); }

} // namespace VellTransfer
