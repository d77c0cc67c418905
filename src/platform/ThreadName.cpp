/*
 * Sets and reads the calling thread's name through pthreads.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

namespace QeraPlatform {

void setCurrentThreadName(const std::string& name) {
    // With its terminating null this fills 16 bytes; pthread_setname_np refuses a longer name and
    // changes nothing.
    std::string shortName = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string currentThreadName() {
    char buffer[16] = {0};
    if (pthread_getname_np(pthread_self(), buffer, sizeof(buffer)) != 0)
        return std::string();
    return buffer;
}

} // namespace QeraPlatform
