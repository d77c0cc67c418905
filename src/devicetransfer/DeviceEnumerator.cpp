/*
 * Pairs a stop flag with a wake event; the flag is set first, so a woken waiter already sees it.
 */
#include "devicetransfer/DeviceEnumerator.h"

namespace VellTransfer {

DeviceEnumerator::DeviceEnumerator() = default;

DeviceEnumerator::~DeviceEnumerator() {
    _stop.store(true);
    _wake.set();
}

void DeviceEnumerator::stop() {
    _stop.store(true);
    _wake.set();
}

bool DeviceEnumerator::waitForWake(long milliseconds) { return _wake.tryWait(milliseconds); }

} // namespace VellTransfer
