// The install helper run as root over an install prefix in a temporary
// folder, with packages made by python's tarfile (members tar itself would
// not pack from a tree: devices, setuid files, links out of the tree), and
// the failures and kills of its swap injected by strace.
#include "UpdateServer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <Poco/File.h>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using QeraTest::shellQuote;

namespace {

// Exit statuses as the cases compare them. A --recover run that gets back to one whole tree is
// expected to end with INSTALLED too.
const int INSTALLED = 0;
const int PACKAGE_REFUSED = 4;
const int NOT_NEWER = 5;

// The leak check of a sanitized helper does not work under ptrace.
const std::string LEAKS_UNDER_STRACE = "ASAN_OPTIONS=detect_leaks=0 ";

// One member of a package: type is tarfile's ("file", "dir", "link",
// "fifo", "char"); the data of a file, the target of a link.
struct Member {
    // Path relative to the root of the tree. A case that adds lib/data lists lib before it, as the
    // packing adds no parent folders by itself.
    std::string name;
    std::string type;
    // Permission bits with setuid, setgid and sticky included, so 04755 is a setuid file.
    int mode;
    std::string data;
};

// Each test gets a temporary folder whose opt holds just the prefix, so that anything else listed
// there after a run was left by the helper. The helper runs from its copy inside the prefix and is
// given no prefix argument. The usual path is package(), then install(), which signs and runs,
// then a look at the exit status, the prefix and its surroundings.
class UpdateHelperTest : public ::testing::Test {
protected:
    // The swap test calls this again for each of its cases. That makes a new key pair under the
    // same file names, so packages and signatures from before the call no longer fit the prefix
    // and must be made anew.
    void SetUp() override {
        // Skipping returns from here with keys still null; the test body is then not run.
        if (geteuid() != 0) {
            GTEST_SKIP() << "the helper's cases run as root";
        }
        // Before settings(), which reads the public key through this pointer.
        keys.reset(new QeraTest::UpdateKeys(dir.path()));
        prefix = dir.file("opt/qera");
        Poco::File(prefix + "/bin").createDirectories();
        Poco::File(prefix + "/share/QERA Player").createDirectories();
        QeraTest::UpdateKeys::run("cp " + shellQuote(QERA_UPDATE_HELPER) + " " + shellQuote(prefix + "/bin/"));
        QeraTest::writeFile(prefix + "/share/QERA Player/SoftwareUpdate.xml", settings());
        QeraTest::writeFile(prefix + "/VERSION", "1.0.0.0\n");
        // No package contains this file, so finding it after a run shows that the old tree is
        // still in place.
        QeraTest::writeFile(prefix + "/old-only", "from the old version\n");
    }

    // Seen from share/QERA Player, where the file lies, ../.. is the prefix. The packages carry
    // the same text, so an installed tree holds the same key as the one it replaced.
    std::string settings() const {
        return "<SoftwareUpdateInfo><AppVersionRef type='bundle'>../..</AppVersionRef><Key>" + keys->publicKeyPem() +
               "</Key></SoftwareUpdateInfo>";
    }

    // A tree of the version with further members, packed by python's
    // tarfile; its signature beside it.
    std::string package(const std::string& name, const std::string& version, const std::vector<Member>& more = {}) {
        // Folders come before what they contain, and the caller's members after these, so a case
        // may put files in bin or share without listing them.
        std::vector<Member> members = {{".", "dir", 0755, ""},
                                       {"bin", "dir", 0755, ""},
                                       {"share", "dir", 0755, ""},
                                       {"share/QERA Player", "dir", 0755, ""},
                                       {"share/QERA Player/SoftwareUpdate.xml", "file", 0644, settings()}};
        // An empty version leaves the VERSION file out altogether, rather than packing an empty
        // one.
        if (!version.empty()) {
            members.push_back({"VERSION", "file", 0644, version + "\n"});
        }
        members.insert(members.end(), more.begin(), more.end());
        // Headers are filled in by hand, so nothing but the helper has to exist on disk. The size
        // is taken from the encoded bytes, since a character may take several of them and a wrong
        // size would misplace the members that follow.
        std::string script = "import io, sys, tarfile\n"
                             "types = {'file': tarfile.REGTYPE, 'dir': tarfile.DIRTYPE, 'link': tarfile.SYMTYPE,"
                             " 'fifo': tarfile.FIFOTYPE, 'char': tarfile.CHRTYPE}\n"
                             "t = tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT)\n"
                             "def add(name, kind, mode, data):\n"
                             "    i = tarfile.TarInfo(name); i.type = types[kind]; i.mode = mode\n"
                             "    if kind == 'link': i.linkname = data\n"
                             "    if kind == 'char': i.devmajor, i.devminor = 1, 3\n"
                             "    if kind == 'file': i.size = len(data.encode())\n"
                             "    t.addfile(i, io.BytesIO(data.encode()) if kind == 'file' else None)\n";
        for (const Member& m : members) {
            // The mode goes into the script in decimal: 0755 becomes 493, which Python reads as
            // the same bits.
            script += "add(" + pyString(m.name) + ", '" + m.type + "', " + std::to_string(m.mode) + ", " +
                      pyString(m.data) + ")\n";
        }
        // The new tree's own helper, for the run after it.
        script += "t.add(" + pyString(QERA_UPDATE_HELPER) + ", 'bin/qera-update-helper')\nt.close()\n";
        // Calling again with the same name overwrites both script and package, as the loops over
        // cases do; the package then needs a new signature.
        const std::string scriptPath = dir.file(name + ".py");
        QeraTest::writeFile(scriptPath, script);
        const std::string path = dir.file(name);
        QeraTest::UpdateKeys::run("python3 " + shellQuote(scriptPath) + " " + shellQuote(path));
        return path;
    }

    // A single-quoted Python literal cannot span lines, so newlines become \n, and quotes and
    // backslashes are escaped: a'b gives 'a\'b'. The settings need both, with their quoted
    // attribute and the many lines of the PEM key.
    static std::string pyString(const std::string& text) {
        std::string quoted = "'";
        for (char c : text) {
            if (c == '\'' || c == '\\') {
                quoted += '\\';
            }
            quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        return quoted + "'";
    }

    // The helper of the prefix (or another), its exit status and output.
    QeraTest::CommandResult runHelper(const std::string& arguments, const std::string& before = std::string(),
                                      const std::string& helper = std::string()) {
        // The text in before is raw shell put ahead of the helper, a variable assignment or a
        // wrapper such as timeout or strace, and must end with a space. Standard error is merged
        // in so that a failed check can print it.
        return QeraTest::runShell(before + shellQuote(helper.empty() ? prefix + "/bin/qera-update-helper" : helper) +
                                  " " + arguments + " 2>&1");
    }

    // Signs the package as it is now, so a refusal comes from its contents and not from a wrong
    // signature.
    QeraTest::CommandResult install(const std::string& packagePath, const std::string& before = std::string()) {
        return runHelper(shellQuote(packagePath) + " " + shellQuote(keys->sign(packagePath)), before);
    }

    // Whatever sits beside the prefix: only the prefix itself when no
    // staging folder was left behind.
    std::string besidePrefix() { return QeraTest::runShell("ls -A " + shellQuote(dir.file("opt"))).output; }

    void expectOldTree() {
        EXPECT_EQ("1.0.0.0\n", QeraTest::readFile(prefix + "/VERSION"));
        EXPECT_EQ("from the old version\n", QeraTest::readFile(prefix + "/old-only"));
    }

    // Looks at a link itself, not at its target. Zero means that nothing is there, as an existing
    // entry has its type bits set.
    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
    }

    QeraTest::TempDir dir;
    std::unique_ptr<QeraTest::UpdateKeys> keys;
    std::string prefix;
};

} // namespace

// Each package is newer, correctly signed and otherwise installable, so the one added member is
// what gets it refused.
TEST_F(UpdateHelperTest, APackageWithMembersOtherThanFilesFoldersAndInnerLinksIsRefused) {
    // Links count from their own folder: from bin, ../share/../../x goes to the root, into share,
    // back to the root and then above it. Looking only at the leading .. would miss that.
    const struct {
        const char* name;
        Member member;
    } cases[] = {
        {"fifo", {"bin/pipe", "fifo", 0644, ""}},
        {"character device", {"bin/null", "char", 0666, ""}},
        {"setuid file", {"bin/tool", "file", 04755, "#!/bin/sh\n"}},
        {"setgid folder", {"lib", "dir", 02755, ""}},
        {"absolute link", {"bin/passwd", "link", 0777, "/etc/passwd"}},
        {"link above the tree", {"bin/up", "link", 0777, "../../x"}},
        {"link that climbs after descending", {"bin/round", "link", 0777, "../share/../../x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QeraTest::CommandResult result = install(package("bad.pkg", "2.0.0.0", {c.member}));
        EXPECT_EQ(PACKAGE_REFUSED, result.exitCode) << result.output;
        expectOldTree();
        EXPECT_EQ("qera\n", besidePrefix());
    }
}

// Write permission for group and others and the sticky bit are dropped: 0777 and 01777 become
// 0755, 0666 becomes 0644.
TEST_F(UpdateHelperTest, WritableModesAreMaskedAndLinksInsideTheTreeKept) {
    const QeraTest::CommandResult result =
        install(package("masked.pkg", "2.0.0.0",
                        {{"lib", "dir", 0777, ""},
                         {"lib/data", "file", 0666, "data\n"},
                         {"lib/sticky", "dir", 01777, ""},
                         {"lib/version", "link", 0777, "../VERSION"}}));
    ASSERT_EQ(INSTALLED, result.exitCode) << result.output;
    EXPECT_EQ(S_IFDIR | 0755, modeOf(prefix + "/lib"));
    EXPECT_EQ(S_IFREG | 0644, modeOf(prefix + "/lib/data"));
    EXPECT_EQ(S_IFDIR | 0755, modeOf(prefix + "/lib/sticky"));
    EXPECT_EQ(S_IFDIR | 0755, modeOf(prefix));
    // Read through the link, which shows that its target was kept: from lib, ../VERSION is the new
    // tree's file.
    EXPECT_EQ("2.0.0.0\n", QeraTest::readFile(prefix + "/lib/version"));
    struct stat info {};
    ASSERT_EQ(0, lstat((prefix + "/lib/data").c_str(), &info));
    EXPECT_EQ(0u, info.st_uid);
    EXPECT_EQ(0u, info.st_gid);
}

// The signature passed with each wrong path is the real one of the good package, and the link even
// leads to that package. The last run installs it with the same signature and guard, so neither of
// them explains the refusals.
TEST_F(UpdateHelperTest, OnlyARegularFileOfBoundedSizeIsTakenAsThePackage) {
    const std::string good = package("good.pkg", "2.0.0.0");
    const std::string signature = keys->sign(good);
    const std::string fifo = dir.file("fifo.pkg");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    const std::string link = dir.file("link.pkg");
    ASSERT_EQ(0, symlink(good.c_str(), link.c_str()));
    // Sparse: larger than any package, without the disk space.
    const std::string huge = dir.file("huge.pkg");
    QeraTest::UpdateKeys::run("truncate -s 1100M " + shellQuote(huge));
    // A helper that waits on the FIFO is ended by the guard instead.
    const std::string guard = "timeout " + std::to_string(QeraTest::HANG_GUARD_MS / 1000) + " ";
    for (const std::string& path : {std::string("/dev/zero"), fifo, link, huge}) {
        SCOPED_TRACE(path);
        const QeraTest::CommandResult result = runHelper(shellQuote(path) + " " + shellQuote(signature), guard);
        EXPECT_EQ(PACKAGE_REFUSED, result.exitCode) << result.output;
        expectOldTree();
        EXPECT_EQ("qera\n", besidePrefix());
    }
    const QeraTest::CommandResult result = runHelper(shellQuote(good) + " " + shellQuote(signature), guard);
    EXPECT_EQ(INSTALLED, result.exitCode) << result.output;
}

// The cases share one prefix, so the version that installs has to come last: after it the old tree
// is gone. The empty string stands for a package without a VERSION file, and 1.0 does not count as
// newer than 1.0.0.0.
TEST_F(UpdateHelperTest, OnlyANewerVersionIsInstalled) {
    const struct {
        const char* version;
        int exitCode;
    } cases[] = {{"0.9.0.0", NOT_NEWER}, {"1.0.0.0", NOT_NEWER}, {"", NOT_NEWER}, {"1.0", NOT_NEWER},
                 {"1.0.0.1", INSTALLED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const QeraTest::CommandResult result = install(package("version.pkg", c.version));
        EXPECT_EQ(c.exitCode, result.exitCode) << result.output;
        if (c.exitCode != INSTALLED) {
            expectOldTree();
        }
        EXPECT_EQ("qera\n", besidePrefix());
    }
    EXPECT_EQ("1.0.0.1\n", QeraTest::readFile(prefix + "/VERSION"));
}

// The helper's own leftovers end in six characters. Each entry to be kept differs in one respect:
// it is a link, has another owner, starts with another name or has eight characters at the end.
TEST_F(UpdateHelperTest, StagingFoldersThatKilledRunsLeftAreRemovedAndNothingElse) {
    const std::string opt = dir.file("opt");
    for (const char* name : {".qera.update-AbC123", ".qera.update-zz9QQ0"}) {
        Poco::File(opt + "/" + name + "/tree/bin").createDirectories();
        QeraTest::writeFile(opt + "/" + name + "/package", "left behind\n");
    }
    // Not the helper's: another user's folder, another prefix's, another
    // pattern, and a link to a folder whose contents must stay.
    const std::string kept = dir.file("kept");
    Poco::File(kept).createDirectories();
    QeraTest::writeFile(kept + "/file", "kept\n");
    // Neither the link nor the folder it leads to may be touched; the file inside is read again at
    // the end.
    ASSERT_EQ(0, symlink(kept.c_str(), (opt + "/.qera.update-Lnk123").c_str()));
    Poco::File(opt + "/.qera.update-Usr123").createDirectories();
    ASSERT_EQ(0, chown((opt + "/.qera.update-Usr123").c_str(), 1000, 1000));
    Poco::File(opt + "/.other.update-AbC123").createDirectories();
    Poco::File(opt + "/.qera.update-toolong7").createDirectories();

    const QeraTest::CommandResult result = install(package("good.pkg", "2.0.0.0"));
    EXPECT_EQ(INSTALLED, result.exitCode) << result.output;
    // Sorting with -f ignores case, which puts toolong7 before Usr123; plain C order would put the
    // capital U first.
    EXPECT_EQ(".other.update-AbC123\n.qera.update-Lnk123\n.qera.update-toolong7\n.qera.update-Usr123\nqera\n",
              QeraTest::runShell("LC_ALL=C ls -A " + shellQuote(opt) + " | LC_ALL=C sort -f").output);
    EXPECT_EQ("kept\n", QeraTest::readFile(kept + "/file"));
}

// With -y strace prints the path behind a descriptor, as in fsync(5</path>), so the order of the
// syncs can be read from the trace by searching for paths.
TEST_F(UpdateHelperTest, TheNewTreeIsSyncedBeforeTheSwapAndTheParentAfter) {
    const std::string trace = dir.file("trace.txt");
    const QeraTest::CommandResult result =
        install(package("good.pkg", "2.0.0.0", {{"lib", "dir", 0755, ""}, {"lib/data", "file", 0644, "data\n"}}),
                LEAKS_UNDER_STRACE + "strace -f -y -o " + shellQuote(trace) + " -e trace=fsync,renameat2 ");
    ASSERT_EQ(INSTALLED, result.exitCode) << result.output;
    const std::string calls = QeraTest::readFile(trace);
    const std::size_t swap = calls.find("renameat2(");
    ASSERT_NE(std::string::npos, swap) << calls;
    // The closing > ends the path, so /tree/lib> does not match the line of /tree/lib/data>.
    for (const char* synced : {"/tree/lib/data>", "/tree/lib>", "/tree/VERSION>", "/tree>"}) {
        const std::size_t at = calls.find(synced);
        // A path that is missing gives npos, the largest value, and fails here as well. As just
        // fsync and renameat2 are traced, a path ahead of the first renameat2 belongs to an fsync.
        EXPECT_LT(at, swap) << synced << " is not synced before the swap:\n" << calls;
        EXPECT_NE(std::string::npos, calls.rfind("fsync(", at)) << synced;
    }
    // The search starts at the swap, so an earlier sync of the parent does not count, and the ) =
    // 0 asks for a call that succeeded with this descriptor as its last argument.
    const std::size_t parentSynced = calls.find("<" + dir.file("opt") + ">) = 0", swap);
    ASSERT_NE(std::string::npos, parentSynced) << calls;
    // Start of that line, to check that the call on it is fsync. The name is searched for within
    // the line because strace -f may put a process id first.
    const std::size_t lineStart = calls.rfind('\n', parentSynced) + 1;
    EXPECT_NE(std::string::npos, calls.substr(lineStart, parentSynced - lineStart).find("fsync(")) << calls;
}

// Without an exchange the swap is two renames: a kill at either, or after
// both, leaves a state from which the next run gets back to one whole tree.
TEST_F(UpdateHelperTest, ASwapWithoutExchangeKilledAtAnyStepIsRecoveredByTheNextRun) {
    // Every renameat2 fails with EINVAL, which makes the helper fall back to plain renames. The
    // trace itself is thrown away; the kill of a case is added as a second injection.
    const std::string noExchange = LEAKS_UNDER_STRACE + "strace -f -o /dev/null -e inject=renameat2:error=EINVAL ";
    // when=N picks the Nth call. The first rmdir is expected only after both renames, while the
    // helper tidies up, so there the new tree must stay; in the other two cases the old one must
    // come back.
    const struct {
        const char* name;
        std::string kill;
        bool newTreeInPlace;
    } cases[] = {
        {"killed at the first rename", "-e inject=rename:signal=SIGKILL:when=1 ", false},
        {"killed between the renames", "-e inject=rename:signal=SIGKILL:when=2 ", false},
        {"killed after the swap", "-e inject=rmdir:signal=SIGKILL:when=1 ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the new version in the prefix. Everything is rebuilt, and
        // the package is made after SetUp() so that it carries and is signed with the new key.
        QeraTest::runShell("rm -rf " + shellQuote(prefix) + " && mkdir -p " + shellQuote(prefix));
        SetUp();
        const QeraTest::CommandResult killed = install(package("good.pkg", "2.0.0.0"), noExchange + c.kill);
        EXPECT_NE(INSTALLED, killed.exitCode) << killed.output;
        // Without a leftover folder the recovery below would have nothing to do and would prove
        // nothing.
        ASSERT_NE("qera\n", besidePrefix()) << "the kill left no staging folder";
        // The next run: from the prefix, or when nothing is there, from the
        // old tree inside the staging folder.
        const std::string staged = QeraTest::runShell("ls -d " + shellQuote(dir.file("opt")) +
                                                      "/.qera.update-*/old/bin/qera-update-helper 2>/dev/null")
                                       .output;
        // The prefix is missing after a kill between the renames: the old tree has moved away and
        // the new one has not arrived. If no staged helper is found either, the name stays empty,
        // runHelper() falls back to the missing prefix and the case fails.
        const bool prefixGone = modeOf(prefix) == 0;
        const std::string helper = prefixGone ? staged.substr(0, staged.find('\n')) : std::string();
        // Runs without strace, so the recovery has its normal system calls.
        const QeraTest::CommandResult next = runHelper("--recover", std::string(), helper);
        EXPECT_EQ(INSTALLED, next.exitCode) << next.output;
        EXPECT_EQ("qera\n", besidePrefix());
        if (c.newTreeInPlace) {
            EXPECT_EQ("2.0.0.0\n", QeraTest::readFile(prefix + "/VERSION"));
        } else {
            expectOldTree();
        }
    }
    // And the swap without an exchange installs when nothing kills it.
    QeraTest::runShell("rm -rf " + shellQuote(prefix) + " && mkdir -p " + shellQuote(prefix));
    SetUp();
    const QeraTest::CommandResult result = install(package("good.pkg", "2.0.0.0"), noExchange);
    EXPECT_EQ(INSTALLED, result.exitCode) << result.output;
    EXPECT_EQ("2.0.0.0\n", QeraTest::readFile(prefix + "/VERSION"));
    EXPECT_EQ("qera\n", besidePrefix());
}
