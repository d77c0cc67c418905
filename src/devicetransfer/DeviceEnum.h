// Finds a device to copy to: runs every registered enumerator at once, each
// on a thread of the enumeration's own pool, has each reported device read
// its information and announces it through deviceFound (raised on the
// enumerator's thread: delegates must not touch windows). stop() is
// asynchronous (Poco's default pool); the destructor waits for the stops it
// started, stops a running enumeration itself and joins the pool.
#pragma once

#include "devicetransfer/DeviceEnumerator.h"

#include <Poco/ActiveMethod.h>
#include <Poco/ActiveResult.h>
#include <Poco/BasicEvent.h>
#include <Poco/SharedPtr.h>
#include <Poco/ThreadPool.h>

#include <mutex>
#include <vector>

namespace VellTransfer {

class Device;

class DeviceEnum : public DeviceEnumeratorTarget {
public:
    enum DeviceEnumStatus { DEVICE_ENUM_NOT_STARTED = 0, DEVICE_ENUM_RUNNING = 1, DEVICE_ENUM_STOPPING = 2,
                            DEVICE_ENUM_STOPPED = 3 };

    DeviceEnum();
    ~DeviceEnum() override;
    DeviceEnum(const DeviceEnum&) = delete;
    DeviceEnum& operator=(const DeviceEnum&) = delete;

    // Takes ownership of the enumerator; enumerators run in registration order.
    void registerEnumerator(DeviceEnumerator* enumerator);
    // Running: each enumerator gets this enumeration as its target and is
    // started on the pool. Throws Poco's exception for an exhausted pool.
    void start();
    // Starts the stop on Poco's default pool and returns at once.
    void stop();
    // Stops the enumerators and waits until each has returned (running only).
    void stopImpl();

    DeviceEnumStatus status() const;
    bool reportNewDevice(Poco::SharedPtr<Device>& device) override;

    // Raised with the enumeration as sender.
    Poco::BasicEvent<Poco::SharedPtr<Device>> deviceFound;
    // Raised without sender, on the thread that changes the status.
    Poco::BasicEvent<DeviceEnumStatus> statusChanged;

private:
    void setStatus(DeviceEnumStatus status);
    void waitForPendingStops();

    Poco::ActiveMethod<void, void, DeviceEnum> _stopActive;
    mutable std::mutex _statusMutex;
    DeviceEnumStatus _status = DEVICE_ENUM_NOT_STARTED;
    // Held for a whole stop, so that two stops never interleave.
    std::mutex _stopMutex;
    std::mutex _pendingMutex;
    std::vector<Poco::ActiveResult<void>> _pendingStops;
    std::vector<Poco::SharedPtr<DeviceEnumerator>> _enumerators;
    Poco::ThreadPool _pool;
};

} // namespace VellTransfer
