// Runs one test of the running program again inside a network namespace
// of its own (support/netns-run), for test programs that are not started
// in one and use a fixed port; the test asks for QERA_PLAYBACK_NETNS to
// know that it runs inside. Needs SOURCE_NETNS_RUN, the script's path.
#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace QeraTest {

enum class Namespace {
    INSIDE,  // the test runs in its namespace: go on
    RAN,     // the test has been run in one: the caller returns
    REFUSED, // namespaces are refused here: the caller skips
};

inline Namespace runInOwnNamespace(const std::string& test) {
    if (std::getenv("QERA_PLAYBACK_NETNS")) {
        return Namespace::INSIDE;
    }
    if (runShell("unshare -rn true").exitCode != 0) {
        return Namespace::REFUSED;
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    EXPECT_GT(n, 0);
    self[n > 0 ? n : 0] = '\0';
    const CommandResult r = runShell("QERA_PLAYBACK_NETNS=1 " SOURCE_NETNS_RUN " " + shellQuote(self) +
                                     " --gtest_filter=" + shellQuote(test));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[       OK ] " + test), std::string::npos) << r.output;
    return Namespace::RAN;
}

} // namespace QeraTest
