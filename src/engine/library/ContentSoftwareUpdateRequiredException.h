// Thrown with "Software update required" whenever a service client is asked
// for after the service demanded a newer version of the application.
#pragma once

#include <Poco/Exception.h>

namespace YEX {

POCO_DECLARE_EXCEPTION(, ContentSoftwareUpdateRequiredException, Poco::Exception)

} // namespace YEX
