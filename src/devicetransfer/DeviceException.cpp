/*
 * Expands Poco's macro into DeviceException's members; its className() needs typeinfo.
 */
#include "devicetransfer/DeviceException.h"

#include <typeinfo>

namespace VellTransfer {

POCO_IMPLEMENT_EXCEPTION(DeviceException, Poco::Exception, "Device Error")

} // namespace VellTransfer
