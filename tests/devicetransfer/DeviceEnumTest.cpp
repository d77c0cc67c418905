// The enumeration's life: statuses and their events, stops queued from
// any thread (also one still on its way when the enumeration is
// destroyed), devices whose information cannot be read, and the pool's
// limit. The enumerators are scripted: each waits for its stop.
#include "devicetransfer/Device.h"
#include "devicetransfer/DeviceEnum.h"
#include "devicetransfer/DeviceException.h"

#include <Poco/Delegate.h>
#include <Poco/Event.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using VellTransfer::Device;
using VellTransfer::DeviceEnum;

namespace {

class ScriptedDevice : public Device {
public:
    explicit ScriptedDevice(bool readable) : _readable(readable) {}
    void initDeviceInformation() override {
        if (!_readable)
            throw VellTransfer::DeviceException("Could not get document");
        setDisplayName("Scripted");
    }
    void removeFile(const std::string&) override {}
    std::unique_ptr<std::istream> openFile(const std::string&) override { return nullptr; }
    std::unique_ptr<std::ostream> createFile(const std::string&, Poco::UInt64) override { return nullptr; }

private:
    bool _readable;
};

// Reports its devices, then waits until it is stopped.
class ScriptedEnumerator : public VellTransfer::DeviceEnumerator {
public:
    explicit ScriptedEnumerator(std::vector<bool> devices, std::atomic<int>* ended = nullptr)
        : _devices(std::move(devices)), _ended(ended) {}
    void run() override {
        for (bool readable : _devices) {
            Poco::SharedPtr<Device> device = new ScriptedDevice(readable);
            if (auto* to = target())
                results.push_back(to->reportNewDevice(device));
        }
        started.set();
        while (!stopRequested())
            waitForWake(60000);
        if (_ended)
            ++*_ended;
    }
    Poco::Event started;
    std::vector<bool> results;

private:
    std::vector<bool> _devices;
    std::atomic<int>* _ended;
};

class Recorder {
public:
    void found(const void* sender, Poco::SharedPtr<Device>& device) {
        std::lock_guard<std::mutex> lock(mutex);
        senders.push_back(sender);
        names.push_back(device->displayName());
    }
    void status(DeviceEnum::DeviceEnumStatus& status) {
        std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
        if (status == DeviceEnum::DEVICE_ENUM_STOPPED)
            stopped.set();
    }
    std::mutex mutex;
    std::vector<const void*> senders;
    std::vector<std::string> names;
    std::vector<int> statuses;
    Poco::Event stopped;
};

} // namespace

TEST(DeviceEnum, StopOnlyActsOnARunningEnumeration) {
    Recorder recorder;
    std::atomic<int> ended{0};
    auto* first = new ScriptedEnumerator({true, false}, &ended);
    auto* second = new ScriptedEnumerator({}, &ended);
    {
        DeviceEnum discovery;
        discovery.statusChanged += Poco::delegate(&recorder, &Recorder::status);
        discovery.deviceFound += Poco::delegate(&recorder, &Recorder::found);
        discovery.registerEnumerator(first);
        discovery.registerEnumerator(second);
        discovery.stopImpl(); // not started: nothing happens
        EXPECT_TRUE(recorder.statuses.empty());
        discovery.start();
        first->started.wait();
        discovery.stop();
        recorder.stopped.wait();
        EXPECT_EQ(ended.load(), 2); // every enumerator returned before the stopped status
        discovery.stop();           // stopped: nothing happens
        discovery.stopImpl();
        EXPECT_EQ(first->results, (std::vector<bool>{true, false}));
        EXPECT_EQ(recorder.names, (std::vector<std::string>{"Scripted"}));
        EXPECT_EQ(recorder.senders, (std::vector<const void*>{&discovery}));
        discovery.statusChanged -= Poco::delegate(&recorder, &Recorder::status);
        discovery.deviceFound -= Poco::delegate(&recorder, &Recorder::found);
    }
    EXPECT_EQ(recorder.statuses, (std::vector<int>{1, 2, 3}));
}

// A stop queued just before the enumeration goes (as a dialog closing
// right after its device was found) ends before the destructor returns.
TEST(DeviceEnum, DestroyingWaitsForQueuedStopsAndRunningEnumerators) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> ended{0};
        Recorder recorder;
        {
            DeviceEnum discovery;
            discovery.statusChanged += Poco::delegate(&recorder, &Recorder::status);
            discovery.registerEnumerator(new ScriptedEnumerator({}, &ended));
            discovery.registerEnumerator(new ScriptedEnumerator({}, &ended));
            discovery.start();
            if (round % 2 == 0)
                discovery.stop();
        }
        EXPECT_EQ(ended.load(), 2);
        EXPECT_EQ(recorder.statuses, (std::vector<int>{1, 2, 3}));
    }
}

TEST(DeviceEnum, MoreEnumeratorsThanThreadsFailToStart) {
    DeviceEnum discovery;
    for (int i = 0; i < 9; ++i)
        discovery.registerEnumerator(new ScriptedEnumerator({}));
    EXPECT_THROW(discovery.start(), Poco::NoThreadAvailableException);
}
