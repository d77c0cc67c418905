/*
 * Brings an upload to its end. commit() only flushes and marks success; finish() then releases the
 * stream and either reverts the upload or sends the import meta file. That file travels as a
 * second DeviceFileTransfer on the same device, with its own meta file switched off.
 */
#include "devicetransfer/DeviceFileTransfer.h"

#include "devicetransfer/Device.h"
#include "devicetransfer/DeviceException.h"

#include <Poco/Logger.h>

#include <ostream>
#include <sstream>

namespace VellTransfer {

DeviceFileTransfer::DeviceFileTransfer(Device& device, const std::string& fileName, std::unique_ptr<std::ostream> stream)
    : _device(device), _fileName(fileName), _stream(std::move(stream)) {}

DeviceFileTransfer::~DeviceFileTransfer() {
    if (!_finished)
        Poco::Logger::get("VellTransfer")
            .warning("The upload of " + _fileName + " was abandoned without being finished; it is neither committed nor reverted");
}

// finish() releases the stream, so writing or committing after it throws here.
std::ostream& DeviceFileTransfer::stream() {
    if (!_stream)
        throw DeviceException("The transfer has ended");
    return *_stream;
}

void DeviceFileTransfer::commit() {
    std::ostream& out = stream();
    out.flush();
    if (!out.good())
        throw DeviceException("Could not send the file");
    _committed = true;
}

void DeviceFileTransfer::revert() {
    _device.removeFile(_fileName);
    _device.notifyIncompleteTransfer();
}

void DeviceFileTransfer::writeImportFile() {
    std::ostringstream document;
    Device::writeImportMetaFile(document, _fileName);
    const std::string bytes = document.str();
    std::unique_ptr<DeviceFileTransfer> meta = _device.startFileTransfer(_fileName + ".vlli", bytes.size());
    // Otherwise finishing the .vlli file would upload a .vlli file for it in turn, without end.
    meta->setWriteImportFile(false);
    try {
        meta->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        meta->commit();
    } catch (...) {
        // The partial meta file is removed; the first error is the one told.
        try {
            // The transfer is still uncommitted at this point, so finish() takes the revert
            // branch.
            meta->finish();
        } catch (...) {
        }
        throw;
    }
    meta->finish();
}

void DeviceFileTransfer::finish() {
    if (_finished)
        return;
    // Set before the work, so that a call after a failed ending does not repeat it.
    _finished = true;
    _stream.reset();
    if (!_committed)
        revert();
    else if (_writeImportFile)
        writeImportFile();
}

} // namespace VellTransfer
