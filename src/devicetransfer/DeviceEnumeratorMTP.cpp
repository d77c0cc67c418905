/*
 * Polls libmtp until a poll finds at least one device that can be opened as a DeviceMTP, then
 * ends. Every raw device of that poll is still tried, and each one that opens goes to the target.
 */
#include "devicetransfer/DeviceEnumeratorMTP.h"

#include "devicetransfer/DeviceException.h"
#include "devicetransfer/DeviceMTP.h"

#include <Poco/Logger.h>

namespace VellTransfer {

// Without the library nothing is initialised, and run() returns at once.
DeviceEnumeratorMTP::DeviceEnumeratorMTP(const MTPLibrary& library) : _library(library) {
    if (_library.available())
        _library.init();
}

DeviceEnumeratorMTP::~DeviceEnumeratorMTP() { stop(); }

void DeviceEnumeratorMTP::run() {
    if (!_library.available())
        return;
    try {
        while (!stopRequested()) {
            bool found = false;
            LIBMTP_raw_device_t* raw = nullptr;
            int count = 0;
            if (_library.detectRawDevices(&raw, &count) == LIBMTP_ERROR_NONE) {
                for (int i = 0; i < count; ++i) {
                    Poco::SharedPtr<Device> device;
                    try {
                        device = new DeviceMTP(raw[i], _library);
                    } catch (const DeviceException& e) {
                        Poco::Logger::get("VellTransfer").information("MTP device skipped: " + e.displayText());
                        // A device that cannot be opened leaves found unset, so it does not end
                        // the search by itself.
                        continue;
                    }
                    if (DeviceEnumeratorTarget* to = target())
                        to->reportNewDevice(device);
                    // Set whatever reportNewDevice() answered: opening the device is what counts.
                    found = true;
                }
                if (raw != nullptr)
                    _library.freeMemory(raw);
            }
            // The pause comes before the check of found, so the thread lingers up to 2.5 seconds
            // after a find unless stop() wakes it.
            waitForWake(PASS_INTERVAL_MS);
            if (found)
                return;
        }
    } catch (const Poco::Exception& e) {
        Poco::Logger::get("VellTransfer").warning("MTP search ended: " + e.displayText());
    }
}

} // namespace VellTransfer
