/*
 * Searches for a device while the dialog is modal and lets the user confirm the one found. The
 * discovery's delegates store the device under m_deviceMutex and queue events; the handlers bound
 * to these read the state back and change the controls. A found device stops the search, and OK is
 * enabled once the stopped status has arrived. A cancel during the search takes the same path: it
 * asks for the stop, and the status handler then ends the dialog.
 */
#include "ui/export/VTDeviceSelectDialog.h"

#include "devicetransfer/Device.h"
#include "devicetransfer/DeviceEnumeratorItunes.h"
#include "devicetransfer/DeviceEnumeratorMTP.h"
#include "devicetransfer/DeviceEnumeratorUPnP.h"

#include <Poco/Delegate.h>

#include <wx/intl.h>

// Neither event carries data: the handlers read m_enum and m_device when they run, so they act on
// the state of that moment.
wxDEFINE_EVENT(wxEVT_DEVICE_ENUM_STATUS_CHANGED, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_DEVICE_FOUND, wxCommandEvent);

VTDeviceSelectDialog::VTDeviceSelectDialog(wxWindow* parent) : DeviceSelectDialog(parent, wxID_ANY, _("Copy to Device")) {
    m_enum.registerEnumerator(new VellTransfer::DeviceEnumeratorItunes);
    m_enum.registerEnumerator(new VellTransfer::DeviceEnumeratorUPnP);
    m_enum.registerEnumerator(new VellTransfer::DeviceEnumeratorMTP);
    // The width is in dialog units, so the wrapped lines grow with the dialog's font.
    const int wrap = ConvertDialogToPixels(wxPoint(192, 0)).x;
    Bind(wxEVT_DEVICE_ENUM_STATUS_CHANGED, &VTDeviceSelectDialog::OnEnumStatusChanged, this);
    Bind(wxEVT_DEVICE_FOUND, &VTDeviceSelectDialog::OnDeviceFound, this);

    m_statusColumn->Insert(0, new wxStaticText(m_panel, wxID_ANY, _("To copy content:")), 0, wxALL, 5);
    wxFlexGridSizer* steps = new wxFlexGridSizer(2, 0, 0);
    steps->AddGrowableCol(1);
    const wxString app = wxString::FromUTF8(VellTransfer::Device::getAppDisplayName());
    const wxString texts[] = {
        "1.",
        wxString::Format(_("Make sure the \"%s\" App is installed on your smartphone, tablet, iPhone, iPad or iPod Touch"),
                         app),
        "2.",
        wxString::Format(_("On the device open \"%s\", select the transfer option and follow the instructions"), app)};
    // Even entries are the step numbers, odd ones (1 and 3) the instructions, and these alone are
    // long enough to need wrapping.
    for (int i = 0; i < 4; ++i) {
        wxStaticText* text = new wxStaticText(m_panel, wxID_ANY, texts[i]);
        if (i % 2 == 1)
            text->Wrap(wrap);
        steps->Add(text, 0, wxALL, 5);
    }
    m_statusColumn->Insert(1, steps, 0, wxEXPAND, 0);
    GetSizer()->SetMinSize(ConvertDialogToPixels(wxSize(240, 64)));
    Layout();
    Fit();
}

VTDeviceSelectDialog::~VTDeviceSelectDialog() {
    Unbind(wxEVT_DEVICE_ENUM_STATUS_CHANGED, &VTDeviceSelectDialog::OnEnumStatusChanged, this);
    Unbind(wxEVT_DEVICE_FOUND, &VTDeviceSelectDialog::OnDeviceFound, this);
}

int VTDeviceSelectDialog::ShowModal() {
    m_progress->Pulse();
    // Registered before start(), so that an early report is not missed.
    m_enum.deviceFound += Poco::delegate(this, &VTDeviceSelectDialog::DeviceFound);
    m_enum.statusChanged += Poco::delegate(this, &VTDeviceSelectDialog::EnumStatusChanged);
    m_enum.start();
    const int result = DeviceSelectDialog::ShowModal();
    // Removed before stop(), so that a device reported late does not replace the one the user
    // confirmed.
    m_enum.deviceFound -= Poco::delegate(this, &VTDeviceSelectDialog::DeviceFound);
    m_enum.stop();
    m_enum.statusChanged -= Poco::delegate(this, &VTDeviceSelectDialog::EnumStatusChanged);
    // Any result but OK drops the device, even one that was found and shown.
    if (result != wxID_OK) {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_device = nullptr;
    }
    return result;
}

// The returned pointer shares ownership, so the device outlives the dialog that found it.
Poco::SharedPtr<VellTransfer::Device> VTDeviceSelectDialog::GetSelectedDevice() const {
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_device;
}

// Runs on a discovery thread and so touches no controls. The device is stored before stop(),
// because OnEnumStatusChanged takes a stopped search without a device for a cancel.
void VTDeviceSelectDialog::DeviceFound(const void*, Poco::SharedPtr<VellTransfer::Device>& device) {
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_device = device;
    }
    // wxQueueEvent may be called from another thread and takes ownership of the event.
    wxQueueEvent(this, new wxCommandEvent(wxEVT_DEVICE_FOUND, 0));
    m_enum.stop();
}

void VTDeviceSelectDialog::EnumStatusChanged(VellTransfer::DeviceEnum::DeviceEnumStatus&) {
    wxQueueEvent(this, new wxCommandEvent(wxEVT_DEVICE_ENUM_STATUS_CHANGED, 0));
}

void VTDeviceSelectDialog::OnDeviceFound(wxCommandEvent&) {
    Poco::SharedPtr<VellTransfer::Device> device = GetSelectedDevice();
    // An event still queued when the user cancels must not overwrite the "Canceling..." text.
    if (!device || m_cancelling)
        return;
    m_statusText->SetLabel(wxString::Format(_("Device %s found"), wxString::FromUTF8(device->name())));
    const std::string address = device->address();
    m_addressText->SetLabel(address.empty() ? wxString()
                                            : wxString::Format(_("Reached at %s"), wxString::FromUTF8(address)));
    m_progress->Hide();
    m_panel->Layout();
}

void VTDeviceSelectDialog::OnEnumStatusChanged(wxCommandEvent&) {
    // Status changes other than the stop need no action, and EndModal may be called only while the
    // dialog is modal.
    if (m_enum.status() != VellTransfer::DeviceEnum::DEVICE_ENUM_STOPPED || !IsModal())
        return;
    // The search ended without a device, or the user cancelled; a device found during the cancel
    // is not offered.
    if (m_cancelling || !GetSelectedDevice()) {
        EndModal(wxID_CANCEL);
        return;
    }
    // The search is over: the user decides whether this device gets the copy.
    m_okButton->Enable();
    m_okButton->SetDefault();
    m_okButton->SetFocus();
}

void VTDeviceSelectDialog::cancel() {
    if (m_enum.status() == VellTransfer::DeviceEnum::DEVICE_ENUM_STOPPED && IsModal()) {
        // A device waits for confirmation: refusing it ends the dialog.
        EndModal(wxID_CANCEL);
        return;
    }
    // Set before stop(), so that the handlers already see the cancel when the stop is reported.
    // The dialog stays open until then.
    m_cancelling = true;
    m_statusText->SetLabel(_("Canceling..."));
    m_addressText->SetLabel(wxString());
    m_cancelButton->Disable();
    m_okButton->Disable();
    m_enum.stop();
}

void VTDeviceSelectDialog::OnCancelBtnClick(wxCommandEvent&) { cancel(); }

void VTDeviceSelectDialog::OnOKBtnClick(wxCommandEvent&) {
    // Checks the same conditions that enable the button, so OK without a device or during a search
    // does nothing.
    if (GetSelectedDevice() && m_enum.status() == VellTransfer::DeviceEnum::DEVICE_ENUM_STOPPED && IsModal())
        EndModal(wxID_OK);
}

void VTDeviceSelectDialog::OnClose(wxCloseEvent& event) {
    // While the search runs the window stays and the close becomes a cancel. A close that cannot
    // be vetoed, or one after the search, goes on to the default handling.
    if (m_enum.status() == VellTransfer::DeviceEnum::DEVICE_ENUM_RUNNING && event.CanVeto()) {
        event.Veto();
        cancel();
        return;
    }
    event.Skip();
}
