/*
 * Defines the exception that SOAPRequest::execute throws with a service fault's text.
 */
#include "net/SOAPException.h"

#include <typeinfo>

namespace YEX {

POCO_IMPLEMENT_EXCEPTION(SOAPException, Poco::Exception, "SOAP Error")

} // namespace YEX
