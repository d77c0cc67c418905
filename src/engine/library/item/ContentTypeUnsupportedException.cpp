/*
 * Defines the exception's members, with "Unsupported Content" as the text name() returns.
 */
#include "library/item/ContentTypeUnsupportedException.h"

#include <typeinfo>

namespace YEX {

POCO_IMPLEMENT_EXCEPTION(ContentTypeUnsupportedException, Poco::Exception, "Unsupported Content")

} // namespace YEX
