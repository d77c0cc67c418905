// A refusal by the web service: its message is the service's own text.
#pragma once

#include <Poco/Exception.h>

namespace YEX {

POCO_DECLARE_EXCEPTION(, SOAPException, Poco::Exception)

} // namespace YEX
