// The libmtp calls of the MTP devices, as a table of functions: the
// system's libmtp is loaded at run time (dlopen of "libmtp.so.9") when the
// table is first asked for, and tests put a library of their own in its
// place. Without libmtp on the machine the table is empty (available()
// false) and the MTP search finds nothing.
#pragma once

#include <libmtp.h>

namespace VellTransfer {

struct MTPLibrary {
    void (*init)() = nullptr;
    LIBMTP_error_number_t (*detectRawDevices)(LIBMTP_raw_device_t**, int*) = nullptr;
    LIBMTP_mtpdevice_t* (*openRawDeviceUncached)(LIBMTP_raw_device_t*) = nullptr;
    void (*releaseDevice)(LIBMTP_mtpdevice_t*) = nullptr;
    char* (*getModelname)(LIBMTP_mtpdevice_t*) = nullptr;
    char* (*getFriendlyname)(LIBMTP_mtpdevice_t*) = nullptr;
    LIBMTP_file_t* (*getFilesAndFolders)(LIBMTP_mtpdevice_t*, uint32_t, uint32_t) = nullptr;
    void (*destroyFile)(LIBMTP_file_t*) = nullptr;
    int (*getFileToFile)(LIBMTP_mtpdevice_t*, uint32_t, const char*, LIBMTP_progressfunc_t, const void*) = nullptr;
    uint32_t (*createFolder)(LIBMTP_mtpdevice_t*, char*, uint32_t, uint32_t) = nullptr;
    LIBMTP_file_t* (*newFile)() = nullptr;
    int (*sendFileFromHandler)(LIBMTP_mtpdevice_t*, MTPDataGetFunc, void*, LIBMTP_file_t*, LIBMTP_progressfunc_t,
                               const void*) = nullptr;
    void (*dumpErrorstack)(LIBMTP_mtpdevice_t*) = nullptr;
    void (*clearErrorstack)(LIBMTP_mtpdevice_t*) = nullptr;
    // Frees the strings and the raw-device list that libmtp hands out.
    void (*freeMemory)(void*) = nullptr;

    bool available() const { return init != nullptr; }

    // The table in use: the one set for tests, or the system's libmtp.
    static const MTPLibrary& current();
    // Puts a table in place of the system's (nullptr: the system's again).
    // The table must outlive its use.
    static void setCurrent(const MTPLibrary* library);
};

} // namespace VellTransfer
