// A function of the web engine, found in the process: the engine's library
// comes with the toolkit's web view library, whose headers do not name it.
#pragma once

#include <dlfcn.h>

// Sets `into` to the engine's function of that name; null where the
// process has none.
template <typename F>
void findWebEngineFunction(F& into, const char* name) {
    into = reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}
