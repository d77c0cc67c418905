// The navigation-pack index: written by support/write-navinfo from the nav
// packs of each corpus disc's VOBs, every pack rebuilt by the index must
// equal the disc's own from the PCI packet on; and indexes with the runs
// of the format's examples or with damage.
#include "support/DiscCorpus.h"

#include "discmedia/ByteOrder.h"
#include "discmedia/NavigationInfo.h"

#include <Poco/File.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace QeraTest;

namespace {

const std::string PCI_HEADER("\x00\x00\x01\xBF\x03\xD4", 6);

std::string writeIndex(const TempDir& dir, const std::string& disc) {
    const std::string out = dir.file(disc + ".ifn");
    const CommandResult r = runShell(std::string(SYSTEM_PYTHON) + " " + QERA_WRITE_NAVINFO + " " +
                                     shellQuote(corpusVideoTs(disc)) + " " + shellQuote(out));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return out;
}

// The sectors and packs of a domain's navigation packs.
std::vector<std::pair<int, std::string>> navPacks(const std::string& data) {
    std::vector<std::pair<int, std::string>> packs;
    for (size_t s = 0; (s + 1) * 2048 <= data.size(); ++s) {
        if (data.compare(s * 2048 + 38, 6, PCI_HEADER) == 0) {
            packs.emplace_back(static_cast<int>(s), data.substr(s * 2048, 2048));
        }
    }
    return packs;
}

std::string domainData(const std::string& disc, int vts, bool menu) {
    const std::string folder = corpusVideoTs(disc);
    char name[32];
    if (menu) {
        if (vts == 0) {
            std::snprintf(name, sizeof(name), "VIDEO_TS.VOB");
        } else {
            std::snprintf(name, sizeof(name), "VTS_%02d_0.VOB", vts);
        }
        return Poco::File(folder + "/" + name).exists() ? readFile(folder + "/" + name) : "";
    }
    std::string data;
    for (int part = 1; part <= 9; ++part) {
        std::snprintf(name, sizeof(name), "VTS_%02d_%d.VOB", vts, part);
        if (Poco::File(folder + "/" + name).exists()) {
            data += readFile(folder + "/" + name);
        }
    }
    return data;
}

int titleSets(const std::string& disc) {
    int sets = 0;
    char name[32];
    for (;;) {
        std::snprintf(name, sizeof(name), "/VTS_%02d_0.IFO", sets + 1);
        if (!Poco::File(corpusVideoTs(disc) + name).exists()) {
            return sets;
        }
        ++sets;
    }
}

void putI32(std::string& s, int32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    s.append(reinterpret_cast<char*>(b), 4);
}
void putI16(std::string& s, int v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// An index whose video manager menu domain holds the records given as
// (sector, body of runs).
std::string indexOf(const std::vector<std::pair<int, std::string>>& records) {
    std::string table;
    putI32(table, static_cast<int32_t>(records.size()));
    int at = 4 + 4 * static_cast<int>(records.size());
    std::string bodies;
    for (const auto& r : records) {
        putI32(table, at);
        std::string record;
        putI32(record, r.first);
        putI16(record, 6 + static_cast<int>(r.second.size()));
        record += r.second;
        bodies += record;
        at += static_cast<int>(record.size());
    }
    std::string index;
    putI32(index, 8);
    putI32(index, 0);
    return index + table + bodies;
}

std::string run(const std::string& bytes, int gap) {
    std::string r;
    putI16(r, static_cast<int>(bytes.size()));
    r += bytes;
    putI16(r, gap);
    return r;
}

bool loadText(NavigationInfo& info, const TempDir& dir, const std::string& bytes) {
    static int counter = 0;
    const std::string path = dir.file("index" + std::to_string(++counter) + ".ifn");
    writeFile(path, bytes);
    return info.LoadNavigationInfo(path.c_str());
}

} // namespace

TEST(NavigationInfo, RebuildsEveryNavPackOfTheCorpus) {
    for (const std::string& disc : corpusDiscs()) {
        SCOPED_TRACE(disc);
        TempDir dir;
        NavigationInfo info;
        ASSERT_TRUE(info.LoadNavigationInfo(writeIndex(dir, disc).c_str()));
        int domains = 0;
        for (int vts = 0; vts <= titleSets(disc); ++vts) {
            for (bool menu : {true, false}) {
                const std::string data = domainData(disc, vts, menu);
                const auto packs = navPacks(data);
                if (packs.empty()) {
                    EXPECT_LE(info.GetRecordCount(vts, menu), 0);
                    continue;
                }
                ++domains;
                ASSERT_EQ(info.GetRecordCount(vts, menu), static_cast<int>(packs.size()));
                for (size_t i = 0; i < packs.size(); ++i) {
                    unsigned char pack[2048];
                    ASSERT_EQ(info.GetNavPackLBA(vts, menu, packs[i].first, pack), static_cast<int>(i));
                    const std::string rebuilt(reinterpret_cast<char*>(pack), 2048);
                    // The pack and system headers before the PCI packet are not kept.
                    EXPECT_EQ(rebuilt.substr(0, 38), std::string(38, '\0'));
                    EXPECT_EQ(rebuilt.substr(38), packs[i].second.substr(38)) << "sector " << packs[i].first;
                    unsigned char byIndex[2048];
                    ASSERT_EQ(info.GetNavPackIndex(vts, menu, static_cast<int>(i), byIndex), static_cast<int>(i));
                    EXPECT_EQ(std::memcmp(byIndex, pack, 2048), 0);
                    if (i + 1 < packs.size() && packs[i + 1].first > packs[i].first + 1) {
                        EXPECT_EQ(info.GetNavPackLBA(vts, menu, packs[i].first + 1, pack), -1);
                    }
                }
                unsigned char pack[2048];
                EXPECT_EQ(info.GetNavPackLBA(vts, menu, packs.back().first + 1, pack), -1);
                EXPECT_EQ(info.GetNavPackIndex(vts, menu, static_cast<int>(packs.size()), pack), -1);
            }
        }
        EXPECT_GE(domains, 1);
    }
}

TEST(NavigationInfo, ReadsTheIndexFromAPackage) {
    TempDir dir;
    const std::string index = writeIndex(dir, "streams");
    const std::string package = dir.file("with-index.velldvd");
    const CommandResult r = runPython(dir.path(),
                                      "import shutil, sys, zipfile\n"
                                      "shutil.copy(sys.argv[1], sys.argv[2])\n"
                                      "with zipfile.ZipFile(sys.argv[2], 'a', zipfile.ZIP_STORED) as z:\n"
                                      "    z.write(sys.argv[3], 'AV_TS/NavInfo.ifn')\n",
                                      {corpusPackage("streams"), package, index});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    CZIPFile zip;
    ASSERT_TRUE(zip.OpenFile(package.c_str()));
    CVirtualFileSystem file(&zip);
    ASSERT_TRUE(file.OpenFile("AV_TS\\NavInfo.ifn"));
    NavigationInfo info;
    ASSERT_TRUE(info.LoadNavigationInfo(&file));
    const auto packs = navPacks(domainData("streams", 1, false));
    ASSERT_FALSE(packs.empty());
    unsigned char pack[2048];
    EXPECT_EQ(info.GetNavPackLBA(1, false, packs.back().first, pack), static_cast<int>(packs.size()) - 1);
    EXPECT_EQ(info.GetNavPackLBA(1, false, packs.front().first, pack), 0);
    EXPECT_FALSE(info.LoadNavigationInfo(static_cast<CVirtualFileSystem*>(nullptr)));
    EXPECT_FALSE(info.LoadNavigationInfo(dir.file("missing.ifn").c_str()));
    EXPECT_EQ(info.GetNavPackIndex(1, false, 0, pack), -1) << "a failed load leaves no index";
}

TEST(NavigationInfo, RunsOfTheFormat) {
    TempDir dir;
    NavigationInfo info;
    ASSERT_TRUE(loadText(info, dir, indexOf({{10, ""}, {20, run("abc", 5) + run("de", 0)}, {30, run("", 100) + run("z", 0)}})));
    unsigned char pack[2048];
    std::string expected(2048, '\0');
    expected.replace(38, 6, PCI_HEADER);
    ASSERT_EQ(info.GetNavPackLBA(0, true, 10, pack), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pack), 2048), expected);
    ASSERT_EQ(info.GetNavPackLBA(0, true, 20, pack), 1);
    std::string two = expected;
    two.replace(44, 3, "abc");
    two.replace(52, 2, "de");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pack), 2048), two);
    ASSERT_EQ(info.GetNavPackLBA(0, true, 30, pack), 2);
    EXPECT_EQ(pack[144], 'z');

    // Sectors between, before, after and negative; domains without a table.
    const int missing[][3] = {{0, 1, 15}, {0, 1, 5}, {0, 1, 31}, {0, 1, -1}, {0, 0, 10}, {1, 1, 10}, {-1, 1, 10}};
    for (const auto& m : missing) {
        std::memset(pack, 0x77, sizeof(pack));
        EXPECT_EQ(info.GetNavPackLBA(m[0], m[1] != 0, m[2], pack), -1) << m[0] << " " << m[1] << " " << m[2];
        EXPECT_EQ(pack[0], 0x77) << "the pack buffer is untouched";
    }
    EXPECT_EQ(info.GetNavPackIndex(0, true, -1, pack), -1);
    EXPECT_EQ(info.GetNavPackIndex(0, true, 3, pack), -1);
    EXPECT_EQ(info.GetInternalNavPack(8, 1, pack), 1);
}

TEST(NavigationInfo, DamagedRecordsAreRefused) {
    const struct {
        const char* what;
        std::string index;
    } cases[] = {
        {"a run beyond its record", [] {
             std::string s = indexOf({{10, run("abc", 0)}});
             s[s.size() - 7] = 50; // the run's length
             return s;
         }()},
        {"a run beyond the pack", indexOf({{10, run("", 2000) + run("0123456789", 0)}})},
        {"a negative gap", indexOf({{10, run("ab", -40) + run("cd", 0)}})},
        {"a run without its gap", [] {
             std::string s = indexOf({{10, run("abc", 0)}});
             s.resize(s.size() - 2);
             s[8 + 4 + 4 + 4] = static_cast<char>(6 + 5); // record length
             return s;
         }()},
        {"a record length beyond the index", [] {
             std::string s = indexOf({{10, run("abc", 0)}});
             s[8 + 4 + 4 + 4] = 100;
             return s;
         }()},
        {"a record offset beyond the index", [] {
             std::string s = indexOf({{10, run("abc", 0)}});
             s[8 + 4] = 120;
             return s;
         }()},
        {"a record count beyond the index", [] {
             std::string s = indexOf({{10, run("abc", 0)}});
             s[8] = 0x7F;
             s[11] = 0x0F;
             return s;
         }()},
        {"a table offset beyond the index", [] {
             std::string s = indexOf({{10, run("abc", 0)}});
             s[0] = 0x70;
             return s;
         }()},
    };
    TempDir dir;
    for (const auto& c : cases) {
        NavigationInfo info;
        ASSERT_TRUE(loadText(info, dir, c.index)) << c.what;
        unsigned char pack[2048];
        std::memset(pack, 0x77, sizeof(pack));
        EXPECT_EQ(info.GetNavPackLBA(0, true, 10, pack), -1) << c.what;
        EXPECT_EQ(info.GetNavPackIndex(0, true, 0, pack), -1) << c.what;
        EXPECT_EQ(pack[40], 0x77) << c.what;
    }
    // A directory shorter than the title set asked for.
    NavigationInfo info;
    ASSERT_TRUE(loadText(info, dir, indexOf({{10, ""}})));
    unsigned char pack[2048];
    EXPECT_EQ(info.GetNavPackLBA(5, false, 10, pack), -1);
}
