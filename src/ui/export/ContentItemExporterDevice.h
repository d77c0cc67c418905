// Export of an item's package file to a phone or tablet running the
// companion app: the user confirms a device in the "Copy to Device" dialog;
// a DVD-structured movie needs a device with native video; the device needs
// room for the whole file; the file goes in blocks of 2 MiB through a device
// transfer, committed when complete and reverted otherwise. The machine is
// kept from idle sleep while blocks are sent (the export's own request to
// the power helper, which leaves playback's request alone).
#pragma once

#include "ui/export/ContentItemExporter.h"

#include <Poco/SharedPtr.h>

namespace VellTransfer {
class Device;
class DeviceFileTransfer;
}

class ContentItemExporterDevice : public ContentItemExporter {
public:
    // Sets the companion app's identity in the device library.
    ContentItemExporterDevice(YEX::ContentItem* item, wxWindow* parent);
    ~ContentItemExporterDevice() override;

    // A device set beforehand is used without the dialog.
    void SetDevice(const Poco::SharedPtr<VellTransfer::Device>& device) { m_device = device; }
    Poco::SharedPtr<VellTransfer::Device> GetDevice() const { return m_device; }

protected:
    bool DoShowTargetDialog() override;
    void DoExport() override;

private:
    void copy();
    // Ends an uncommitted transfer, which removes its partial file from the
    // device; the text for the user when that failed, else empty.
    wxString revert(VellTransfer::DeviceFileTransfer& transfer, const std::string& fileName);

    Poco::SharedPtr<VellTransfer::Device> m_device;
};
