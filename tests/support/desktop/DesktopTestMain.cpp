// The entry of the desktop test programs that need no toolkit: GoogleTest's
// own, with a home and runtime folder of its own for every case.
#include "support/desktop/CaseIsolation.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QeraTest::isolateDesktopCases();
    return RUN_ALL_TESTS();
}
