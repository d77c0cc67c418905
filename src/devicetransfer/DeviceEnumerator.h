// One way of finding devices (usbmuxd, SSDP, MTP), run on a thread of the
// discovery's pool. It reports each device it finds to its target; between
// passes it waits on its wake event, which stop() sets after the stop flag.
#pragma once

#include <Poco/Event.h>
#include <Poco/Runnable.h>
#include <Poco/SharedPtr.h>

#include <atomic>

namespace VellTransfer {

class Device;

class DeviceEnumeratorTarget {
public:
    virtual ~DeviceEnumeratorTarget() = default;
    // Reads the device's information and announces it; false when the
    // information could not be read (the device is dropped then).
    virtual bool reportNewDevice(Poco::SharedPtr<Device>& device) = 0;
};

class DeviceEnumerator : public Poco::Runnable {
public:
    DeviceEnumerator();
    ~DeviceEnumerator() override;

    virtual void start() {}
    // Sets the stop flag, then the wake event. Called from another thread.
    virtual void stop();

    void setTarget(DeviceEnumeratorTarget* target) { _target.store(target); }
    DeviceEnumeratorTarget* target() const { return _target.load(); }
    bool stopRequested() const { return _stop.load(); }
    const std::atomic<bool>& stopFlag() const { return _stop; }

protected:
    // Waits for the wake event up to the time; true when it was set.
    bool waitForWake(long milliseconds);

    // The pause between two passes that found nothing.
    static constexpr long PASS_INTERVAL_MS = 2500;

private:
    std::atomic<DeviceEnumeratorTarget*> _target{nullptr};
    std::atomic<bool> _stop{false};
    Poco::Event _wake{Poco::Event::EVENT_AUTORESET};
};

} // namespace VellTransfer
