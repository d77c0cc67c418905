// Scanning content folders into the library and turning files and links
// into items, with packages that python3 zipfile and Info-ZIP zip write.
#include "support/PackageFixtures.h"
#include "support/LibraryFixture.h"

#include "library/lists/ContentItemList.h"
#include "library/lists/GroupedContentItemList.h"
#include "library/lists/SectionedContentItemList.h"
#include "net/DownloadManager.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <dirent.h>
#include <linux/capability.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::ContentManager;

namespace {

// The same title in two encodings: windows-1252 writes é as E9 and the euro sign as 80, UTF-8
// needs C3 A9 and E2 82 AC. The fixture packs this form with its encoding declared, and the tests
// expect the next one, so bytes copied through unconverted would fail.
const char* const CAFE_1252 = "Caf\xE9 \x80 Noir";
const char* const CAFE_UTF8 = "Caf\xC3\xA9 \xE2\x82\xAC Noir";
// The first letter takes two bytes, C3 84. The title list is expected to file it under "|Unknown|"
// and not under "A", while a search for its lower-case form, C3 A4, must still find it.
const char* const AERGER = "\xC3\x84rger Songs"; // "Ärger Songs"

// Fills the folder with one file of every kind the scan meets.
void fillContentFolder(const std::string& folder, const std::string& work) {
    // Making the sub-folder also makes the content folder itself, which has to exist before the
    // packages below are written into it.
    Poco::File(folder + "/sub").createDirectories();
    pythonZip(work, folder + "/Movie.vellmobile",
              {{"Version.xml", versionXml("QT", "AAC")},
               {"INFO/content.xml", contentXml("windows-1252", CAFE_1252, "1999", "J\xFCrgen", "cover.jpg")},
               {"INFO/cover.jpg", "\xFF\xD8 cover \xFF\xD9"}});
    // The upper-case extension checks that the scan ignores case when it picks files.
    pythonZip(work, folder + "/Old.VELLDVD",
              {{"Version.xml", versionXml("MPEG2", "MP2")},
               {"INFO/content.xml", contentXml("utf-8", "Alte Zeiten", "1950", "Fritz", "")}},
              false);
    pythonZip(work, folder + "/Songs.vellaudio",
              {{"VellAudio.xml", audioXml("1")},
               {"INFO/content.xml",
                contentXml("utf-8", AERGER, "2003", "Band", "", "<data identifier=\"IsMusic\">1</data>")}});
    // Differs from Songs.vellaudio in the marker's version, "2" instead of "1"; the scan is
    // expected to leave it out as unsupported.
    pythonZip(work, folder + "/Future.vellaudio", {{"VellAudio.xml", audioXml("2")}});
    // The leading digit gives the title list its "0-9" group, and the empty author and year must
    // come out as an empty director and year 0.
    pythonZip(work, folder + "/Site.vellpackage",
              {{"VellPackage.xml", packageXml("1")},
               {"INFO/content.xml", contentXml("utf-8", "42 Pages", "", "", "",
                                               "<data identifier=\"PresentationFileName\">CONTENT/index.html</data>")},
               {"CONTENT/index.html", "<html/>"}});
    // The cover is named relative to the folder of the OPF file: "images/cover.jpg" in
    // OEBPS/content.opf is expected as the entry "OEBPS/images/cover.jpg".
    infoZip(work, folder + "/Novel.epub",
            {{"mimetype", "application/epub+zip"},
             {"META-INF/container.xml", containerXml("OEBPS/content.opf")},
             {"OEBPS/content.opf", opfXml("Novel Title", "Ada", "2011", "cover", "images/cover.jpg")},
             {"OEBPS/images/cover.jpg", "jpeg"}});
    // This archive and the next are told apart by their entries alone: with SETUP.PKG the item is
    // expected to be an application, with just a readme an archive.
    pythonZip(work, folder + "/Tools.zip", {{"bin/tool", "x"}, {"SETUP.PKG", "pkg"}});
    pythonZip(work, folder + "/Archive.zip", {{"readme.txt", "x"}});
    pythonZip(work, folder + "/VR.vellvr", {{"Version.xml", versionXml("QT", "")}});
    // The length 4 is needed because the literal holds a zero byte, at which a plain C string
    // would end. The file is named like an archive but begins like an executable, and the content
    // is expected to win over the extension.
    writeFile(folder + "/Installer.zip", std::string("MZ\x90\x00", 4) + std::string(64, 'x'));
    writeFile(folder + "/Setup.exe", std::string("MZ\x90\x00", 4));
    writeFile(folder + "/Clip.MP4", "video data");
    // The name promises a package but the content is no archive. The scan must pass over it
    // without a failed task, which ScannedLibrary checks through the "failed:" events.
    writeFile(folder + "/Broken.vellmobile", "not an archive");
    pythonZip(work, folder + "/Named.vellmobile", {{"Version.xml", versionXml("QT", "")}});
    // The metadata file is tied to its package by name: the full package name plus ".fmd". Of the
    // id "abc-00" the library is expected to keep "abc".
    writeFile(folder + "/Named.vellmobile.fmd", "<metadata><ContentID>abc-00</ContentID></metadata>");
    writeFile(folder + "/notes.txt", "not scanned");
    Poco::File(folder + "/Folder.zip").createDirectories(); // listed like a file, but no package
    // A valid package one level down, which would become an item if the scan of the content folder
    // went into sub-folders.
    pythonZip(work, folder + "/sub/Inner.vellmobile", {{"Version.xml", versionXml("QT", "")}});
}

// A manager on a temporary folder that has finished its start-up, with or without the files of
// fillContentFolder. The manager lives in the base class, so it exists before the recorder
// attaches to it and outlives the recorder on the way down.
struct ScannedLibrary : ManagerOnTemp {
    ManagerRecorder recorder{manager};
    explicit ScannedLibrary(bool fill = true) {
        // The files must be in place before activate(), since it is the start-up that scans them.
        // Tests that pass false begin with an empty library and add their own files afterwards.
        if (fill) {
            fillContentFolder(contentPath, dir.file("work"));
        }
        manager.activate();
        // Start-up work has to be over before a test counts items or reads rows. These are EXPECT
        // checks because the fatal ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(recorder.waitForStartUp());
        EXPECT_TRUE(recorder.events("failed:").empty());
    }
    // Items are looked up by full path, so a name may also contain a sub-folder, as in
    // "sub/Inner.vellmobile". The result is null when the library has no such item.
    ContentItem* item(const std::string& name) { return manager.findItem(contentPath + "/" + name); }
};

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
std::vector<std::string> titlesOf(const std::vector<ContentItem*>& items) {
    std::vector<std::string> titles;
    for (const ContentItem* item : items) {
        titles.push_back(item->getTitle());
    }
    return titles;
}

// Takes from the calling thread (only) the capabilities that let root read
// any folder, so that permission bits count for it as for an ordinary
// user. A thread of an ordinary user has nothing to drop.
void dropReadOverride() {
    // Version 3 of the interface splits the capability sets into two 32-bit words, hence the
    // array. The pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
        // Both capabilities have numbers below 32, so their bits are in the first word. Only the
        // effective set is changed, and the result of the call is not checked here; the caller
        // finds out with canList whether the permission bits now count.
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &header, data);
    }
}

// Tries the real operation instead of judging by user id or mode bits, so the answer includes
// whatever capabilities the thread has left. A missing folder gives false as well.
bool canList(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    ::closedir(dir);
    return true;
}

} // namespace

// Follows one filled folder through the whole life of its items: the first scan, the stored rows,
// a second scan that must change nothing, and the removal of a file. The steps build on each
// other, so their order matters.
TEST(ContentScanTest, ContentFolderBecomesTheLibrary) {
    ScannedLibrary lib;

    // What one file must turn into. Where the package says nothing, the year is 0, the director
    // and thumb are empty and the title is the file name without its extension.
    struct Expected {
        std::string file;
        ContentItem::ContentType type;
        ContentItem::MediaKind kind;
        std::string title;
        int year;
        std::string director;
        std::string thumb;
    };
    // One row for each file of fillContentFolder that must become an item. The size of this table,
    // 12, is used for the counts below, and the list test repeats it as a number, so a new file in
    // the fixture has to be added in both places.
    const std::vector<Expected> expected = {
        {"Movie.vellmobile", ContentItem::CT_MOVIE, ContentItem::MK_VIDEO, CAFE_UTF8, 1999, "J\xC3\xBCrgen",
         "INFO/cover.jpg"},
        {"Old.VELLDVD", ContentItem::CT_DVD, ContentItem::MK_VIDEO, "Alte Zeiten", 1950, "Fritz", ""},
        {"Songs.vellaudio", ContentItem::CT_AUDIO_COLLECTION, ContentItem::MK_MUSIC, AERGER, 2003, "Band", ""},
        {"Site.vellpackage", ContentItem::CT_PACKAGE, ContentItem::MK_UNKNOWN, "42 Pages", 0, "", ""},
        {"Novel.epub", ContentItem::CT_EPUB, ContentItem::MK_EBOOK, "Novel Title", 2011, "Ada",
         "OEBPS/images/cover.jpg"},
        {"Tools.zip", ContentItem::CT_SOFTWARE, ContentItem::MK_APPLICATION, "Tools", 0, "", ""},
        {"Archive.zip", ContentItem::CT_SOFTWARE, ContentItem::MK_ARCHIVE, "Archive", 0, "", ""},
        {"VR.vellvr", ContentItem::CT_VR, ContentItem::MK_VIDEO, "VR", 0, "", ""},
        {"Installer.zip", ContentItem::CT_EXECUTABLE, ContentItem::MK_UNKNOWN, "Installer", 0, "", ""},
        {"Setup.exe", ContentItem::CT_EXECUTABLE, ContentItem::MK_UNKNOWN, "Setup", 0, "", ""},
        {"Clip.MP4", ContentItem::CT_VIDEO_FILE, ContentItem::MK_UNKNOWN, "Clip", 0, "", ""},
        {"Named.vellmobile", ContentItem::CT_MOVIE, ContentItem::MK_VIDEO, "Named", 0, "", ""},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.file);
        ContentItem* item = lib.item(e.file);
        // Fatal, because the following checks use the pointer.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getContentType(), e.type);
        EXPECT_EQ(item->getMediaKind(), e.kind);
        EXPECT_EQ(item->getTitle(), e.title);
        EXPECT_EQ(item->getYear(), e.year);
        EXPECT_EQ(item->getDirector(), e.director);
        EXPECT_EQ(item->getThumbFileName(), e.thumb);
        EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_LOCAL);
        // An id other than 0 shows that the item has a row in the database; an item that was not
        // stored keeps 0.
        EXPECT_NE(item->getId(), 0u);
    }
    // Unsupported packages, other files and sub-folders are left out.
    EXPECT_EQ(lib.manager.itemCount(), expected.size());
    EXPECT_EQ(lib.item("Future.vellaudio"), nullptr);
    EXPECT_EQ(lib.item("Broken.vellmobile"), nullptr);
    // The package exists and is valid, so a null here shows that the scan stayed in the top
    // folder.
    EXPECT_EQ(lib.item("sub/Inner.vellmobile"), nullptr);
    EXPECT_EQ(lib.item("Folder.zip"), nullptr);

    // The id of the metadata file beside a package; a random UUID otherwise.
    EXPECT_EQ(lib.item("Named.vellmobile")->getContentId(), "abc");
    // A UUID in text form has 36 characters: 32 hex digits and 4 hyphens. The value is random, so
    // the length is all that can be compared.
    EXPECT_EQ(lib.item("Clip.MP4")->getContentId().size(), 36u);
    // The image address is built from the content id and not from the path, so it needs no
    // knowledge of where the package lies.
    EXPECT_EQ(lib.item("Movie.vellmobile")->getImageURL(ContentItem::IMAGE_SMALL),
              "cmip://item/" + lib.item("Movie.vellmobile")->getContentId());
    // The bytes must be exactly those packed into INFO/cover.jpg; the string is built from the
    // iterators so that nothing is converted on the way.
    const std::vector<unsigned char> cover = lib.item("Movie.vellmobile")->extractImageData(ContentItem::IMAGE_SMALL);
    EXPECT_EQ(std::string(cover.begin(), cover.end()), "\xFF\xD8 cover \xFF\xD9");
    EXPECT_EQ(lib.item("Site.vellpackage")->getPackageMetadata().at("PresentationFileName"), "CONTENT/index.html");

    // The rows hold what was read.
    EXPECT_EQ(query(lib.database, "SELECT Title, Type, Year, Director, ThumbFileName, StorageStatus FROM Items "
                                  "WHERE ContentId='abc' OR Title LIKE 'Caf%' ORDER BY Title"),
              std::string(CAFE_UTF8) + "|0|1999|J\xC3\xBCrgen|INFO/cover.jpg|0\nNamed|0|0|||0");
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items"), std::to_string(expected.size()));

    // Scanning again adds nothing.
    lib.recorder.clear();
    // The recorder was cleared just before, so the wait below can be satisfied only by the end of
    // this update and not by an earlier event.
    lib.manager.update();
    ASSERT_TRUE(lib.recorder.waitFor("finished:ContentUpdateTask"));
    EXPECT_EQ(lib.manager.itemCount(), expected.size());

    // A file that goes leaves the library at the next list.
    Poco::File(lib.contentPath + "/Clip.MP4").remove();
    YEX::ContentItemList list;
    // No scan runs between the removal and this call: building the list is what notices that the
    // file is gone. The checks of the item and of its row therefore have to come after it.
    EXPECT_EQ(lib.manager.getItemList("", "/titles", 0, list), ContentManager::LIST_OK);
    EXPECT_EQ(list.size(), expected.size() - 1);
    EXPECT_EQ(lib.item("Clip.MP4"), nullptr);
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items WHERE Title='Clip'"), "0");
}

// Asks for the same 12 items through each kind of list, then by search, through the disc node and
// with a filter. The filter is set last because it stays in force on the manager.
TEST(ContentScanTest, ListsOfEveryCategory) {
    ScannedLibrary lib;

    // Titles by first letter, artists by artist.
    YEX::GroupedContentItemList titles;
    ASSERT_EQ(lib.manager.getItemList("", "/titles", 0, titles), ContentManager::LIST_OK);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        keys.push_back(titles.getTitle(i));
    }
    // The 12 titles spread over nine groups: one under "0-9", two each under A, C and N, one each
    // under I, S, T and V, and the Ä title under "|Unknown|". Letters without a title get no
    // group.
    EXPECT_EQ(keys, (std::vector<std::string>{"0-9", "A", "C", "I", "N", "S", "T", "V", "|Unknown|"}));
    // The indexes follow the keys above: 1 is "A", 2 is "C" and 8 is "|Unknown|".
    EXPECT_EQ(titlesOf(*titles.getList(1)), (std::vector<std::string>{"Alte Zeiten", "Archive"}));
    EXPECT_EQ(titlesOf(*titles.getList(2)), (std::vector<std::string>{CAFE_UTF8, "Clip"}));
    EXPECT_EQ(titlesOf(*titles.getList(8)), (std::vector<std::string>{AERGER}));

    YEX::GroupedContentItemList artists;
    ASSERT_EQ(lib.manager.getItemList("", "/artists", 0, artists), ContentManager::LIST_OK);
    // The vector is reused, so the title groups have to go before the artists are collected.
    keys.clear();
    for (std::size_t i = 0; i < artists.size(); ++i) {
        keys.push_back(artists.getTitle(i));
    }
    // Four files name a director or author; the other eight share the group "|Unknown|".
    EXPECT_EQ(keys, (std::vector<std::string>{"Ada", "Band", "Fritz", "J\xC3\xBCrgen", "|Unknown|"}));

    YEX::SectionedContentItemList rows;
    // In this mode a group's heading stands on its first row and the rest of the group has an
    // empty one: row 1 is "A" with Alte Zeiten, row 2 is Archive with no heading.
    rows.sectionMode = YEX::SectionedContentItemList::SECTIONS_FIRST_ROW;
    ASSERT_EQ(lib.manager.getItemList("", "/titles", 0, rows), ContentManager::LIST_OK);
    // Fatal, because rows up to index 11 are read below.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0].first, "0-9");
    EXPECT_EQ(rows[0].second->getTitle(), "42 Pages");
    EXPECT_EQ(rows[1].first, "A");
    EXPECT_EQ(rows[2].first, "");
    EXPECT_EQ(rows[11].first, "|Unknown|");
    // Set again right before the call, so that the check below shows the call itself switching
    // headings off for the recent list.
    rows.sectionMode = YEX::SectionedContentItemList::SECTIONS_FIRST_ROW;
    ASSERT_EQ(lib.manager.getItemList("", "/recent", 0, rows), ContentManager::LIST_OK);
    EXPECT_EQ(rows.sectionMode, YEX::SectionedContentItemList::SECTIONS_NONE);
    EXPECT_EQ(rows.size(), 12u);

    // Search: the title case-folded as UTF-8, then the artist.
    struct Search {
        std::string text;
        std::string path;
        int result;
        std::vector<std::string> titles;
    };
    // The first three need case folding beyond ASCII: ä finds Ä, and É finds é. "fritz" is in no
    // title and matches through the director. A text without a match reports LIST_NO_MATCH with an
    // empty list, under the root path too.
    const std::vector<Search> searches = {
        {"\xC3\xA4rg", "/titles", ContentManager::LIST_OK, {AERGER}},
        {"\xC3\x84RGER", "/recent", ContentManager::LIST_OK, {AERGER}},
        {"CAF\xC3\x89", "/titles", ContentManager::LIST_OK, {CAFE_UTF8}},
        {"fritz", "/artists", ContentManager::LIST_OK, {"Alte Zeiten"}},
        {"zzz", "/titles", ContentManager::LIST_NO_MATCH, {}},
        {"zzz", "", ContentManager::LIST_NO_MATCH, {}},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(s.text + " " + s.path);
        YEX::ContentItemList list;
        EXPECT_EQ(lib.manager.getItemList(s.text, s.path, 0, list), s.result);
        EXPECT_EQ(titlesOf(list), s.titles);
    }

    // An active disc without titles of its own: an empty category.
    const std::string disc = lib.dir.file("disc");
    Poco::File(disc).createDirectories();
    // The folder is empty, so the node "/disc" exists but has no titles. That gives a result code
    // of its own, different from a search without a match.
    lib.manager.activateDiscCategory(disc);
    YEX::ContentItemList list;
    EXPECT_EQ(lib.manager.getItemList("", "/disc", 0, list), ContentManager::LIST_EMPTY_CATEGORY);
    // The path is resolved before the lookup: ".." leads from the disc node back to the root,
    // which lists the whole library.
    EXPECT_EQ(lib.manager.getItemList("", "/disc/..", 0, list), ContentManager::LIST_OK);
    EXPECT_EQ(list.size(), 12u);

    // Only the local files: the filter that drops cloud titles keeps all.
    lib.manager.setFilter(ContentManager::FILTER_LOCAL);
    EXPECT_EQ(lib.manager.getItemList("", "/titles", 0, list), ContentManager::LIST_OK);
    // The same list object was filled by the call before, so 12 and not 24 also shows that a call
    // replaces the old content.
    EXPECT_EQ(list.size(), 12u);
}

// The same kinds of file as in the content folder, but in an extra folder. Of the four just the
// film may become an item: the archive and the executable are not taken from external folders, and
// m4v is removed from the scanned extensions.
TEST(ContentScanTest, ExternalFoldersSkipArchivesAndExecutables) {
    ManagerOnTemp temp;
    const std::string external = temp.dir.file("Downloads-of-user");
    Poco::File(external).createDirectories();
    const std::string work = temp.dir.file("work");
    pythonZip(work, external + "/Film.VELLMOBILE", {{"Version.xml", versionXml("QT", "")}});
    pythonZip(work, external + "/Archive.zip", {{"readme.txt", "x"}});
    writeFile(external + "/Setup.exe", "MZ");
    writeFile(external + "/Clip.m4v", "video");
    temp.manager.addExternalContentPath(external);
    // A folder that does not exist may be registered; the check for "failed:" events below shows
    // that the start-up copes with it.
    temp.manager.addExternalContentPath(temp.dir.file("missing"));
    // Has to happen before activate(), whose scan uses the list of extensions. Removing an unknown
    // extension is accepted and changes nothing that the test sees.
    temp.manager.removeScanFileExtension("m4v");
    temp.manager.removeScanFileExtension("not-there");
    // Extensions compare without case in both directions: the removal of "m4v" also covers "M4V",
    // and "VellDVD" is still recognised.
    EXPECT_FALSE(temp.manager.isSupportedContentFile("a.M4V"));
    EXPECT_TRUE(temp.manager.isSupportedContentFile("a.VellDVD"));

    // Attached before activate() so that no event of the start-up is missed.
    ManagerRecorder recorder(temp.manager);
    temp.manager.activate();
    ASSERT_TRUE(recorder.waitForStartUp());
    EXPECT_TRUE(recorder.events("failed:").empty());
    EXPECT_EQ(temp.manager.itemCount(), 1u);
    ASSERT_NE(temp.manager.findItem(external + "/Film.VELLMOBILE"), nullptr);
    EXPECT_EQ(temp.manager.findItem(external + "/Film.VELLMOBILE")->getContentType(), ContentItem::CT_MOVIE);
}

// A title known from the account and a package that appears on disk are joined by their content
// id. The test follows the title from the cloud to a local file and back, with a second copy of
// the package alongside.
TEST(ContentScanTest, LocalPackageOfACloudTitleMakesThatTitleLocal) {
    ScannedLibrary lib(false);
    const std::string work = lib.dir.file("work");
    Poco::File(lib.contentPath).createDirectories();

    // addItem hands the item over to the manager, so the test never deletes it and can keep using
    // the pointer to watch its state change.
    auto* cloud = new ContentItem(&lib.manager, YEX::URI(), ContentItem::CT_MOVIE, false);
    cloud->setContentId("title-7");
    cloud->setTitle("Cloud Title");
    cloud->setProjectId(7);
    cloud->setStorageStatus(ContentItem::SS_CLOUD);
    lib.manager.addItem(cloud, true);

    const std::string file = lib.contentPath + "/Downloaded.vellmobile";
    pythonZip(work, file, {{"Version.xml", versionXml("QT", "")}});
    // Without its ending "-00" this is the id of the cloud title, which is what ties the package
    // to it.
    writeFile(file + ".fmd", "<metadata><ContentID>title-7-00</ContentID></metadata>");
    lib.recorder.clear();
    // Null here means that no new item was made, not that the request failed: the existing title
    // took over the file. The same request further down returns that title.
    EXPECT_EQ(lib.manager.requestItemForFileName(file, true), nullptr);
    EXPECT_EQ(cloud->getStorageStatus(), ContentItem::SS_LOCAL);
    EXPECT_EQ(cloud->localFileName(), file);
    EXPECT_EQ(cloud->getTitle(), "Cloud Title");
    EXPECT_EQ(lib.manager.itemCount(), 1u);
    // Exactly one event for an item already in the library; an addition would show up here as a
    // further one.
    EXPECT_EQ(lib.recorder.events("item:"), (std::vector<std::string>{"item:3:title-7"}));
    EXPECT_EQ(query(lib.database, "SELECT ContentId, StorageStatus, LocalFileName FROM Items"),
              "title-7|0|" + file);
    // Asked again, the file is the title's.
    EXPECT_EQ(lib.manager.requestItemForFileName(file, true), cloud);

    // A second copy of a stored title is an item of its own.
    const std::string copy = lib.contentPath + "/Copy.vellmobile";
    pythonZip(work, copy, {{"Version.xml", versionXml("QT", "")}});
    // The id matches again, but the title already has a local file, so the copy must get an id of
    // its own instead of replacing the first.
    writeFile(copy + ".fmd", "<metadata><ContentID>title-7</ContentID></metadata>");
    ContentItem* second = lib.manager.requestItemForFileName(copy, true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->getContentId(), "title-7");
    EXPECT_EQ(lib.manager.itemCount(), 2u);

    // The file of the title goes: it is only in the cloud again.
    Poco::File(file).remove();
    YEX::ContentItemList list;
    EXPECT_EQ(lib.manager.getItemList("", "/titles", 0, list), ContentManager::LIST_OK);
    // The title survives the loss of its file because it still exists in the cloud, so both items
    // are listed until the local filter is set.
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(cloud->getStorageStatus(), ContentItem::SS_CLOUD);
    lib.manager.setFilter(ContentManager::FILTER_LOCAL);
    EXPECT_EQ(lib.manager.getItemList("", "/titles", 0, list), ContentManager::LIST_OK);
    EXPECT_EQ(titlesOf(list), (std::vector<std::string>{"Copy"}));
}

// The same join as above, but during the start-up scan and with a title that comes from the
// database instead of from addItem.
TEST(ContentScanTest, ScannedFileOfAStoredCloudTitleBecomesLocal) {
    ManagerOnTemp temp;
    // Creates the tables without starting the manager, so that the row below can be inserted
    // before activate() reads the library.
    temp.manager.initDataBase();
    const std::string file = temp.contentPath + "/Film.vellmobile";
    Poco::File(temp.contentPath).createDirectories();
    // No .fmd file is written, so the stored file name is what connects this package with the row.
    pythonZip(temp.dir.file("work"), file, {{"Version.xml", versionXml("QT", "")}});
    // A row as an older run left it: the title, its file name, only in the cloud.
    ASSERT_EQ(sqlite(temp.database, "INSERT INTO Items (ContentId, ProjectId, StorageStatus, Type, Title, "
                                    "LocalFileName) VALUES ('c-1', 5, 2, 0, 'Film', '" +
                                        file + "')")
                  .exitCode,
              0);
    ManagerRecorder recorder(temp.manager);
    temp.manager.activate();
    ASSERT_TRUE(recorder.waitForStartUp());
    EXPECT_EQ(temp.manager.itemCount(), 1u);
    EXPECT_EQ(temp.manager.findItemByID("c-1")->getStorageStatus(), ContentItem::SS_LOCAL);
    // One row with status 0, so the stored row was updated and no second one added. Reading a
    // plain column next to COUNT(*) is clear here because there is a single row.
    EXPECT_EQ(query(temp.database, "SELECT COUNT(*), StorageStatus FROM Items"), "1|0");
}

// Covers the ways to ask for an item, by file name, content id and URI, and what must stay
// unchanged when a request fails.
TEST(ContentScanTest, RequestsForFilesAndLinks) {
    ScannedLibrary lib(false);
    Poco::File(lib.contentPath).createDirectories();
    const std::string clip = lib.contentPath + "/Clip.mov";
    writeFile(clip, "video");

    ContentItem* item = lib.manager.requestItemForFileName(clip, false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentType(), ContentItem::CT_VIDEO_FILE);
    EXPECT_EQ(item->getId(), 0u); // not stored
    // The request itself counts as an access and sets the date, even for an item that is not
    // stored.
    EXPECT_NE(item->getLastAccessDate().epochMicroseconds(), 0);
    // By content id, and by URI, the item in the library is returned.
    EXPECT_EQ(lib.manager.requestItemForURL(YEX::URI("http://example.com/x"), item->getContentId(), "", false, true),
              item);
    // The file URI leads to the same object as the plain path did, so no second item appears.
    EXPECT_EQ(lib.manager.requestItemForURL(fileURI(clip), "", "", false, true), item);
    EXPECT_EQ(lib.manager.itemCount(), 1u);

    // A temporary item stays out of the library.
    const std::string other = lib.contentPath + "/Other.mp4";
    writeFile(other, "video");
    // The same call as before except for the fourth argument, which asks for a temporary item: the
    // caller gets a usable item, but neither the count nor a lookup by path shows it.
    ContentItem* temporary = lib.manager.requestItemForURL(fileURI(other), "", "", true, true);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->getTitle(), "Other");
    EXPECT_EQ(lib.manager.itemCount(), 1u);
    EXPECT_EQ(lib.manager.findItem(other), nullptr);

    // Failures reach the caller and leave nothing behind.
    writeFile(lib.contentPath + "/Bad.epub", "no archive");
    EXPECT_THROW(lib.manager.requestItemForFileName(lib.contentPath + "/Bad.epub", true), Poco::Exception);
    EXPECT_THROW(lib.manager.requestItemForFileName(lib.contentPath + "/Missing.zip", true),
                 Poco::FileNotFoundException);
    for (const char* url : {"https://example.com/a.vellmobile", "ftp://example.com/a.zip", "vltp://example.com/a"}) {
        // Written out instead of EXPECT_THROW because the message is checked too. ADD_FAILURE is
        // reached only if the request returns.
        try {
            lib.manager.requestItemForURL(YEX::URI(url), "", "", false, true);
            ADD_FAILURE() << url;
        } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "Unsupported URL scheme") << url;
        }
    }
    EXPECT_EQ(lib.manager.getDownloadManager()->count(), 0);
    EXPECT_EQ(lib.manager.itemCount(), 1u);
    // Zero rows although one item is in the library: the clip was requested without storing it,
    // and the failed requests wrote nothing.
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items"), "0");
}

// Four threads ask for the same file at once. Whichever comes first makes the item, and the others
// must get that same object, with one entry in the library and one row in the database.
TEST(ContentScanTest, ConcurrentRequestsForOneFileGiveOneItem) {
    ScannedLibrary lib(false);
    const std::string file = lib.contentPath + "/Film.vellmobile";
    pythonZip(lib.dir.file("work"), file, {{"Version.xml", versionXml("QT", "")}});
    writeFile(file + ".fmd", "<metadata><ContentID>film</ContentID></metadata>");

    ContentItem* results[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. Each thread writes its own slot, so the array needs no lock.
        threads.emplace_back([&, i] { results[i] = lib.manager.requestItemForFileName(file, true); });
    }
    // All threads must have ended before the results are read, since joining is what makes their
    // writes visible here.
    for (std::thread& t : threads) {
        t.join();
    }
    for (ContentItem* result : results) {
        EXPECT_EQ(result, results[0]);
    }
    EXPECT_EQ(lib.manager.itemCount(), 1u);
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items"), "1");
}

// One scan meets a folder it cannot open and a package whose marker inflates to 9437184 bytes (9
// << 20). Both have to be passed over without an exception and without losing the files around
// them.
TEST(ContentScanTest, FoldersAndFilesThatCannotBeReadAreSkipped) {
    ScannedLibrary lib(false);
    const std::string work = lib.dir.file("work");
    Poco::File(lib.contentPath).createDirectories();
    writeFile(lib.contentPath + "/Clip.mp4", "video");
    // A few kilobytes whose marker inflates to 9 MiB.
    paddedZip(work, lib.contentPath + "/Huge.vellmobile", {{"Version.xml", versionXml("QT", ""), 9 << 20}});
    const std::string locked = lib.dir.file("Locked");
    const std::string open = lib.dir.file("Open");
    Poco::File(locked).createDirectories();
    Poco::File(open).createDirectories();
    pythonZip(work, locked + "/Hidden.vellmobile", {{"Version.xml", versionXml("QT", "")}});
    pythonZip(work, open + "/Film.vellmobile", {{"Version.xml", versionXml("QT", "")}});
    // The locked folder is registered before the open one, so that finding the film in the second
    // shows the scan going on after the first.
    lib.manager.addExternalContentPath(locked);
    lib.manager.addExternalContentPath(open);
    // Locked only after the package was written into it, since mode 000 would keep an ordinary
    // user from creating the file.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

    bool unreadable = false;
    std::string error;
    // Runs in a thread of its own because dropReadOverride changes the calling thread; the test's
    // main thread keeps its rights. The two results are plain variables, which is fine because
    // they are read after the join.
    std::thread scanner([&] {
        dropReadOverride();
        unreadable = !canList(locked);
        if (unreadable) {
            try {
                lib.manager.scan();
            } catch (const Poco::Exception& e) {
                // An exception that left the thread function would end the whole process, so its
                // text is carried out and compared after the join.
                error = e.displayText();
            }
        }
    });
    // The scan must be over before the mode is restored. That happens right after the join, ahead
    // of the skip and the checks, so the folder can be entered again however the test ends.
    scanner.join();
    ::chmod(locked.c_str(), 0755);
    // Where the process can read the folder even so, the scan was not run and there is nothing to
    // check.
    if (!unreadable) {
        GTEST_SKIP() << "this process reads folders of mode 000";
    }
    EXPECT_EQ(error, "");
    // The folder after the unreadable one was scanned all the same.
    EXPECT_NE(lib.manager.findItem(open + "/Film.vellmobile"), nullptr);
    EXPECT_NE(lib.item("Clip.mp4"), nullptr);
    EXPECT_EQ(lib.item("Huge.vellmobile"), nullptr);
    EXPECT_EQ(lib.manager.findItem(locked + "/Hidden.vellmobile"), nullptr);
    EXPECT_EQ(lib.manager.itemCount(), 2u);
}

TEST(ContentScanTest, ScanGoesOnWhateverARequestThrows) {
    ScannedLibrary lib(false);
    Poco::File(lib.contentPath).createDirectories();
    for (const char* name : {"A.mp4", "B.mp4", "C.mp4", "D.mp4"}) {
        writeFile(lib.contentPath + "/" + name, "video");
    }
    // An observer of the additions that fails in every way there is, one
    // after the other (the change of an addition is raised inside the request).
    struct Thrower {
        int calls = 0;
        void onItem(const void*, const YEX::ContentItemChange& change) {
            if (change.type != YEX::ContentItemChange::CHANGE_ADDED) {
                return;
            }
            switch (calls++) {
            case 0:
                throw Poco::NotImplementedException("Something");
            case 1:
                throw std::runtime_error("something else");
            case 2:
                // An int has no exception base class, so handlers for Poco::Exception and
                // std::exception both miss it; only a catch-all stops it.
                throw 42;
            default:
                break;
            }
        }
    } thrower;
    lib.manager.itemChanged += Poco::delegate(&thrower, &Thrower::onItem);
    EXPECT_NO_THROW(lib.manager.scanContentPath(lib.contentPath, false));
    // Has to come before the end of the test: the observer is destroyed ahead of the library and
    // must not be registered by then.
    lib.manager.itemChanged -= Poco::delegate(&thrower, &Thrower::onItem);
    // Four calls show that no exception ended the scan early, and the count below that the items
    // were kept although their observer threw.
    EXPECT_EQ(thrower.calls, 4);
    EXPECT_EQ(lib.manager.itemCount(), 4u);
}

// Two items with one content id are added in turn. The second takes the first one's place in the
// library, but the first object must stay valid for whoever still holds a pointer to it.
TEST(ContentScanTest, ReplacedItemsStayUsableUntilTheManagerGoes) {
    ScannedLibrary lib(false);
    Poco::File(lib.contentPath).createDirectories();
    const std::string clip = lib.contentPath + "/Clip.mp4";
    writeFile(clip, "video");

    auto* first = new ContentItem(&lib.manager, fileURI(clip), ContentItem::CT_VIDEO_FILE, false);
    first->setContentId("same-id");
    first->setTitle("First");
    lib.manager.addItem(first, true);
    auto* second = new ContentItem(&lib.manager, fileURI(clip), ContentItem::CT_VIDEO_FILE, false);
    second->setContentId("same-id");
    second->setTitle("Second");
    lib.manager.addItem(second, false);

    // The map holds the second; the first (held elsewhere, say by a player)
    // is still there to use, also after lists have cleaned the library.
    EXPECT_EQ(lib.manager.findItemByID("same-id"), second);
    EXPECT_EQ(lib.manager.itemCount(), 1u);
    EXPECT_EQ(first->getTitle(), "First");
    // Two rounds, because a list call may clean up the library, and the replaced item has to
    // survive that more than once.
    for (int i = 0; i < 2; ++i) {
        YEX::ContentItemList list;
        EXPECT_EQ(lib.manager.getItemList("", "/titles", 0, list), ContentManager::LIST_OK);
        EXPECT_EQ(titlesOf(list), (std::vector<std::string>{"Second"}));
        EXPECT_EQ(first->getTitle(), "First");
        EXPECT_EQ(first->localFileName(), clip);
        first->setLocalFileName(clip); // writes its row through the manager
    }
    // Freed with the manager: the leak checker sees neither item left over.
}

// Checks three situations in which no item may be offered for feedback: nothing played yet, a
// played file that belongs to no account title, and an account title whose playback has only just
// begun.
TEST(ContentScanTest, FeedbackIsNotAskedForLocalTitlesNorRightAfterTheStart) {
    ScannedLibrary lib(false);
    EXPECT_EQ(lib.manager.requestItemForFeedback(), nullptr);

    writeFile(lib.contentPath + "/Local.mp4", "video");
    ContentItem* local = lib.manager.requestItemForFileName(lib.contentPath + "/Local.mp4", true);
    lib.manager.reportItemPlaybackStarted(local);
    EXPECT_EQ(lib.manager.requestItemForFeedback(), nullptr); // not a title of the account

    auto* cloud = new ContentItem(&lib.manager, YEX::URI(), ContentItem::CT_MOVIE, false);
    cloud->setContentId("cloud-1");
    // The project id makes this a title of the account, unlike the local clip above, so the null
    // at the end comes from the recent start.
    cloud->setProjectId(3);
    cloud->setStorageStatus(ContentItem::SS_CLOUD);
    lib.manager.addItem(cloud, true);
    // Played while only in the cloud (not complete): other downloads would
    // be suspended; there are none.
    lib.manager.reportItemPlaybackStarted(cloud);
    EXPECT_EQ(lib.manager.requestItemForFeedback(), nullptr); // started just now
}
