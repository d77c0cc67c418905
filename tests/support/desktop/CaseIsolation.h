// The cases of a desktop test program run one after another in one process
// and one desktop session (desktop-session): each case still gets a home
// and runtime folder of its own, and its own connection to the keyring, so
// that settings, keyrings and files of one case are never seen by the next.
#pragma once

#include <gtest/gtest.h>

namespace QeraTest {

// Gives every case fresh HOME, XDG_RUNTIME_DIR and XDG_* folders below
// QERA_CASE_ROOT (set by desktop-session), removed after the case, and puts
// the session's own folders back between cases. Without QERA_CASE_ROOT the
// cases share the process's folders. Call once, after InitGoogleTest.
void isolateDesktopCases();

} // namespace QeraTest
