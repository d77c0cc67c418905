// The "Copy to Device" dialog over a real discovery: an iOS device reached
// through the fake usbmuxd and the fake companion app (the SSDP search sees
// only this namespace's loopback, the MTP search an empty fake libmtp). A
// found device is shown with its name and address and taken only on Copy.
#include "support/TestSupport.h"
#include "support/desktop/WindowTestHelpers.h"

#include "fakes/FakeCompanionApp.h"
#include "fakes/FakeMTPLibrary.h"
#include "fakes/FakeUsbmuxd.h"

#include "ui/export/VTDeviceSelectDialog.h"

#include "devicetransfer/Device.h"
#include "devicetransfer/DeviceEnumeratorItunes.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <functional>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

std::vector<std::string> labelsOf(wxWindow* window) {
    std::vector<std::string> labels;
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            labels.push_back(text->GetLabel().utf8_string());
        for (const std::string& label : labelsOf(child))
            labels.push_back(label);
    }
    return labels;
}

bool hasLabel(const std::vector<std::string>& labels, const std::string& text) {
    for (const auto& label : labels)
        if (label == text)
            return true;
    return false;
}

void click(wxWindow* dialog, int id) {
    auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(id));
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

struct DeviceSelectDialogTest : ::testing::Test {
    TempDir dir;
    FakeCompanionApp app{dir.file("app")};
    FakeUsbmuxd usbmuxd{dir.path()};
    FakeMTPLibrary mtp;
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "Library");

    void SetUp() override {
        VellTransfer::DeviceEnumeratorItunes::setSocketPath(usbmuxd.socketPath());
        ASSERT_TRUE(showAndWait(parent));
    }
    void TearDown() override {
        parent->Destroy();
        VellTransfer::DeviceEnumeratorItunes::setSocketPath("/var/run/usbmuxd");
    }
    void attachPhone() {
        FakeUsbmuxd::Device phone;
        phone.id = 7;
        phone.ports[8080] = app.port();
        usbmuxd.addDevice(phone);
    }

    // Runs the step in the modal loop after each status change of the
    // discovery, once the dialog's own handler has seen it.
    void onEachStatus(VTDeviceSelectDialog& dialog, std::function<void()> step) {
        dialog.Bind(wxEVT_DEVICE_ENUM_STATUS_CHANGED, [&dialog, step](wxCommandEvent& event) {
            event.Skip();
            dialog.CallAfter(step);
        });
    }
};

} // namespace

TEST_F(DeviceSelectDialogTest, FoundDeviceIsShownAndTakenOnlyOnCopy) {
    attachPhone();
    VTDeviceSelectDialog dialog(parent);
    std::vector<std::string> shown;
    bool offered = false;
    onEachStatus(dialog, [&] {
        if (offered || !dialog.FindWindow(wxID_OK)->IsEnabled())
            return;
        offered = true;
        shown = labelsOf(&dialog);
        EXPECT_TRUE(dialog.IsModal()); // still waiting for the user
        click(&dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_TRUE(offered);
    EXPECT_TRUE(hasLabel(shown, "Device Test Tablet found"));
    EXPECT_TRUE(hasLabel(shown, "Reached at USB (usbmuxd device 7)"));
    EXPECT_TRUE(hasLabel(shown, "To copy content:"));
    ASSERT_TRUE(dialog.GetSelectedDevice());
    EXPECT_EQ(dialog.GetSelectedDevice()->displayName(), "Test Tablet");
}

TEST_F(DeviceSelectDialogTest, RefusingTheFoundDeviceTakesNothing) {
    attachPhone();
    VTDeviceSelectDialog dialog(parent);
    onEachStatus(dialog, [&] {
        if (dialog.IsModal() && dialog.FindWindow(wxID_OK)->IsEnabled())
            click(&dialog, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(dialog.GetSelectedDevice());
}

// No device answers: Cancel, or closing the window, says "Canceling..." and
// the dialog ends once the stop has come through.
TEST_F(DeviceSelectDialogTest, CancelOrCloseWhileSearchingEndsAfterTheStop) {
    for (bool close : {false, true}) {
        VTDeviceSelectDialog dialog(parent);
        std::vector<std::string> shown;
        dialog.CallAfter([&] {
            // The search runs: the usbmuxd enumerator waits after its Listen.
            usbmuxd.waitForListens(close ? 2 : 1);
            if (close)
                dialog.Close();
            else
                click(&dialog, wxID_CANCEL);
            shown = labelsOf(&dialog);
            EXPECT_TRUE(dialog.IsShown());
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(hasLabel(shown, "Canceling...")) << close;
        EXPECT_FALSE(dialog.GetSelectedDevice());
    }
}
