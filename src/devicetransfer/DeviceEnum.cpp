/*
 * Runs the registered enumerators on a thread pool and announces devices and status changes
 * through events. stop() only queues stopImpl() on another thread, so a delegate running on an
 * enumerator's thread can call it without waiting for itself. The destructor waits for every
 * queued stop.
 */
#include "devicetransfer/DeviceEnum.h"

#include "devicetransfer/Device.h"

#include <Poco/Logger.h>

namespace VellTransfer {

// The pool holds one to eight threads, so a ninth enumerator running at once makes start() throw.
DeviceEnum::DeviceEnum() : _stopActive(this, &DeviceEnum::stopImpl), _pool(1, 8, 2) {}

DeviceEnum::~DeviceEnum() {
    // A stop queued earlier may still be on its way: it must have ended
    // before the enumeration goes; so must one that a delegate queued while
    // the enumerators were being stopped.
    waitForPendingStops();
    try {
        stopImpl();
    } catch (const std::exception& e) {
        Poco::Logger::get("VellTransfer").error(std::string("Stopping the discovery failed: ") + e.what());
    }
    _pool.joinAll();
    waitForPendingStops();
}

void DeviceEnum::waitForPendingStops() {
    while (true) {
        std::vector<Poco::ActiveResult<void>> pending;
        {
            // The lock is dropped before waiting. Otherwise a delegate blocked in stop() would
            // hold up the very join that is being waited for.
            std::lock_guard<std::mutex> lock(_pendingMutex);
            pending.swap(_pendingStops);
        }
        if (pending.empty())
            return;
        for (auto& result : pending)
            result.wait();
    }
}

void DeviceEnum::registerEnumerator(DeviceEnumerator* enumerator) { _enumerators.emplace_back(enumerator); }

void DeviceEnum::start() {
    // Set first, because stopImpl() does nothing in any other status.
    setStatus(DEVICE_ENUM_RUNNING);
    for (auto& enumerator : _enumerators) {
        enumerator->setTarget(this);
        enumerator->start();
        _pool.start(*enumerator);
    }
}

void DeviceEnum::stop() {
    Poco::ActiveResult<void> result = _stopActive();
    std::lock_guard<std::mutex> lock(_pendingMutex);
    _pendingStops.push_back(result);
}

void DeviceEnum::stopImpl() {
    std::lock_guard<std::mutex> stopLock(_stopMutex);
    if (status() != DEVICE_ENUM_RUNNING)
        return;
    setStatus(DEVICE_ENUM_STOPPING);
    for (auto& enumerator : _enumerators)
        enumerator->stop();
    // Targets are cleared only after the join, when no enumerator thread can still use them.
    _pool.joinAll();
    for (auto& enumerator : _enumerators)
        enumerator->setTarget(nullptr);
    setStatus(DEVICE_ENUM_STOPPED);
}

DeviceEnum::DeviceEnumStatus DeviceEnum::status() const {
    std::lock_guard<std::mutex> lock(_statusMutex);
    return _status;
}

void DeviceEnum::setStatus(DeviceEnumStatus status) {
    {
        std::lock_guard<std::mutex> lock(_statusMutex);
        _status = status;
    }
    // Notified outside the lock, so a delegate may call status().
    statusChanged.notify(nullptr, status);
}

bool DeviceEnum::reportNewDevice(Poco::SharedPtr<Device>& device) {
    try {
        device->initDeviceInformation();
        // A Poco exception from a delegate also counts as a dropped device.
        deviceFound.notify(this, device);
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("VellTransfer").information("A device was dropped: " + e.displayText());
        return false;
    }
    return true;
}

} // namespace VellTransfer
