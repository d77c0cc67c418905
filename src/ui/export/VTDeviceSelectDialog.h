// The modal "Copy to Device" dialog: while shown it runs a discovery over
// usbmuxd, SSDP and MTP and tells how to get the companion app ready. A
// found device is shown with its name and how it is reached, and only the
// user's Copy takes it (wxID_OK): a peer that merely answers first gets
// nothing. Cancel, or closing the window, stops the search (wxID_CANCEL once
// the stop has come through).
#pragma once

#include "ui/layouts/DeviceSelectDialog.h"

#include "devicetransfer/DeviceEnum.h"

#include <Poco/SharedPtr.h>

#include <mutex>

namespace VellTransfer {
class Device;
}

wxDECLARE_EVENT(wxEVT_DEVICE_ENUM_STATUS_CHANGED, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_DEVICE_FOUND, wxCommandEvent);

class VTDeviceSelectDialog : public DeviceSelectDialog {
public:
    explicit VTDeviceSelectDialog(wxWindow* parent);
    ~VTDeviceSelectDialog() override;

    // Runs the discovery while the dialog is shown.
    int ShowModal() override;
    // The device the user confirmed, empty when none.
    Poco::SharedPtr<VellTransfer::Device> GetSelectedDevice() const;

    // The delegates of the discovery's events (discovery threads).
    void DeviceFound(const void* sender, Poco::SharedPtr<VellTransfer::Device>& device);
    void EnumStatusChanged(VellTransfer::DeviceEnum::DeviceEnumStatus& status);

protected:
    void OnClose(wxCloseEvent& event) override;
    void OnCancelBtnClick(wxCommandEvent& event) override;
    void OnOKBtnClick(wxCommandEvent& event) override;

private:
    void OnDeviceFound(wxCommandEvent& event);
    void OnEnumStatusChanged(wxCommandEvent& event);
    void cancel();

    // Declared before the discovery, so that a report still on its way while
    // the discovery is destroyed (and waits for its threads) finds them.
    mutable std::mutex m_deviceMutex;
    Poco::SharedPtr<VellTransfer::Device> m_device;
    bool m_cancelling = false;
    VellTransfer::DeviceEnum m_enum;
};
