// The usbmuxd client against the fake usbmuxd, which libusbmuxd's own tool
// (inetcat) proves first: property lists (read back by plistutil), the
// enumerator's passes, its stop while it waits for a packet, malformed
// packets, and the companion app's protocol spliced through usbmuxd.
#include "support/TestSupport.h"

#include "fakes/FakeCompanionApp.h"
#include "fakes/FakeUsbmuxd.h"

#include "devicetransfer/ApplePropertyList.h"
#include "devicetransfer/DeviceEnumeratorItunes.h"
#include "devicetransfer/DeviceException.h"
#include "devicetransfer/DeviceFileTransfer.h"
#include "devicetransfer/DeviceItunes.h"

#include <Poco/File.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

using namespace QeraTest;
using VellTransfer::ApplePropertyList;
using VellTransfer::Device;
using VellTransfer::DeviceEnumeratorItunes;
using VellTransfer::DeviceItunes;

namespace {

// Reads each reported device's information, as the discovery does.
class RecordingTarget : public VellTransfer::DeviceEnumeratorTarget {
public:
    bool reportNewDevice(Poco::SharedPtr<Device>& device) override {
        try {
            device->initDeviceInformation();
        } catch (const Poco::Exception&) {
            ++dropped;
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        devices.push_back(device);
        return true;
    }
    std::mutex mutex;
    std::vector<Poco::SharedPtr<Device>> devices;
    int dropped = 0;
};

class UsbmuxdTest : public ::testing::Test {
protected:
    UsbmuxdTest() : app(dir.file("app")), usbmuxd(dir.path()) {
        FakeUsbmuxd::Device phone;
        phone.id = 7;
        phone.ports[8080] = app.port();
        usbmuxd.addDevice(phone);
        DeviceEnumeratorItunes::setSocketPath(usbmuxd.socketPath());
    }
    ~UsbmuxdTest() override { DeviceEnumeratorItunes::setSocketPath("/var/run/usbmuxd"); }

    // Runs the enumerator on a thread of its own until it ends by itself.
    void runToEnd(DeviceEnumeratorItunes& enumerator) {
        Poco::Thread thread;
        thread.start(enumerator);
        thread.join();
    }

    TempDir dir;
    FakeCompanionApp app;
    FakeUsbmuxd usbmuxd;
};

// plistutil's XML reading of a property list (converted to binary and back).
std::string throughPlistutil(const std::string& folder, const std::string& text) {
    writeFile(folder + "/in.plist", text);
    CommandResult toBinary = runShell("plistutil -i " + shellQuote(folder + "/in.plist") + " -o " +
                                      shellQuote(folder + "/out.bin") + " -f bin");
    EXPECT_EQ(toBinary.exitCode, 0) << toBinary.output;
    CommandResult back = runShell("plistutil -i " + shellQuote(folder + "/out.bin") + " -o - -f xml");
    EXPECT_EQ(back.exitCode, 0) << back.output;
    // One "key=value" per entry, in order.
    std::string entries;
    const std::regex entry("<key>([^<]*)</key>\\s*<(\\w+)>([^<]*)</\\2>");
    for (std::sregex_iterator it(back.output.begin(), back.output.end(), entry), end; it != end; ++it)
        entries += (*it)[1].str() + "=" + (*it)[2].str() + ":" + (*it)[3].str() + "\n";
    return entries;
}

} // namespace

TEST_F(UsbmuxdTest, FakeServesTheClientLibrarysOwnTool) {
    ASSERT_TRUE(haveProgram("inetcat"));
    // The request's input stays open until inetcat has ended, which it
    // does when the device side closes after its answer.
    CommandResult result = runPython(dir.path(),
                                     "import os, subprocess, sys\n"
                                     "env = dict(os.environ, USBMUXD_SOCKET_ADDRESS='UNIX:' + sys.argv[1])\n"
                                     "p = subprocess.Popen(['inetcat', '-u', sys.argv[2], '8080'], env=env,\n"
                                     "                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)\n"
                                     "p.stdin.write(b'GET /$hello HTTP/1.0\\r\\n\\r\\n')\n"
                                     "p.stdin.flush()\n"
                                     "sys.stdout.write(p.stdout.read().decode())\n"
                                     "sys.exit(p.wait())\n",
                                     {usbmuxd.socketPath(), "00008030-0011223344556677"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("200 OK"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("hello"), std::string::npos) << result.output;
    bool listed = false, connected = false;
    for (const auto& packet : usbmuxd.packets()) {
        listed = listed || packet.messageType == "ListDevices";
        connected = connected || (packet.messageType == "Connect" && packet.text.find("<integer>36895</integer>") !=
                                                                         std::string::npos);
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(connected);
}

TEST_F(UsbmuxdTest, RequestsAreReadByPlistutilWithTheirKeysInOrder) {
    EXPECT_EQ(throughPlistutil(dir.path(), DeviceEnumeratorItunes::listenRequest()->getContents()),
              "BundleID=string:com.apple.SyncServices.AppleMobileDeviceHelper\n"
              "ClientVersionString=string:usbmuxd-??? built for ???\n"
              "MessageType=string:Listen\n");
    EXPECT_EQ(throughPlistutil(dir.path(), DeviceEnumeratorItunes::connectRequest(7, 8080)->getContents()),
              "BundleID=string:com.apple.SyncServices.AppleMobileDeviceHelper\n"
              "ClientVersionString=string:usbmuxd-??? built for ???\n"
              "DeviceID=integer:7\n"
              "MessageType=string:Connect\n"
              "PortNumber=integer:36895\n");
    const std::string empty = ApplePropertyList().getContents();
    EXPECT_NE(empty.find("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""), std::string::npos) << empty;
    EXPECT_EQ(throughPlistutil(dir.path(), empty), "");
}

TEST_F(UsbmuxdTest, PropertyListValues) {
    ApplePropertyList list("<plist version=\"1.0\"><dict><key>On</key><true/><key>N</key><integer>1,234</integer>"
                           "<key>T</key><string>text</string><key>D</key><dict><key>DeviceID</key><integer>9</integer>"
                           "</dict></dict></plist>");
    EXPECT_EQ(list.get("On", "default"), "");
    EXPECT_EQ(list.getInt("N", -1), 1234);
    EXPECT_EQ(list.getInt("T", -1), -1);
    EXPECT_EQ(list.get("Missing", "default"), "default");
    ASSERT_TRUE(list.getDict("D"));
    EXPECT_EQ(list.getDict("D")->getInt("DeviceID", 0), 9);
    EXPECT_FALSE(list.getDict("Missing"));
    list.set("T", std::string("changed"));
    list.set("New", 5);
    EXPECT_EQ(list.get("T"), "changed");
    EXPECT_EQ(list.getInt("New", 0), 5);
    EXPECT_THROW(ApplePropertyList("<plist><dict>"), Poco::Exception);
    EXPECT_FALSE(ApplePropertyList("<other/>").valid());
}

TEST_F(UsbmuxdTest, AttachedDeviceIsReportedWithItsInformationThroughTheSplice) {
    DeviceEnumeratorItunes enumerator;
    RecordingTarget target;
    enumerator.setTarget(&target);
    runToEnd(enumerator);
    ASSERT_EQ(target.devices.size(), 1u);
    auto* device = dynamic_cast<DeviceItunes*>(target.devices[0].get());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->deviceId(), 7);
    EXPECT_EQ(device->displayName(), "Test Tablet");
    EXPECT_EQ(device->capacity(), 64000000000u);
    EXPECT_EQ(app.requestLines().back(), "GET /$hello");
    // Every request its own usbmuxd connection and Connect to port 8080.
    int connects = 0;
    for (const auto& packet : usbmuxd.packets()) {
        EXPECT_EQ(packet.version, 1u);
        EXPECT_EQ(packet.type, 8u);
        EXPECT_EQ(packet.tag, 2u);
        if (packet.messageType == "Connect") {
            ++connects;
            EXPECT_NE(packet.text.find("<key>PortNumber</key>\n\t\t<integer>36895</integer>"), std::string::npos)
                << packet.text;
        }
    }
    EXPECT_EQ(connects, 4);
}

TEST_F(UsbmuxdTest, UploadThroughUsbmuxdArrivesWhole) {
    DeviceItunes device(7);
    device.initDeviceInformation();
    const std::string bytes = randomBytes(3 * 1048576 + 5, 11);
    std::unique_ptr<VellTransfer::DeviceFileTransfer> transfer = device.startFileTransfer("movie.m4v", bytes.size());
    transfer->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    transfer->commit();
    transfer->finish();
    EXPECT_EQ(readFile(app.filesFolder() + "/movie.m4v"), bytes);
    EXPECT_TRUE(Poco::File(app.filesFolder() + "/movie.m4v.vlli").exists());
}

TEST_F(UsbmuxdTest, DeviceWithoutTheCompanionPortGivesNoSession) {
    DeviceItunes device(8); // unknown to the fake: Connect is refused
    try {
        device.initDeviceInformation();
        ADD_FAILURE() << "no failure";
    } catch (const VellTransfer::DeviceException& e) {
        EXPECT_EQ(e.message(), "Could not open session");
    }
    DeviceEnumeratorItunes::setSocketPath(dir.file("nothing-here"));
    EXPECT_FALSE(DeviceEnumeratorItunes::createSocket());
    EXPECT_THROW(device.initDeviceInformation(), VellTransfer::DeviceException);
}

TEST_F(UsbmuxdTest, RefusedListenEndsTheEnumeratorAtOnce) {
    const struct {
        const char* what;
        FakeUsbmuxd::Switches switches;
    } cases[] = {{"Number 1", {1, false, true, 8, 0}}, {"no Number", {0, true, true, 8, 0}}};
    for (const auto& c : cases) {
        usbmuxd.setSwitches(c.switches);
        DeviceEnumeratorItunes enumerator;
        RecordingTarget target;
        enumerator.setTarget(&target);
        runToEnd(enumerator);
        EXPECT_TRUE(target.devices.empty()) << c.what;
    }
    DeviceEnumeratorItunes::setSocketPath(dir.file("nothing-here"));
    DeviceEnumeratorItunes enumerator;
    runToEnd(enumerator);
}

// A packet after the reply that is no property list, or whose length is
// below the header's own or beyond any property list, ends the pass
// without a device; the next pass starts with a new Listen.
TEST_F(UsbmuxdTest, MalformedPacketsEndThePassWithoutADevice) {
    const struct {
        const char* what;
        unsigned type;
        Poco::UInt32 length;
    } cases[] = {{"type 1", 1, 0}, {"length 8", 8, 8}, {"length 15", 8, 15}, {"length 4 GiB", 8, 0xFFFFFFF0u}};
    for (const auto& c : cases) {
        TempDir folder;
        FakeUsbmuxd fresh(folder.path());
        FakeUsbmuxd::Device phone;
        phone.id = 7;
        phone.ports[8080] = app.port();
        fresh.addDevice(phone);
        fresh.setSwitches({0, false, true, c.type, c.length});
        DeviceEnumeratorItunes::setSocketPath(fresh.socketPath());
        DeviceEnumeratorItunes enumerator;
        RecordingTarget target;
        enumerator.setTarget(&target);
        Poco::Thread thread;
        thread.start(enumerator);
        fresh.waitForListens(2);
        enumerator.stop();
        thread.join();
        EXPECT_TRUE(target.devices.empty()) << c.what;
    }
}

TEST_F(UsbmuxdTest, StopWakesTheEnumeratorWaitingAfterListen) {
    usbmuxd.setSwitches({0, false, false, 8, 0});
    DeviceEnumeratorItunes enumerator;
    RecordingTarget target;
    enumerator.setTarget(&target);
    Poco::Thread thread;
    thread.start(enumerator);
    usbmuxd.waitForListens(1);
    enumerator.stop();
    thread.join();
    EXPECT_TRUE(target.devices.empty());
    EXPECT_EQ(usbmuxd.connections(), 1);
}
