// Android devices attached over USB: every 2,5 s libmtp's raw devices are
// detected and each is tried as a DeviceMTP; one without the companion app
// is skipped and tried again at the next poll.
#pragma once

#include "devicetransfer/DeviceEnumerator.h"
#include "devicetransfer/MTPLibrary.h"

namespace VellTransfer {

class DeviceEnumeratorMTP : public DeviceEnumerator {
public:
    // Initialises libmtp (again at every construction).
    explicit DeviceEnumeratorMTP(const MTPLibrary& library = MTPLibrary::current());
    ~DeviceEnumeratorMTP() override;

    void run() override;

private:
    const MTPLibrary& _library;
};

} // namespace VellTransfer
