// One running upload: the stream of Device::createFile with the file name.
// The writer writes exactly the declared size, calls commit() only when all
// bytes were written and nobody cancelled, and then finish(): a committed
// upload is followed by its import meta file (name + ".vlli"), an
// uncommitted one is removed from the device and the device is told.
//
// The ending is finish()'s and not the destructor's, so that its failures
// reach the caller as exceptions; a transfer destroyed without finish()
// releases its stream and only logs that it was abandoned.
#pragma once

#include <Poco/Types.h>

#include <ostream>
#include <memory>
#include <string>

namespace VellTransfer {

class Device;

class DeviceFileTransfer {
public:
    DeviceFileTransfer(Device& device, const std::string& fileName, std::unique_ptr<std::ostream> stream);
    virtual ~DeviceFileTransfer();
    DeviceFileTransfer(const DeviceFileTransfer&) = delete;
    DeviceFileTransfer& operator=(const DeviceFileTransfer&) = delete;

    // Flushes the stream (the device sends what it still buffers) and marks
    // the transfer committed. Throws DeviceException "Could not send the
    // file" when the stream has failed, and the transfer stays uncommitted.
    virtual void commit();
    // Removes the file from the device, then notifyIncompleteTransfer().
    virtual void revert();
    // Uploads the import meta file for the file name.
    virtual void writeImportFile();

    // Ends the transfer: the stream goes first (a device stream sends or
    // drops what it still holds); then revert() when not committed, or
    // writeImportFile() when committed and the meta file is wanted. Their
    // exceptions reach the caller; a second call does nothing.
    void finish();

    std::ostream& stream();
    bool committed() const { return _committed; }
    bool finished() const { return _finished; }
    const std::string& fileName() const { return _fileName; }
    Device& device() { return _device; }
    // Cleared on the transfer that itself carries an import meta file.
    void setWriteImportFile(bool write) { _writeImportFile = write; }

protected:
    void setCommitted() { _committed = true; }
    // Releases the stream (its destructor sends or drops what it holds).
    void closeStream() { _stream.reset(); }

private:
    bool _committed = false;
    bool _writeImportFile = true;
    Device& _device;
    std::string _fileName;
    std::unique_ptr<std::ostream> _stream;
    bool _finished = false;
};

} // namespace VellTransfer
