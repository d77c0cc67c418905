// What every kind of transfer device shares: its identification (display
// name, storage, capacity, native video, import path, transfer folder), the
// operations on its files and the uploads, and the class-wide identity of
// the companion app. Devices are shared through Poco::SharedPtr by the
// discovery, the selection dialog and the exporter; a device has no lock and
// serves one thread at a time.
#pragma once

#include "devicetransfer/DeviceFile.h"

#include <Poco/Types.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace Poco {
namespace XML {
class Document;
}
} // namespace Poco

namespace VellTransfer {

class DeviceFileTransfer;

class Device {
public:
    // The transfer folder is built from the application id of this moment.
    Device();
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Reads display name, native video and capacity from the device itself.
    // Throws DeviceException or the network, parser and number exceptions of
    // Poco; discovery drops a device whose information cannot be read.
    virtual void initDeviceInformation() = 0;
    // Bytes in use on the device's storage; the base answers 0.
    virtual Poco::UInt64 usedSpace();
    // Capacity minus usedSpace() (0 when the used space exceeds it).
    virtual Poco::UInt64 availableSpace();
    // Empties the list; a device's override calls this first and then appends.
    virtual void listFiles(DeviceFileList& list);
    virtual void removeFile(const std::string& name) = 0;
    // A stream of the file's bytes, owned by the caller.
    virtual std::unique_ptr<std::istream> openFile(const std::string& name) = 0;
    // A stream that uploads a file of the declared size, owned by the caller.
    virtual std::unique_ptr<std::ostream> createFile(const std::string& name, Poco::UInt64 size) = 0;
    // An upload of the file wrapped in a transfer (commit, then finish).
    // Throws DeviceException "Invalid file name" for a name with a control
    // character, before anything is sent.
    virtual std::unique_ptr<DeviceFileTransfer> startFileTransfer(const std::string& name, Poco::UInt64 size);
    // Called after an upload was reverted; the base does nothing.
    virtual void notifyIncompleteTransfer();

    // The display name, followed by " (storage description)" when there is one.
    std::string name() const;
    // How the device is reached (an address and port, a USB connection),
    // for the user to judge before content goes to it.
    virtual std::string address() const { return std::string(); }
    const std::string& displayName() const { return _displayName; }
    const std::string& storageDescription() const { return _storageDescription; }
    Poco::UInt64 capacity() const { return _capacity; }
    bool nativeVideo() const { return _nativeVideo; }
    const std::string& importPath() const { return _importPath; }
    const std::string& transferFolder() const { return _transferFolder; }

    // Reads a "VellDeviceInfo" document into the device. A malformed
    // document throws the parser's exception and leaves the device as it was.
    void parseDeviceInfo(std::istream& in);

    // The text of the first child of the node at the path (the document
    // element named first, a leading "/" changes nothing); empty when there
    // is no such node or it has no child.
    static std::string getXMLStringValue(const Poco::XML::Document& document, const std::string& path);
    // Writes the import meta document (".vlli") for the file name.
    static void writeImportMetaFile(std::ostream& out, const std::string& name);
    // Throws DeviceException "Invalid file name" when the name is empty or
    // holds a control character (spaces are kept).
    static void checkFileName(const std::string& name);

    // The companion app's identity for the process; an empty argument
    // leaves the value as it was. Devices built earlier keep their folder.
    static void setAppIdAndroid(const std::string& id);
    static std::string getAppIdAndroid();
    static void setAppDisplayName(const std::string& name);
    static std::string getAppDisplayName();

protected:
    void setDisplayName(const std::string& name) { _displayName = name; }
    void setStorageDescription(const std::string& text) { _storageDescription = text; }
    void setCapacity(Poco::UInt64 capacity) { _capacity = capacity; }
    void setNativeVideo(bool nativeVideo) { _nativeVideo = nativeVideo; }
    void setImportPath(const std::string& path) { _importPath = path; }

private:
    std::string _displayName;
    std::string _storageDescription;
    Poco::UInt64 _capacity = 0;
    bool _nativeVideo = false;
    std::string _importPath;
    std::string _transferFolder;
};

} // namespace VellTransfer
