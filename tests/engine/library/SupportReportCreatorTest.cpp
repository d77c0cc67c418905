// The support report: checked by unzip -t and python zipfile, its summary
// compared line by line with python's own reading and CRC check of the same
// packages, one of them damaged.
#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"

#include "library/SupportReportCreator.h"
#include "library/item/ContentItem.h"
#include "net/NetworkSettings.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace QeraTest;
using YEX::SupportReportCreator;

namespace {

// Checks the zip archives written by SupportReportCreator with unzip and python as independent
// readers. The first test adds files and a stream and watches the folder, where a report takes the
// target's place only on close. The second builds six packages, damages one, and lets python
// repeat the CRC checks that the summary reports. filesIn sorts the names because a folder is
// listed in no fixed order and the tests compare whole lists.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    Poco::File(folder).list(names);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(SupportReportCreatorTest, EntriesAreDeflatedAndTheReportAppearsOnlyWhenClosed) {
    TempDir dir;
    const std::string target = dir.file("report.zip");
    // An older file at the target lets the test tell a target left alone from one that was
    // replaced.
    writeFile(target, "an older report");
    writeFile(dir.file("VellInfo.txt"), "state\nsummary\n");
    {
        // Destroyed without close: nothing is left beside the target.
        SupportReportCreator unfinished(target);
        unfinished.add(dir.file("VellInfo.txt"));
    }
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"VellInfo.txt", "report.zip"}));
    EXPECT_EQ(readFile(target), "an older report");

    SupportReportCreator report(target);
    report.add(dir.file("VellInfo.txt"));
    // A stream has no file name, so its entry name has to be given.
    std::istringstream profile(std::string(100000, 'p'));
    report.add(profile, "SysInfo.spx");
    report.add(dir.file("VellInfo.txt"), "logs/crash.log");
    // The failed add leaves the report usable: close still succeeds, and python finds three
    // entries, none of them for missing.log.
    EXPECT_THROW(report.add(dir.file("missing.log")), Poco::FileNotFoundException);
    report.close();
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"VellInfo.txt", "report.zip"}));
    EXPECT_EQ(runShell("unzip -tq " + shellQuote(target)).exitCode, 0);
    // Method 8 is deflate in the zip format, and z.read also verifies each entry's CRC. Entries
    // keep the order of adding, a file added without a name goes under its base name, and 14 is
    // the size of VellInfo.txt.
    const CommandResult r = runPython(dir.path(),
                                      "import sys, zipfile\n"
                                      "z = zipfile.ZipFile(sys.argv[1])\n"
                                      "for i in z.infolist():\n"
                                      "    print(i.filename, i.compress_type, len(z.read(i)))\n",
                                      {target});
    EXPECT_EQ(r.output, "VellInfo.txt 8 14\nSysInfo.spx 8 100000\nlogs/crash.log 8 14\n");

    // An empty report is a valid empty archive.
    const std::string empty = dir.file("empty.zip");
    SupportReportCreator nothing(empty);
    nothing.close();
    EXPECT_EQ(runPython(dir.path(), "import sys, zipfile\nprint(len(zipfile.ZipFile(sys.argv[1]).namelist()))\n",
                        {empty})
                  .output,
              "0\n");
}

TEST(SupportReportCreatorTest, SummaryChecksTheFirstFourPackagesAndGoesOnPastADamagedOne) {
    ActiveManager lib;
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(dir.file("Title" + std::to_string(i) + ".vellpackage"));
        // Each package holds 3000 bytes of its own letter, from a for Title0 to f for Title5. The
        // data is stored uncompressed, so the run of letters can be found in the file's bytes
        // below.
        pythonZip(dir.file("work"), files.back(),
                  {{"VellPackage.xml", packageXml("1")}, {"CONTENT/data.bin", std::string(3000, char('a' + i))}},
                  false);
    }
    // One byte of a stored entry's data flipped: a CRC error.
    const CommandResult flipped = runPython(dir.path(),
                                            "import sys\n"
                                            "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                            "i = b.find(b'c' * 3000)\n"
                                            "b[i + 100] ^= 0xFF\n"
                                            "open(sys.argv[1], 'wb').write(b)\n",
                                            {files[2]});
    ASSERT_EQ(flipped.exitCode, 0) << flipped.output;
    std::vector<YEX::ContentItem*> items;
    for (const std::string& file : files) {
        items.push_back(lib.manager.requestItemForFileName(file, true));
        ASSERT_NE(items.back(), nullptr);
    }
    // As the first, it is among the four that are checked, and three intact packages must still be
    // checked after it.
    items[2]->markAccess(); // the damaged one comes first in the recent list

    YEX::NetworkSettings& settings = YEX::NetworkSettings::defaultSettings();
    {
        // The settings are shared and guarded by their mutex. The inner block gives the lock up
        // before the report is made, since the summary prints these settings and a FastMutex is
        // not recursive.
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.useProxy = true;
        settings.proxyHost = "proxy.example";
        settings.proxyLogin = "carol";
        settings.proxyPassword = "Never-In-The-Report";
    }
    const std::string target = dir.file("report.zip");
    SupportReportCreator report(target);
    report.addContentManager(lib.manager);
    report.close();
    {
        // Back to no proxy, so that tests running later in the same process do not inherit it.
        Poco::FastMutex::ScopedLock lock(settings.mutex);
        settings.useProxy = false;
        settings.proxyHost.clear();
        settings.proxyLogin.clear();
        settings.proxyPassword.clear();
    }
    EXPECT_EQ(runShell("unzip -tq " + shellQuote(target)).exitCode, 0);

    // python reads the summary and checks the packages it names itself.
    const CommandResult r = runPython(
        dir.path(),
        "import sys, zipfile, re\n"
        "raw = zipfile.ZipFile(sys.argv[1]).read('ContentManager.txt')\n"
        "assert b'Never-In-The-Report' not in raw and b'Never-In-The-Report' not in open(sys.argv[1], 'rb').read()\n"
        "assert raw.endswith(b'\\r\\n') and b'\\n' not in raw.replace(b'\\r\\n', b'')\n"
        "lines = raw.decode().split('\\r\\n')\n"
        "heads = ['Account: ', 'Content Path: ' + sys.argv[2], 'Available Storage Space: ', 'Resource Path: ',\n"
        "         'Service URL: ', 'Language: ', 'Proxy: 1, proxy.example, carol', 'Network Type: ', 'AppID: ',\n"
        "         'AppVersion: ', 'Cloud Status: ']\n"
        "for h, l in zip(heads, lines):\n"
        "    assert l.startswith(h), (h, l)\n"
        "assert re.fullmatch(r'Available Storage Space: \\d+ MB', lines[2])\n"
        "assert lines[11] == '' and lines[12] == '6 Items:' and lines[13] == '=' * 16, lines[11:14]\n"
        "checked = 0\n"
        "for k in range(6):\n"
        "    t, c, s, d, e = lines[14 + 5 * k: 19 + 5 * k]\n"
        "    assert t.startswith('Title: Title') and c.startswith('CID: ') and e == '', (t, c, e)\n"
        "    assert re.fullmatch(r'Date: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ', d), d\n"
        "    m = re.fullmatch(r'Storage Status: Local \\((.*), (/.*)\\) \\(Not cloud available\\)', s)\n"
        "    assert m, s\n"
        "    if checked < 4:\n"
        "        checked += 1\n"
        "        bad = zipfile.ZipFile(m.group(2)).testzip()\n"
        "        want = 'CRC Checked' if bad is None else 'CRC Error in ' + bad\n"
        "    else:\n"
        "        want = 'CRC Skipped'\n"
        "    assert m.group(1) == want, (m.group(1), want)\n"
        "    print(m.group(2).split('/')[-1], m.group(1))\n",
        {target, lib.contentPath});
    // A python assert that fails ends the script with a non-zero exit code.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The script has compared all six results already. This line proves that the damage was really
    // found and listed first, which agreement between the two checks alone would not show.
    EXPECT_EQ(r.output.substr(0, r.output.find('\n')), "Title2.vellpackage CRC Error in CONTENT/data.bin");
}
