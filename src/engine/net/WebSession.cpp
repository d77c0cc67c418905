#include "net/WebSession.h"

namespace YEX {

WebSession::~WebSession() = default;

} // namespace YEX
