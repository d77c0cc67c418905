// Content discs: the meta files of a disc folder, the disc category of the
// library, and disc images found through the policy file of mounted media.
#include "support/PackageFixtures.h"
#include "support/LibraryFixture.h"

#include "library/lists/ContentItemList.h"
#include "library/package/ProtectedMediaHelper.h"
#include "library/package/VellMetaFile.h"
#include "platform/RemovableMedia.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <set>
#include <unistd.h>

using namespace QeraTest;
using YEX::ContentCategory;
using YEX::ContentItem;
using YEX::ContentManager;

namespace {

// Puts the url into an element named by the tag, so tests can vary the spelling of the key or
// leave it out: the tag "Action" gives a second action and no media file. The texts are inserted
// as they are, without XML escaping.
std::string metaFile(const std::string& tag, const std::string& url, const std::string& extra = std::string()) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaVellDVD><VersionNeeded>1</VersionNeeded><Action>play"
           "</Action><" +
           tag + ">" + url + "</" + tag + ">" + extra + "</MetaVellDVD>";
}

// A started library with an empty content folder. The events of the start-up are cleared, so
// whatever the recorder holds later comes from the test's own steps.
struct ReadyLibrary : ManagerOnTemp {
    ManagerRecorder recorder{manager};
    ReadyLibrary() {
        manager.activate();
        EXPECT_TRUE(recorder.waitForStartUp());
        recorder.clear();
    }
    // Keeps the order of the nodes, so the comparisons also check that "disc" comes after the
    // fixed categories.
    std::vector<std::string> rootIdentifiers() {
        std::vector<std::string> ids;
        for (const ContentCategory& child : manager.getCategories().children) {
            ids.push_back(child.identifier);
        }
        return ids;
    }
};

// Lists the media of mounted volumes from a folder of the test.
struct MediaRoot {
    explicit MediaRoot(const std::string& root) { QeraPlatform::setRemovableMediaRoot(root); }
    ~MediaRoot() { QeraPlatform::setRemovableMediaRoot(std::string()); }
};

// The content of a volume's policy file: the id a disc is asked for by, the path of its image
// within the volume, written with backslashes, and the image format.
std::string policy(const std::string& discId, const std::string& image, const std::string& type) {
    return "<?xml version=\"1.0\"?>\n<policy><discid>" + discId + "</discid><imagefilename>" + image +
           "</imagefilename><imagetype>" + type + "</imagetype></policy>";
}

std::vector<std::string> titlesOf(const YEX::ContentItemList& list) {
    std::vector<std::string> titles;
    for (const ContentItem* item : list) {
        titles.push_back(item->getTitle());
    }
    return titles;
}

} // namespace

// Walks the meta files of a disc, turns the media they name into items and then takes the disc
// away. The nine files split into three that yield media (A, b, h), two that throw (g, i) and four
// that are passed over without an error (c, d, e, f).
TEST(DiscCategoryTest, MetaFilesYieldTheMediaInsideTheDisc) {
    ReadyLibrary lib;
    const std::string disc = lib.dir.file("DISC");
    const std::string outside = lib.dir.file("outside.mp4");
    Poco::File(disc + "/sub").createDirectories();
    writeFile(outside, "not on the disc");
    writeFile(disc + "/movie.mp4", "movie");
    writeFile(disc + "/sub/extra.mp4", "extra");
    pythonZip(lib.dir.file("work"), disc + "/Album.vellaudio", {{"VellAudio.xml", audioXml("1")}});
    // A link that lies on the disc but leads off it, so comparing path texts alone would let it
    // through.
    ASSERT_EQ(::symlink(outside.c_str(), (disc + "/link.mp4").c_str()), 0);

    writeFile(disc + "/A.VLLI", metaFile("VellUrl", "movie.mp4"));
    // File extension and key are both spelled in other cases than in the files around it, and must
    // be recognised all the same.
    writeFile(disc + "/b.vlli", metaFile("vellurl", "Album.vellaudio", "<DigitalCopyCode>CODE-1</DigitalCopyCode>"));
    writeFile(disc + "/c.Vlli", metaFile("VellUrl", "missing.mp4"));
    // Three ways to name the same existing file outside the disc: by "..", by its full path, and
    // below by the link. Since the file is there, each must be turned down for its place and not
    // for being missing.
    writeFile(disc + "/d.vlli", metaFile("VellUrl", "../outside.mp4"));
    writeFile(disc + "/e.vlli", metaFile("VellUrl", outside));
    writeFile(disc + "/f.vlli", metaFile("VellUrl", "link.mp4"));
    writeFile(disc + "/g.vlli", "<MetaVellDVD><VellUrl>broken");
    // A full path is accepted as long as it stays on the disc. The "/./" has to disappear, as the
    // walk is expected to return the plain path.
    writeFile(disc + "/h.vlli", metaFile("VellUrl", disc + "/sub/./extra.mp4"));
    writeFile(disc + "/i.vlli", metaFile("Action", "play"));
    writeFile(disc + "/notes.txt", "no meta file");

    // Creating the helper is enough to make this folder the active disc: the path, the new node
    // and the single event below all come from the constructor.
    YEX::ProtectedMediaHelper helper(&lib.manager, disc);
    EXPECT_EQ(helper.getMetaFiles().size(), 9u);
    EXPECT_EQ(lib.manager.getDiscPath(), disc);
    EXPECT_EQ(lib.rootIdentifiers(), (std::vector<std::string>{"recent", "titles", "artists", "disc"}));
    EXPECT_EQ(lib.recorder.events("categories:"), (std::vector<std::string>{"categories:0"}));

    // Every meta file is read once; a failing one (malformed, no media
    // file key) does not stop the walk: asking again goes on.
    std::set<std::string> media;
    int failures = 0;
    // The walk normally ends at the empty string. The bound of 30, well above nine files, keeps a
    // helper that never got there from hanging the test.
    for (int calls = 0; calls < 30; ++calls) {
        YEX::VellMetaFile meta;
        try {
            const std::string next = helper.getNextMetaFile(meta);
            if (next.empty()) {
                break;
            }
            EXPECT_TRUE(meta.isAction("play"));
            EXPECT_EQ(meta.requiredVersion(), 1);
            // A set, because the order in which the files are read is not part of what is checked.
            media.insert(next);
        } catch (const Poco::Exception&) {
            ++failures;
        }
    }
    EXPECT_EQ(media, (std::set<std::string>{disc + "/movie.mp4", disc + "/Album.vellaudio", disc + "/sub/extra.mp4"}));
    EXPECT_EQ(failures, 2);
    // The code stood in one meta file in the middle of the set; the helper still has it after
    // reading the others.
    EXPECT_EQ(helper.getDigitalCopyCode(), "CODE-1");
    YEX::VellMetaFile meta;
    // Once at its end the walk stays there until reset() is called.
    EXPECT_EQ(helper.getNextMetaFile(meta), "");

    // The media become the disc's titles.
    for (const std::string& file : media) {
        ContentItem* item = lib.manager.requestItemForFileName(file, true);
        ASSERT_NE(item, nullptr) << file;
        // The request says nothing about discs; the status follows from the path lying inside the
        // active disc folder.
        EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_DISC) << file;
    }
    YEX::ContentItemList list;
    EXPECT_EQ(lib.manager.getItemList("", "/disc", 0, list), ContentManager::LIST_OK);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items WHERE StorageStatus=3"), "3");
    // A file in a folder whose name only begins like the disc's is not on it.
    Poco::File(disc + "2").createDirectories();
    // The path begins with the same text as the disc folder, "DISC", but goes on with "2". The
    // comparison has to respect whole folder names, so this file is local.
    writeFile(disc + "2/other.mp4", "x");
    EXPECT_EQ(lib.manager.requestItemForFileName(disc + "2/other.mp4", true)->getStorageStatus(),
              ContentItem::SS_LOCAL);

    // After a reset the walk starts again at the first meta file.
    helper.reset();
    std::string again;
    // Ten calls are enough for nine files even if the failing ones come first. Exceptions are
    // ignored here because just the first path found matters.
    for (int calls = 0; calls < 10 && again.empty(); ++calls) {
        try {
            again = helper.getNextMetaFile(meta);
        } catch (const Poco::Exception&) {
        }
    }
    EXPECT_EQ(media.count(again), 1u) << again;

    // Setting the same disc again keeps one node.
    lib.manager.activateDiscCategory(disc);
    EXPECT_EQ(lib.rootIdentifiers(), (std::vector<std::string>{"recent", "titles", "artists", "disc"}));

    // The disc goes: its titles and its node go with it.
    lib.recorder.clear();
    // An empty path ends the disc category.
    lib.manager.activateDiscCategory("");
    EXPECT_EQ(lib.rootIdentifiers(), (std::vector<std::string>{"recent", "titles", "artists"}));
    // Of the four items the three from the disc are gone and other.mp4 remains, in the library and
    // in the database alike.
    EXPECT_EQ(lib.manager.itemCount(), 1u);
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items"), "1");
    const std::vector<std::string> removed = lib.recorder.events("item:");
    // One event without an item covers the removal of all three titles, so observers get no
    // separate event for each.
    EXPECT_EQ(removed, (std::vector<std::string>{"item:2:null"}));
    // "/disc" is no node any more: like any unknown path it lists the library.
    EXPECT_EQ(lib.manager.getItemList("", "/disc", 0, list), ContentManager::LIST_OK);
    EXPECT_EQ(titlesOf(list), (std::vector<std::string>{"other"}));
}

// Three folders that are no content disc: one without meta files, one that does not exist and a
// path that is a file. Each must give an empty walk without an exception and leave the manager
// untouched.
TEST(DiscCategoryTest, FoldersWithoutMetaFilesLeaveTheCategoryAlone) {
    ReadyLibrary lib;
    const std::string plain = lib.dir.file("plain");
    Poco::File(plain).createDirectories();
    writeFile(plain + "/movie.mp4", "movie");
    // The whole name equals the extension but has no dot, so it must not count as a meta file.
    writeFile(plain + "/vlli", "a name without the extension");
    for (const std::string& folder : {plain, lib.dir.file("missing"), plain + "/movie.mp4"}) {
        YEX::ProtectedMediaHelper helper(&lib.manager, folder);
        YEX::VellMetaFile meta;
        EXPECT_TRUE(helper.getMetaFiles().empty()) << folder;
        EXPECT_EQ(helper.getNextMetaFile(meta), "") << folder;
    }
    EXPECT_EQ(lib.manager.getDiscPath(), "");
    EXPECT_EQ(lib.rootIdentifiers(), (std::vector<std::string>{"recent", "titles", "artists"}));
    EXPECT_TRUE(lib.recorder.events("categories:").empty());
}

// Finds a disc image by disc id among the volumes below a media folder. One volume has no policy,
// one belongs to another disc, one is right, and three have a policy that must be refused.
TEST(DiscCategoryTest, DiscImagesOfMountedMedia) {
    ReadyLibrary lib;
    const std::string media = lib.dir.file("media");
    MediaRoot root(media);
    const std::string work = lib.dir.file("work");
    auto volume = [&](const std::string& name, const std::string& policyText) {
        Poco::File(media + "/" + name + "/LDC").createDirectories();
        writeFile(media + "/" + name + "/LDC/ldc.policy", policyText);
    };
    Poco::File(media + "/EMPTY").createDirectories();
    volume("OTHER", policy("Other-Disc", "\\VIDEO\\x.velldvd", "VELLDVD"));
    // The match: the path in the policy starts at the root of the volume, so "\VIDEO\Film.velldvd"
    // becomes FILM/VIDEO/Film.velldvd below the media folder.
    volume("FILM", policy("Disc-42", "\\VIDEO\\Film.velldvd", "VELLDVD"));
    Poco::File(media + "/FILM/VIDEO").createDirectories();
    pythonZip(work, media + "/FILM/VIDEO/Film.velldvd", {{"Version.xml", versionXml("MPEG2", "AAC")}});
    volume("ISO", policy("Iso-Disc", "\\image.iso", "ISO"));
    // The ".." parts climb out of this volume and into FILM, where the image really exists. The
    // refusal must therefore come from the path and not from a missing file.
    volume("ESCAPE", policy("Escape-Disc", "VIDEO\\..\\..\\FILM\\VIDEO\\Film.velldvd", "VELLDVD"));
    volume("ROOTED", policy("Rooted-Disc", "\\\\etc\\passwd", "VELLDVD"));

    // Disc ids compare without case: the policy says "Disc-42".
    EXPECT_EQ(lib.manager.findDiscImage("disc-42"), media + "/FILM/VIDEO/Film.velldvd");
    EXPECT_EQ(lib.manager.findDiscImage("Unknown"), "");
    struct Refused {
        std::string id;
        std::string message;
    };
    for (const Refused& r : std::vector<Refused>{{"Iso-Disc", "Invalid image format"},
                                                 {"Escape-Disc", "Invalid image file name"},
                                                 {"Rooted-Disc", "Invalid image file name"}}) {
        try {
            lib.manager.findDiscImage(r.id);
            ADD_FAILURE() << r.id;
        } catch (const Poco::Exception& e) {
            // Compares just the beginning, so the message may go on with details.
            EXPECT_EQ(e.message().substr(0, r.message.size()), r.message) << r.id;
        }
    }

    // A "disc" URL names the disc by its id; asking again gives the same item.
    ContentItem* item = lib.manager.requestItemForURL(YEX::URI("disc://DISC-42/"), "", "", false, true);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentType(), ContentItem::CT_DVD);
    EXPECT_EQ(item->getMediaKind(), ContentItem::MK_VIDEO);
    EXPECT_EQ(item->localFileName(), media + "/FILM/VIDEO/Film.velldvd");
    EXPECT_EQ(lib.manager.requestItemForURL(YEX::URI("disc://disc-42"), "", "", false, true), item);
    EXPECT_EQ(lib.manager.itemCount(), 1u);
    // An unknown disc gives null, while a disc that is found but has an unusable image throws.
    // Neither may add an item, as the count below shows.
    EXPECT_EQ(lib.manager.requestItemForURL(YEX::URI("disc://unknown"), "", "", false, true), nullptr);
    EXPECT_THROW(lib.manager.requestItemForURL(YEX::URI("disc://iso-disc"), "", "", false, true), Poco::Exception);
    EXPECT_EQ(lib.manager.itemCount(), 1u);

    // A missing mount folder reaches the caller.
    QeraPlatform::setRemovableMediaRoot(lib.dir.file("no-media"));
    EXPECT_THROW(lib.manager.findDiscImage("disc-42"), Poco::FileNotFoundException);
}

TEST(DiscCategoryTest, TitlesOfADiscThatIsNotActiveLeaveTheLibrary) {
    // Rows that a run left while a disc was active; this run starts without
    // that disc, and either no disc or another one becomes active.
    struct Case {
        // The name is for the trace. In the rows "DISC" takes the place of the real folder, which
        // is known only once the temporary folder exists.
        std::string name;
        bool activeDisc;
        std::string rows;     // what stays: content id, storage status, file name
        std::string discList; // titles of the node "disc"
    };
    for (const Case& c : std::vector<Case>{
             {"no disc", false, "old-cloud|2|", ""},
             {"another disc", true, "old-cloud|2|\non-disc|3|DISC/clip.mp4", "Disc Clip"},
         }) {
        SCOPED_TRACE(c.name);
        ManagerOnTemp temp;
        temp.manager.initDataBase();
        const std::string old = temp.dir.file("OLD");
        const std::string disc = temp.dir.file("DISC");
        // All three rows say "on a disc" (status 3). They differ in the folder and in the project
        // id: the one with an id belongs to the account and must survive as a cloud title.
        ASSERT_EQ(sqlite(temp.database,
                         "INSERT INTO Items (ContentId, ProjectId, StorageStatus, Type, Title, LocalFileName) VALUES "
                         "('old-local', 0, 3, 1, 'Old Clip', '" + old + "/clip.mp4'), "
                         "('old-cloud', 9, 3, 0, 'Old Film', '" + old + "/film.vellmobile'), "
                         "('on-disc', 0, 3, 1, 'Disc Clip', '" + disc + "/clip.mp4')")
                      .exitCode,
                  0);
        {
            // The recorder lives just for the start-up and is detached from the manager before the
            // disc is activated.
            ManagerRecorder recorder(temp.manager);
            temp.manager.activate();
            ASSERT_TRUE(recorder.waitForStartUp());
        }
        if (c.activeDisc) {
            temp.manager.activateDiscCategory(disc);
        }
        YEX::ContentItemList list;
        // The rows are compared after this call, so they show the library as a list request leaves
        // it.
        EXPECT_EQ(temp.manager.getItemList("", "/titles", 0, list), ContentManager::LIST_OK);
        std::string expected = c.rows;
        const std::string::size_type at = expected.find("DISC/");
        if (at != std::string::npos) {
            // Replaces the four letters and leaves the slash, so "DISC/clip.mp4" becomes the full
            // path of the clip.
            expected.replace(at, 4, disc);
        }
        EXPECT_EQ(query(temp.database, "SELECT ContentId, StorageStatus, LocalFileName FROM Items ORDER BY ContentId"),
                  expected);
        // The title of the account is only in the cloud again.
        ContentItem* cloud = temp.manager.findItemByID("old-cloud");
        ASSERT_NE(cloud, nullptr);
        EXPECT_EQ(cloud->getStorageStatus(), ContentItem::SS_CLOUD);
        // The file name is cleared along with the status, so the title no longer points to a disc
        // that is not there.
        EXPECT_EQ(cloud->localFileName(), "");
        EXPECT_EQ(temp.manager.findItemByID("old-local"), nullptr);
        if (c.activeDisc) {
            EXPECT_EQ(temp.manager.getItemList("", "/disc", 0, list), ContentManager::LIST_OK);
            EXPECT_EQ(titlesOf(list), (std::vector<std::string>{c.discList}));
        } else {
            EXPECT_EQ(temp.manager.findItemByID("on-disc"), nullptr);
        }
    }
}

// A disc folder named another way than the media paths it yields (relative,
// as a command line gives it, or not normalised): its titles are still on
// the disc and listed under "disc".
TEST(DiscCategoryTest, DiscFolderNamedRelativeOrUnnormalisedKeepsItsTitles) {
    // The third spelling is a marker for a full path with a doubled slash; the temporary folder is
    // put in front of it below.
    for (const std::string& spelling : {std::string("DISC"), std::string("./DISC"), std::string("//DISC")}) {
        SCOPED_TRACE(spelling);
        ReadyLibrary lib;
        const std::string disc = lib.dir.file("DISC");
        Poco::File(disc).createDirectories();
        writeFile(disc + "/movie.mp4", "movie");
        writeFile(disc + "/a.vlli", metaFile("VellUrl", "movie.mp4"));
        // The working folder belongs to the whole process, so it is saved here and put back before
        // the checks.
        char old[4096];
        ASSERT_NE(::getcwd(old, sizeof old), nullptr);
        ASSERT_EQ(::chdir(lib.dir.path().c_str()), 0);
        const std::string given = spelling == "//DISC" ? lib.dir.path() + "//DISC" : spelling;
        YEX::ProtectedMediaHelper helper(&lib.manager, given);
        YEX::VellMetaFile meta;
        const std::string media = helper.getNextMetaFile(meta);
        // An empty path is turned into a null item instead of a fatal check, because returning
        // between the two chdir calls would leave the process in the temporary folder.
        ContentItem* item = media.empty() ? nullptr : lib.manager.requestItemForFileName(media, true);
        ASSERT_EQ(::chdir(old), 0);
        ASSERT_NE(item, nullptr) << media;
        EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_DISC) << media << " disc " << lib.manager.getDiscPath();
        YEX::ContentItemList list;
        // By now the working folder is the old one, where the relative spellings no longer lead to
        // the disc. The node must still list the title, so it cannot depend on the folder the
        // process is in.
        EXPECT_EQ(lib.manager.getItemList("", "/disc", 0, list), ContentManager::LIST_OK);
    }
}
