// Keeps a descriptor out of the programs that this process starts: a
// listening socket inherited by a helper (the web engine's processes, a
// browser launcher) would keep its port taken after its owner closed it.
#pragma once

namespace QeraPlatform {

// Sets the descriptor's close-on-exec flag; false when the system refused.
bool setCloseOnExec(int descriptor);

} // namespace QeraPlatform
