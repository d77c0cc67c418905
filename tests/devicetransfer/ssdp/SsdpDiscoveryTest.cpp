// The SSDP search in a network namespace of the test's own (a veth pair,
// 10.99.0.1 on one end, multicast routed to it): a python3 responder
// receives the search and answers with a LOCATION on the fake companion
// app; nothing leaves the namespace.
#include "support/BackgroundProcess.h"
#include "support/TestSupport.h"

#include "fakes/FakeCompanionApp.h"

#include "devicetransfer/Device.h"
#include "devicetransfer/DeviceEnum.h"
#include "devicetransfer/DeviceEnumeratorUPnP.h"
#include "devicetransfer/DeviceVMTP.h"

#include <Poco/Delegate.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace QeraTest;
using VellTransfer::Device;
using VellTransfer::DeviceEnum;

namespace {

// The responder answers from this address, and the apps meant to be found listen on it.
const char* const HERE = "10.99.0.1";
const char* const OTHER = "10.99.0.2";

// Devices and statuses of an enumeration as they are announced.
class Announcements {
public:
    // The announcements may come from another thread than the test's, so each is stored under the
    // lock before the waiting side is woken.
    void found(const void*, Poco::SharedPtr<Device>& device) {
        std::lock_guard<std::mutex> lock(mutex);
        devices.push_back(device);
        changed.notify_all();
    }
    void status(DeviceEnum::DeviceEnumStatus& status) {
        std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
        changed.notify_all();
    }
    // This wait has no time limit: a device that is never announced leaves the test hanging.
    void waitForDevice() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !devices.empty(); });
    }
    void waitForStopped() {
        std::unique_lock<std::mutex> lock(mutex);
        // The last status has to be the stopped one; an empty list is tested first because back
        // needs an element.
        changed.wait(lock, [this] { return !statuses.empty() && statuses.back() == DeviceEnum::DEVICE_ENUM_STOPPED; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Poco::SharedPtr<Device>> devices;
    std::vector<int> statuses;
};

class SsdpDiscoveryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Each case is a process of its own in a namespace of its own.
        CommandResult net = runShell(
            "ip link add v0 type veth peer name v1 && ip addr add 10.99.0.1/24 dev v0 && "
            "ip addr add 10.99.0.2/32 dev lo && ip link set v0 up && ip link set v1 up && ip link set lo up && "
            "ip link set v0 multicast on && ip route add 224.0.0.0/4 dev v0");
        ASSERT_EQ(net.exitCode, 0) << net.output;
    }

    void startResponder(const std::vector<std::string>& answers) {
        // After the interpreter and the script come the address to answer from, the folder where
        // the received searches are recorded, and then the answers in order.
        std::vector<std::string> args{SYSTEM_PYTHON, QERA_TEST_FAKES "/ssdp-responder", HERE, dir.path()};
        args.insert(args.end(), answers.begin(), answers.end());
        responder.start(args, dir.file("responder.log"));
    }

    // An empty location leaves the LOCATION line out altogether, and the blank line at the end
    // closes the header.
    static std::string answer(const std::string& location) {
        std::string text = "HTTP/1.1 200 OK\nCACHE-CONTROL: max-age=1800\nEXT:\n";
        if (!location.empty())
            text += "LOCATION: " + location + "\n";
        return text + "SERVER: test/1.0 UPnP/1.0\nST: upnp:vell:transferdevice:1\n\n";
    }

    void startDiscovery() {
        // The delegates are attached before start, or the first status and an early device could
        // be missed.
        discovery.deviceFound += Poco::delegate(&announcements, &Announcements::found);
        discovery.statusChanged += Poco::delegate(&announcements, &Announcements::status);
        discovery.registerEnumerator(new VellTransfer::DeviceEnumeratorUPnP);
        discovery.start();
    }

    ~SsdpDiscoveryTest() override {
        // Poco matches a delegate by its object and method, so a newly built one removes the one
        // attached at the start.
        discovery.deviceFound -= Poco::delegate(&announcements, &Announcements::found);
        discovery.statusChanged -= Poco::delegate(&announcements, &Announcements::status);
    }

    TempDir dir;
    BackgroundProcess responder;
    Announcements announcements;
    DeviceEnum discovery;
};

} // namespace

TEST_F(SsdpDiscoveryTest, AnsweringDeviceIsFoundAndTheSearchIsExact) {
    FakeCompanionApp app(dir.file("app"), HERE);
    startResponder({answer("http://10.99.0.1:" + std::to_string(app.port()) + "/$deviceprofile.xml")});
    startDiscovery();
    announcements.waitForDevice();
    discovery.stop();
    // Once the stopped status is in, the lists below are read without the lock.
    announcements.waitForStopped();

    ASSERT_EQ(announcements.devices.size(), 1u);
    auto* device = dynamic_cast<VellTransfer::DeviceVMTP*>(announcements.devices[0].get());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->host(), HERE);
    EXPECT_EQ(device->port(), app.port());
    EXPECT_EQ(device->displayName(), "Test Tablet");
    // The list is compared whole, so a status that is repeated, skipped or out of order fails; 3
    // is the stopped one.
    EXPECT_EQ(announcements.statuses, (std::vector<int>{1, 2, 3}));

    const std::string search = readFile(dir.file("search-1"));
    // Line by line, with the line ends, that is 21 + 28 + 22 + 32 + 6 bytes and 2 for the blank
    // line.
    EXPECT_EQ(search.size(), 111u);
    EXPECT_EQ(search, "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMan: \"ssdp:discover\"\r\n"
                      "ST: upnp:vell:transferdevice:1\r\nMX:3\r\n\r\n");
}

TEST_F(SsdpDiscoveryTest, OnlyTheFirstAnswerOfAPassCounts) {
    FakeCompanionApp first(dir.file("first"), HERE);
    FakeCompanionApp second(dir.file("second"), HERE);
    FakeCompanionApp::Identity identity;
    // Only the second app is renamed, so the display name below tells which of the two was
    // reported.
    identity.friendlyName = "Second";
    second.setIdentity(identity);
    startResponder({answer("http://10.99.0.1:" + std::to_string(first.port()) + "/"),
                    answer("http://10.99.0.1:" + std::to_string(second.port()) + "/")});
    startDiscovery();
    announcements.waitForDevice();
    discovery.stop();
    announcements.waitForStopped();
    ASSERT_EQ(announcements.devices.size(), 1u);
    EXPECT_EQ(announcements.devices[0]->displayName(), "Test Tablet");
    // The second app was not even asked, which rules out that it was contacted and then discarded.
    EXPECT_TRUE(second.requests().empty());
}

// An answer without LOCATION, or whose LOCATION names another host than the
// one that answered (where a companion app does listen), gives no device;
// the search goes on with a second pass.
TEST_F(SsdpDiscoveryTest, AnswersWithoutAUsableLocationAreIgnored) {
    // An app really listens at the other address, so an enumerator that followed the foreign
    // LOCATION would succeed and leave a request here.
    FakeCompanionApp elsewhere(dir.file("elsewhere"), OTHER);
    const std::string cases[] = {answer(""), answer("http://10.99.0.2:" + std::to_string(elsewhere.port()) + "/")};
    for (const std::string& text : cases) {
        // The records are kept apart for each case, or a search-2 left by the first would end the
        // second one's wait at once.
        TempDir records;
        std::vector<std::string> args{SYSTEM_PYTHON, QERA_TEST_FAKES "/ssdp-responder", HERE, records.path(), text};
        BackgroundProcess peer;
        peer.start(args, records.file("responder.log"));
        DeviceEnum search;
        Announcements seen;
        search.deviceFound += Poco::delegate(&seen, &Announcements::found);
        search.registerEnumerator(new VellTransfer::DeviceEnumeratorUPnP);
        search.start();
        // The second search shows that the first pass ended without a device.
        ASSERT_TRUE(waitUntil([&] { return Poco::File(records.file("search-2")).exists(); })) << text;
        search.stopImpl();
        // seen is declared after search and so is destroyed before it; detaching here leaves
        // search no delegate to an object that is gone.
        search.deviceFound -= Poco::delegate(&seen, &Announcements::found);
        EXPECT_TRUE(seen.devices.empty()) << text;
        EXPECT_TRUE(elsewhere.requests().empty()) << text;
    }
}
