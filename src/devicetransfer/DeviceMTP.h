// An Android device attached over USB, reached through libmtp (the table
// of MTPLibrary): the constructor identifies it and reads the companion
// app's "VellDeviceInfo.xml" from its transfer folder; uploads go into the
// import folder, streamed as one MTP object. Every operation opens a
// connection of its own from the raw-device record; an upload keeps its
// connection until its stream is destroyed.
#pragma once

#include "devicetransfer/Device.h"
#include "devicetransfer/DeviceFileTransfer.h"
#include "devicetransfer/MTPLibrary.h"

#include <memory>
#include <string>

namespace VellTransfer {

class DeviceMTP : public Device {
public:
    // Throws DeviceException "Could not open MTP device", "Could not find
    // root storage", "App not installed" or "Device info not found", or the
    // parser's exception for a malformed device-information file.
    explicit DeviceMTP(const LIBMTP_raw_device_t& raw, const MTPLibrary& library = MTPLibrary::current());
    ~DeviceMTP() override;

    // All is read by the constructor.
    void initDeviceInformation() override {}
    // Capacity minus the first storage's free space as a new connection reports it.
    Poco::UInt64 usedSpace() override;
    // Leaves the list as it is: the device is not listed.
    void listFiles(DeviceFileList&) override {}
    // Removes nothing: a partly sent object is the device's business.
    void removeFile(const std::string&) override {}
    // Throws DeviceException "Unsupported".
    std::unique_ptr<std::istream> openFile(const std::string& name) override;
    // Opens a connection, prepares the import folder and starts the send.
    std::unique_ptr<std::ostream> createFile(const std::string& name, Poco::UInt64 size) override;
    std::unique_ptr<DeviceFileTransfer> startFileTransfer(const std::string& name, Poco::UInt64 size) override;

    struct HandleRelease {
        const MTPLibrary* library;
        void operator()(LIBMTP_mtpdevice_t* handle) const { library->releaseDevice(handle); }
    };
    using Handle = std::unique_ptr<LIBMTP_mtpdevice_t, HandleRelease>;

    Handle openDevice();
    // The id of the last object below the parent (0: the root) named so
    // (letter case aside); 0 when there is none.
    uint32_t findObjectForName(LIBMTP_mtpdevice_t* handle, uint32_t parent, const std::string& name, bool foldersOnly);
    // The id of the path's last component (Unix style); 0 when one is missing.
    uint32_t findObjectForPath(LIBMTP_mtpdevice_t* handle, const std::string& path);
    // The import folder (the import path resolved against the transfer
    // folder), created as needed.
    uint32_t prepareImportFolder(LIBMTP_mtpdevice_t* handle);
    // The id of the path's last folder, each created as needed; 0 without folders.
    uint32_t forceFolder(LIBMTP_mtpdevice_t* handle, const std::string& path);

    std::string address() const override {
        return "USB (MTP, bus " + std::to_string(_raw.bus_location) + ", device " + std::to_string(_raw.devnum) + ")";
    }

    // The import folder's path on the device, "/" separated, ending in "/".
    std::string importFolder() const;

private:
    static LIBMTP_devicestorage_t* firstStorage(LIBMTP_mtpdevice_t* handle);

    const MTPLibrary& _library;
    LIBMTP_raw_device_t _raw;
};

// An MTP upload: commit() waits until libmtp has taken every declared byte
// and fails with DeviceException "Could not send the file" when the send
// failed, so that a refused object is never reported as copied.
class DeviceFileTransferMTP : public DeviceFileTransfer {
public:
    using DeviceFileTransfer::DeviceFileTransfer;
    void commit() override;
};

} // namespace VellTransfer
