// The error of the transfer devices: name "Device Error", raised with code 0
// and the messages of each device's operations.
#pragma once

#include <Poco/Exception.h>

namespace VellTransfer {

POCO_DECLARE_EXCEPTION(, DeviceException, Poco::Exception)

} // namespace VellTransfer
