// The item model's exception for content that cannot be handled, for
// example an item whose content type is still unknown when it is prepared.
#pragma once

#include <Poco/Exception.h>

namespace YEX {

POCO_DECLARE_EXCEPTION(, ContentTypeUnsupportedException, Poco::Exception)

} // namespace YEX
