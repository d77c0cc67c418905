/*
 * Defines the exception's members through Poco's macro, including the name it reports.
 */
#include "library/ContentSoftwareUpdateRequiredException.h"

#include <typeinfo>

namespace YEX {

POCO_IMPLEMENT_EXCEPTION(ContentSoftwareUpdateRequiredException, Poco::Exception,
                         "ContentSoftwareUpdateRequiredException")

} // namespace YEX
