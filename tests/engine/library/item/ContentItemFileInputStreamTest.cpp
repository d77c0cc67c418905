// Single package entries of local and downloading packages (served by the
// fault-injecting range server, throttled), compared byte for byte with
// python zipfile's reading of the finished package, and which entries
// count as present while the download runs.
#include "support/DownloadTestHelpers.h"
#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"

#include "base/FileReadStream.h"
#include "base/ZipArchive.h"
#include "fakes/FaultyRangeServer.h"
#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"
#include "library/item/ContentItemFileInputStream.h"
#include "net/Download.h"
#include "net/DownloadManager.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Mutex.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

using namespace QeraTest;
using DownloadTest::C;
using DownloadTest::PackageEntry;
using YEX::ContentItem;
using YEX::ContentItemFileInputStream;
using YEX::Download;

namespace {

// Every entry of a package as python zipfile reads it.
std::map<std::string, std::string> pythonEntries(const std::string& dir, const std::string& package) {
    const std::string out = dir + "/entries";
    const CommandResult r = runPython(dir,
                                      "import sys, zipfile, os\n"
                                      "os.makedirs(sys.argv[2], exist_ok=True)\n"
                                      "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                                      "    for n in z.namelist():\n"
                                      "        open(os.path.join(sys.argv[2], n.replace('/', '_')), 'wb').write(z.read(n))\n"
                                      "        print(n)\n",
                                      {package, out});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::map<std::string, std::string> entries;
    std::istringstream names(r.output);
    for (std::string name; std::getline(names, name);) {
        std::string file = name;
        std::replace(file.begin(), file.end(), '/', '_');
        entries[name] = readFile(out + "/" + file);
    }
    return entries;
}

std::string readAll(std::istream& in) {
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace

TEST(ContentItemFileInputStreamTest, EntriesOfAStoredPackage) {
    TempDir dir;
    ActiveManager lib;
    const std::string file = dir.file("mixed.zip");
    DownloadTest::makePackage(dir.path(), file,
                              {{"Stored.bin", 20000, false}, {"doc/Text.txt", 70000, true}, {"empty.bin", 0, false}});
    const std::map<std::string, std::string> expected = pythonEntries(dir.path(), file);
    ContentItem item(&lib.manager, fileURI(file), ContentItem::CT_SOFTWARE, false);
    std::unique_ptr<std::istream> package(item.open(YEX::CIDAT_FILE));

    // Names differ from the entries' only in letter case.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"stored.BIN", "Stored.bin"}, {"DOC/text.txt", "doc/Text.txt"}, {"empty.bin", "empty.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ContentItemFileInputStream in(*package, &item, c.first);
        EXPECT_TRUE(in.isRangeFilled()); // a complete item has every byte
        EXPECT_EQ(readAll(in), expected.at(c.second));
    }
    // The message carries no entry name: viewers show it as it stands.
    EXPECT_EQ(wholeMessageOf([&] { ContentItemFileInputStream in(*package, &item, "nothing.bin"); }),
              "File not found");

    // A stored entry reads exactly its size whatever else moved the
    // package stream meanwhile.
    ContentItemFileInputStream stored(*package, &item, "Stored.bin");
    std::string first(7000, '\0');
    stored.read(&first[0], 7000);
    package->seekg(3);
    package->get();
    std::string rest = readAll(stored);
    EXPECT_EQ(first + rest, expected.at("Stored.bin"));
}

// The viewers open entries through the access they were handed: the same
// entries and flags as through its item.
TEST(ContentItemFileInputStreamTest, EntriesOfThePreparedAccessItem) {
    TempDir dir;
    ActiveManager lib;
    const std::string file = dir.file("pages.zip");
    DownloadTest::makePackage(dir.path(), file, {{"CONTENT/Start.pdf", 30000, false}, {"CONTENT/a.html", 9000, true}});
    const std::map<std::string, std::string> expected = pythonEntries(dir.path(), file);
    ContentItem item(&lib.manager, fileURI(file), ContentItem::CT_PACKAGE, false);
    const YEX::ContentItemData access(&item, YEX::ContentItemData::ACCESS_PLAY);
    std::unique_ptr<std::istream> package(item.open(YEX::CIDAT_FILE));
    Poco::Mutex mutex;
    ContentItemFileInputStream byName(*package, access, "content/start.PDF", &mutex);
    EXPECT_TRUE(byName.isRangeFilled());
    EXPECT_EQ(readAll(byName), expected.at("CONTENT/Start.pdf"));
    std::unique_ptr<std::istream> other(item.open(YEX::CIDAT_FILE));
    YEX::ZipArchive archive(*other);
    ContentItemFileInputStream byEntry(*package, access, *archive.findFile("CONTENT/a.html"));
    EXPECT_TRUE(byEntry.isRangeFilled());
    EXPECT_EQ(readAll(byEntry), expected.at("CONTENT/a.html"));
    EXPECT_EQ(wholeMessageOf([&] { ContentItemFileInputStream in(*package, access, "CONTENT/none.pdf"); }),
              "File not found");
}

TEST(ContentItemFileInputStreamTest, EntriesReadInterleavedWhileThePackageDownloads) {
    TempDir dir;
    const std::string source = dir.file("pkg.zip");
    DownloadTest::makePackage(dir.path(), source,
                              {{"a.bin", 3 * C + 77, false},
                               {"c.txt", 400000, true},
                               {"b.bin", 2 * C + 5, false},
                               {"d.bin", 1000, false}});
    const std::map<std::string, std::string> expected = pythonEntries(dir.path(), source);
    // The server goes first: the manager's end waits for every thread of
    // the pool that serves the server's connections.
    ActiveManager lib;
    FaultyRangeServer server(source);
    server.setRate(4 * 1024 * 1024);
    ContentItem* item = lib.manager.requestItemForURL(YEX::URI(server.url()), "dl-1", "", false, true);
    ASSERT_NE(item, nullptr);
    item->startDownload();
    ASSERT_EQ(item->getStorageStatus(), ContentItem::SS_DOWNLOADING);

    std::unique_ptr<std::istream> shared(item->open(YEX::CIDAT_FILE));
    Poco::Mutex mutex;
    ContentItemFileInputStream a(*shared, item, "a.bin", &mutex);
    ContentItemFileInputStream b(*shared, item, "b.bin", &mutex);
    ContentItemFileInputStream d(*shared, item, "d.bin", &mutex);
    // One thread reads a and b in turn, block by block; another reads d
    // over the same package stream; the deflated entry is read over a
    // stream of its own, as it must be.
    std::string gotA, gotB, gotD, gotC;
    std::thread other([&] { gotD = readAll(d); });
    std::thread deflated([&] {
        std::unique_ptr<std::istream> own(item->open(YEX::CIDAT_FILE));
        ContentItemFileInputStream c(*own, item, "c.txt");
        gotC = readAll(c);
    });
    std::vector<char> block(50000);
    while (a || b) {
        for (ContentItemFileInputStream* in : {&a, &b}) {
            if (!*in)
                continue;
            in->read(block.data(), static_cast<std::streamsize>(block.size()));
            (in == &a ? gotA : gotB).append(block.data(), static_cast<std::size_t>(in->gcount()));
        }
    }
    other.join();
    deflated.join();
    EXPECT_EQ(gotA, expected.at("a.bin"));
    EXPECT_EQ(gotB, expected.at("b.bin"));
    EXPECT_EQ(gotC, expected.at("c.txt"));
    EXPECT_EQ(gotD, expected.at("d.bin"));
}

// A package of which only the first chunk has arrived, its download held
// there (the server cuts every data request before its first byte): a
// deflated entry whose compressed data lies in that chunk is present
// although what it inflates to would reach far beyond it; a stored entry
// whose local header offset plus size ends inside the chunk is not,
// because its name and header push its last bytes into the next one.
TEST(ContentItemFileInputStreamTest, RangeFilledCoversTheLocalHeaderAndTheStoredData) {
    TempDir dir;
    ActiveManager lib;
    const std::string source = dir.file("pkg.zip");
    const CommandResult made = runPython(dir.path(),
                                         "import sys, zipfile, random\n"
                                         "C = 524288\n"
                                         "random.seed(3)\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                         "    z.writestr(zipfile.ZipInfo('spaces.txt'), b' ' * (3 * C),\n"
                                         "               compress_type=zipfile.ZIP_DEFLATED)\n"
                                         "    edge = C - z.fp.tell() - 10\n"
                                         "    z.writestr(zipfile.ZipInfo('edge.bin'), random.randbytes(edge))\n"
                                         "    z.writestr(zipfile.ZipInfo('late.bin'), random.randbytes(C))\n",
                                         {source});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const std::string bytes = readFile(source);
    ASSERT_GT(bytes.size(), 2 * C);
    FaultyRangeServer server(source);
    FaultyRangeServer::Faults faults;
    faults.cutAfter = 0;
    server.setFaults(faults);

    Poco::File(lib.contentPath).createDirectories();
    const std::string cache = lib.contentPath + "/pkg.zip.dlcache";
    DownloadTest::runFormatScript(dir.path(),
                                  "import zlib\n"
                                  "src = open(sys.argv[2], 'rb').read()\n"
                                  "first = src[:524288]\n"
                                  "fmt.write_info(sys.argv[1], len(src), url=sys.argv[3], ident='part-1',\n"
                                  "               slots={0: 0}, crcs={0: zlib.crc32(first)}, data=first)\n",
                                  {cache, source, server.url()});
    Download* download = lib.manager.getDownloadManager()->addDownloadFromCacheFile(cache);
    ASSERT_NE(download, nullptr);
    ContentItem item(&lib.manager, *download);
    ASSERT_EQ(item.getStorageStatus(), ContentItem::SS_DOWNLOADING);
    item.startDownload();

    std::unique_ptr<std::istream> package(item.open(YEX::CIDAT_FILE));
    // The directory lies in the last chunk: read it from the finished file.
    YEX::FileReadStream finished(source);
    YEX::ZipArchive archive(finished);
    // (An entry whose local header lies beyond the first chunk cannot be
    // opened at all while the download is held.)
    const std::vector<std::pair<std::string, bool>> cases = {{"spaces.txt", true}, {"edge.bin", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const YEX::ZipArchiveFile* entry = archive.findFile(c.first);
        ASSERT_NE(entry, nullptr);
        ContentItemFileInputStream in(*package, &item, *entry);
        EXPECT_EQ(in.isRangeFilled(), c.second);
    }
    EXPECT_FALSE(download->isRangeFilled(C, 1)); // the download did not get further
    // The entry that is present reads without the download.
    ContentItemFileInputStream spaces(*package, &item, *archive.findFile("spaces.txt"));
    EXPECT_EQ(readAll(spaces), std::string(3 * C, ' '));
}
