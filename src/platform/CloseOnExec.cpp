#include "CloseOnExec.h"

#include <fcntl.h>

namespace QeraPlatform {

bool setCloseOnExec(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFD);
    return flags != -1 && fcntl(descriptor, F_SETFD, flags | FD_CLOEXEC) != -1;
}

} // namespace QeraPlatform
