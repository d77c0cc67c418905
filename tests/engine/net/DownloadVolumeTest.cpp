// Set-up failures that come from the volume of the download folder: too
// little free space (also the edge where the space is exactly enough), and
// data files that the volume cannot create. They run on small tmpfs
// volumes mounted inside a user and mount namespace: the test program
// starts a copy of itself there (unshare -rm), which runs the probes below.
#include "support/DownloadTestHelpers.h"
#include "support/ServedPackage.h"

#include "fakes/FaultyRangeServer.h"
#include "net/Download.h"

#include <Poco/File.h>
#include <Poco/Format.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <unistd.h>

using DownloadTest::C;
using DownloadTest::ServedPackage;
using QeraTest::FaultyRangeServer;
using QeraTest::TempDir;
using YEX::Download;

namespace {

// The folder that holds the two mounts: "small" (1 MiB) and "noinodes"
// (8 MiB, every inode taken before the probe).
const char* const VOLUMES_ENV = "QERA_DL_VOLUMES";

std::string volume(const char* name) { return std::string(std::getenv(VOLUMES_ENV)) + "/" + name; }

// What python reads of the space available to the user on the volume.
Poco::UInt64 availableBytes(const std::string& dir, const std::string& folder) {
    const QeraTest::CommandResult r = QeraTest::runPython(
        dir, "import os, sys\nst = os.statvfs(sys.argv[1])\nprint(st.f_bavail * st.f_frsize)\n", {folder});
    std::istringstream in(r.output);
    Poco::UInt64 bytes = 0;
    in >> bytes;
    return bytes;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    Poco::File(folder).list(names);
    return names;
}

class FreeSpaceProbe : public ::testing::Test {
public:
    void TestBody() override {
        const std::string folder = volume("small");
        TempDir dir;
        const Poco::UInt64 available = availableBytes(dir.path(), folder);
        ASSERT_GT(available, 0u);
        // Files of one byte more than the volume has, and of exactly that:
        // the set-up needs the whole size free.
        struct Case {
            Poco::UInt64 size;
            bool fits;
        };
        for (const Case& c : {Case{available + 1, false}, Case{available, true}}) {
            SCOPED_TRACE(c.size);
            const std::string source = dir.file("file" + std::to_string(c.size) + ".bin");
            QeraTest::CommandResult made = QeraTest::runShell("head -c " + std::to_string(c.size) +
                                                              " /dev/urandom > " + QeraTest::shellQuote(source));
            ASSERT_EQ(made.exitCode, 0) << made.output;
            FaultyRangeServer server(source);
            // Temporary: its files go with it, and the volume is empty again.
            Download d(YEX::URI(server.url()), folder + "/pkg.zip", "", true);
            d.init();
            if (c.fits) {
                EXPECT_EQ(d.status(), Download::STATUS_INITIALIZING) << d.errorText();
                continue;
            }
            EXPECT_EQ(d.status(), Download::STATUS_FAILED);
            EXPECT_EQ(d.errorText(), Poco::format("%Lu MB free storage space required (%Lu MB available)",
                                                  c.size >> 20, available >> 20));
            EXPECT_EQ(entriesOf(folder), std::vector<std::string>());
        }
        // A package of more than twice the volume: both amounts differ.
        ServedPackage s(ServedPackage::storedEntry(5 * C));
        Download d(YEX::URI(s.server->url()), folder + "/pkg.zip", "", false);
        d.init();
        EXPECT_EQ(d.status(), Download::STATUS_FAILED);
        EXPECT_EQ(d.errorText(), Poco::format("%Lu MB free storage space required (%Lu MB available)",
                                              s.size() >> 20, available >> 20));
        EXPECT_EQ(entriesOf(folder), std::vector<std::string>());
        EXPECT_EQ(DownloadTest::openFilesBelow(folder), std::vector<std::string>());
    }
};

class CannotOpenFileProbe : public ::testing::Test {
public:
    void TestBody() override {
        const std::string folder = volume("noinodes");
        TempDir dir;
        // Take every inode of the volume; its blocks stay free.
        const QeraTest::CommandResult filled = QeraTest::runPython(dir.path(),
                                                                   "import sys\n"
                                                                   "i = 0\n"
                                                                   "while True:\n"
                                                                   "    try:\n"
                                                                   "        open('%s/f%d' % (sys.argv[1], i), 'w').close()\n"
                                                                   "    except OSError:\n"
                                                                   "        break\n"
                                                                   "    i += 1\n"
                                                                   "print(i)\n",
                                                                   {folder});
        ASSERT_EQ(filled.exitCode, 0) << filled.output;
        ServedPackage s(ServedPackage::storedEntry(2 * C));
        ASSERT_GT(availableBytes(dir.path(), folder), s.size());
        Download d(YEX::URI(s.server->url()), folder + "/pkg.zip", "", false);
        d.init();
        EXPECT_EQ(d.status(), Download::STATUS_FAILED);
        EXPECT_EQ(d.errorText(), "Cannot open file");
        EXPECT_FALSE(Poco::File(folder + "/pkg.zip.dlcache").exists());
        EXPECT_EQ(DownloadTest::openFilesBelow(folder), std::vector<std::string>());
    }
};

// The probes exist only in the copy of this program started inside the
// namespace.
const bool probesRegistered = [] {
    if (!std::getenv(VOLUMES_ENV))
        return false;
    ::testing::RegisterTest("DownloadVolumeProbe", "FreeSpace", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new FreeSpaceProbe; });
    ::testing::RegisterTest("DownloadVolumeProbe", "CannotOpenFile", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new CannotOpenFileProbe; });
    return true;
}();

} // namespace

TEST(DownloadVolume, SetUpFailsOnAVolumeTooSmallOrWithoutFreeInodes) {
    TempDir dir;
    const std::string small = dir.file("small");
    const std::string noInodes = dir.file("noinodes");
    Poco::File(small).createDirectories();
    Poco::File(noInodes).createDirectories();
    const std::string mounts = "mount -t tmpfs -o size=1m tmpfs " + QeraTest::shellQuote(small) +
                               " && mount -t tmpfs -o size=8m,nr_inodes=16 tmpfs " + QeraTest::shellQuote(noInodes);
    const QeraTest::CommandResult allowed = QeraTest::runShell("unshare -rm sh -c " + QeraTest::shellQuote(mounts));
    if (allowed.exitCode != 0)
        GTEST_SKIP() << "tmpfs in a user and mount namespace (unshare -rm) is refused here: " << allowed.output;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string inside = mounts + " && " + VOLUMES_ENV + "=" + QeraTest::shellQuote(dir.path()) + " exec " +
                               QeraTest::shellQuote(self) + " --gtest_filter='DownloadVolumeProbe.*'";
    const QeraTest::CommandResult result = QeraTest::runShell("unshare -rm sh -c " + QeraTest::shellQuote(inside));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("[       OK ] DownloadVolumeProbe.FreeSpace"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("[       OK ] DownloadVolumeProbe.CannotOpenFile"), std::string::npos) << result.output;
}
