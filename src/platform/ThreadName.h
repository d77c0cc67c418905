// Names the calling thread for debuggers, ps and /proc (Linux keeps at most
// 15 characters of a thread name; longer names are cut to that).
#pragma once

#include <string>

namespace QeraPlatform {

void setCurrentThreadName(const std::string& name);

// The name of the calling thread as the system holds it.
std::string currentThreadName();

} // namespace QeraPlatform
