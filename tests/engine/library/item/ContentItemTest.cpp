/*
 * Checks how an item keeps its fields in memory, its row in the Items table and its file on disk
 * in step. The database tests start from a Library, set fields on an item, give it a row with
 * DBinsert or addItem, and then query the table itself, so a value that only the object remembers
 * does not pass. Until there is a row the id is 0 and setters change the object alone; afterwards
 * they write through. A project id other than 0 marks a title of the account, which outlives its
 * local file. The remaining tests need no database and cover names, cover URLs, summaries,
 * exceptions and type mappings.
 */
#include "support/LibraryFixture.h"

#include "library/item/ContentItem.h"
#include "library/item/ContentTypeUnsupportedException.h"

#include <Poco/File.h>

#include <memory>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::ContentManager;

namespace {

// A library with its database, ready, and a recorder.
struct Library : ManagerOnTemp {
    // The database has to exist before the manager is declared ready, as the items made on it
    // write their rows there.
    Library() {
        manager.initDataBase();
        manager.setStatus(ContentManager::STATUS_READY);
    }
    // The item gets no row here, and the path need not exist because a plain video file is not
    // opened. The item is built on a pointer to the manager, so declare it after the Library:
    // locals are destroyed in reverse order and the item then goes first.
    std::unique_ptr<ContentItem> newItem(const std::string& file = "/films/Film.mp4") {
        return std::unique_ptr<ContentItem>(
            new ContentItem(&manager, fileURI(file), ContentItem::CT_VIDEO_FILE, false));
    }
};

} // namespace

// Writes one item with nearly every field set, compares the raw columns, and then loads the row
// through a second manager. The raw comparison pins the stored format, which a round trip alone
// would not notice changing on both sides.
TEST(ContentItemTest, RowRoundTripsThroughTheDatabase) {
    Library lib;
    // Handed to the manager by addItem below and not deleted by the test, unlike the items that
    // newItem returns.
    ContentItem* item = new ContentItem(&lib.manager, fileURI("/films/Das Boot.vellmobile"), ContentItem::CT_MOVIE,
                                        false);
    item->setContentId("abc-00");
    item->setProjectId(0xFFFFFFFFFFFFFFFFull); // -1 widened: still a title of the account
    item->setServerRecord("<MyContent/>");
    item->setShopId(-3);
    item->setTitle("Das Boot");
    item->setDirector("W. Petersen");
    item->setYear(1981);
    item->setThumbURL("http://img/x?SizeX=1&SizeY=1");
    item->setThumbFileName("INFO/cover.jpg");
    // The column holds whole seconds. The extra 999999 microseconds show that the fraction is cut
    // off, not rounded: the row has 370000000 rather than 370000001, and the second manager reads
    // back exactly 370000000 seconds.
    item->setReleaseDate(Poco::Timestamp(Poco::Int64(370000000) * 1000000 + 999999));
    item->setOrderDate(Poco::Timestamp(Poco::Int64(1500000000) * 1000000));
    // Stored as a blob of four bytes per category, lowest byte first, so 0x01020304 becomes
    // 04030201 in the hex text below. 0xFFFFFFFF shows that the top bit survives the way there and
    // back.
    item->setCategories({1, 0x01020304, 0xFFFFFFFF});
    item->setSummary("<p>Submarine</p>");
    // This call also writes the row; the test has not called DBinsert, yet the id is set
    // afterwards.
    lib.manager.addItem(item, true);

    EXPECT_EQ(item->getContentId(), "abc-00"); // kept: the project id is not 0
    EXPECT_NE(item->getId(), 0u);
    EXPECT_EQ(query(lib.database, "SELECT ContentId, ProjectId, ShopId, StorageStatus, Type, MetaDataValid, Title, "
                                  "LocalFileName, Director, Year, ReleaseDate, OrderDate, hex(Categories), "
                                  "Visibility, ExpirationDate, LastAccessDate, Summary FROM Items"),
              "abc-00|-1|-3|0|0|0|Das Boot|/films/Das Boot.vellmobile|W. Petersen|1981|370000000|1500000000|"
              "0100000004030201FFFFFFFF|0|0|0|<p>Submarine</p>");

    // A separate manager on the same status path has none of the first one's objects, so what it
    // finds can only have come from the database.
    ContentManager second;
    second.setStatusPath(lib.statusPath);
    second.initDataBase();
    ContentItem* back = second.findItemByID("abc-00");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getId(), item->getId());
    EXPECT_EQ(back->getProjectId(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_TRUE(back->isCloudAvailable());
    EXPECT_EQ(back->getShopId(), -3);
    EXPECT_EQ(back->getServerRecord(), "<MyContent/>");
    EXPECT_EQ(back->getTitle(), "Das Boot");
    EXPECT_EQ(back->getDirector(), "W. Petersen");
    EXPECT_EQ(back->getYear(), 1981);
    EXPECT_EQ(back->getThumbURL(), "http://img/x?SizeX=1&SizeY=1");
    EXPECT_EQ(back->getThumbFileName(), "INFO/cover.jpg");
    EXPECT_EQ(back->getReleaseDate().epochMicroseconds(), Poco::Int64(370000000) * 1000000);
    EXPECT_EQ(back->getCategories(), (std::vector<Poco::UInt32>{1, 0x01020304, 0xFFFFFFFF}));
    EXPECT_EQ(back->getSummary(), "<p>Submarine</p>");
    EXPECT_EQ(back->getContentType(), ContentItem::CT_MOVIE);
    EXPECT_EQ(back->localFileName(), "/films/Das Boot.vellmobile");
    EXPECT_EQ(back->getLocation().getScheme(), "file");

    // The full write of an existing row updates it in place.
    item->setTitle("Das Boot (Director's Cut)");
    item->DBinsert();
    // The count proves that no second row was added. Since there is just one row, the plain Title
    // column beside the aggregate is that row's title.
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*), Title FROM Items"), "1|Das Boot (Director's Cut)");
}

// DBinsert is what trims the id here: a trailing "-00" is dropped when the project id is 0 and
// kept otherwise. The object and the row must agree on the result, because the content id is also
// the prefix of the item's names in the user data.
TEST(ContentItemTest, DownloadSuffixOfTheContentIdGoesOnlyForLocalTitles) {
    struct Case {
        std::string contentId;
        Poco::UInt64 projectId;
        std::string stored; // "*" for a fresh UUID
    };
    // Only one suffix goes, so "123-00-00" becomes "123-00" and not "123". With "-00" nothing
    // would be left, and the item gets a fresh UUID instead of an empty id.
    const Case cases[] = {
        {"123-00", 0, "123"}, {"123-00-00", 0, "123-00"}, {"123-00", 9, "123-00"}, {"-00", 0, "*"},
        {"ab", 0, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentId);
        // A new library for each case, since the query below has no WHERE clause and expects a
        // single row.
        Library lib;
        auto item = lib.newItem();
        item->setContentId(c.contentId);
        item->setProjectId(c.projectId);
        item->DBinsert();
        if (c.stored == "*") {
            EXPECT_EQ(item->getContentId().size(), 36u);
        } else {
            EXPECT_EQ(item->getContentId(), c.stored);
        }
        EXPECT_EQ(query(lib.database, "SELECT ContentId FROM Items"), item->getContentId());
    }
}

// An item with id 0 accepts each of these calls without an error and without touching the Items
// table. The values gathered meanwhile are not lost: the later DBinsert writes them all at once.
TEST(ContentItemTest, ItemWithoutRowChangesOnlyItsFields) {
    Library lib;
    ManagerRecorder recorder(lib.manager);
    auto item = lib.newItem();
    item->setProjectId(4);
    item->setStorageStatus(ContentItem::SS_DOWNLOADING);
    item->setLocalFileName("/other/File.mp4");
    item->markAccess();
    item->setVisibility(ContentItem::HIDDEN);
    item->DBupdateMetaData();
    item->writeUserData("rating", "5"); // no row: nothing written, no error

    EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_DOWNLOADING);
    EXPECT_EQ(item->localFileName(), "/other/File.mp4");
    EXPECT_GT(item->getLastAccessDate().epochMicroseconds(), 0);
    EXPECT_EQ(item->getVisibility(), ContentItem::HIDDEN);
    // DBupdateMetaData marks the metadata valid only when there is a row to store it in. Without
    // one it stays invalid, so that a later reading can still fill it in.
    EXPECT_FALSE(item->isMetaDataValid());
    // Comparing the whole list shows that the calls above led to one notification between them,
    // not one for each setter.
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"item:3:" + item->getContentId()});
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items"), "0");

    // The same visibility again: no notification.
    recorder.clear();
    item->setVisibility(ContentItem::HIDDEN);
    EXPECT_TRUE(recorder.events().empty());

    item->DBinsert();
    EXPECT_NE(item->getId(), 0u);
    // The 1 in the first column is SS_DOWNLOADING and the last 1 is HIDDEN, both set before the
    // row existed.
    EXPECT_EQ(query(lib.database, "SELECT StorageStatus, LocalFileName, Visibility FROM Items"),
              "1|/other/File.mp4|1");
}

// With a row, a setter reaches the database by itself, without another DBinsert. The steps build
// on each other: the location cleared by the change to SS_CLOUD is what setLocalFileName later
// fills again.
TEST(ContentItemTest, SingleColumnWritesOfAnItemWithRow) {
    Library lib;
    auto item = lib.newItem("/films/A.mp4");
    item->setProjectId(8);
    item->DBinsert();
    const std::string id = std::to_string(item->getId());

    item->setStorageStatus(ContentItem::SS_DISC);
    // SS_DISC keeps the location, as the file is still reachable there; the change to SS_CLOUD
    // below is the one that empties it in the object and in the row.
    EXPECT_EQ(query(lib.database, "SELECT StorageStatus, LocalFileName FROM Items"), "3|/films/A.mp4");
    item->setStorageStatus(ContentItem::SS_CLOUD); // clears the location
    EXPECT_EQ(item->getLocation().toString(), "");
    EXPECT_EQ(query(lib.database, "SELECT StorageStatus, LocalFileName FROM Items"), "2|");
    item->setContentType(ContentItem::CT_EXECUTABLE);
    item->setLocalFileName("/films/B.exe");
    // Both columns are read after both setters, so this line does not tell which of the two calls
    // wrote the type.
    EXPECT_EQ(query(lib.database, "SELECT LocalFileName, Type FROM Items"), "/films/B.exe|6");
    item->DBupdateMetaData();
    EXPECT_TRUE(item->isMetaDataValid());
    EXPECT_EQ(query(lib.database, "SELECT MetaDataValid, LegacyAudio FROM Items"), "1|0");

    // A location of another scheme stays, but the row gets the path.
    auto remote = std::unique_ptr<ContentItem>(
        new ContentItem(&lib.manager, YEX::URI("http://host/x.vellmobile"), ContentItem::CT_MOVIE, false));
    remote->setLocalFileName("/tmp/x.vellmobile");
    EXPECT_EQ(remote->getLocation().toString(), "http://host/x.vellmobile");

    // The access goes to the row and, for an item with a row, to its user
    // data as an ISO 8601 date in UTC.
    item->markAccess();
    // The time of the access cannot be predicted, so the test asks only whether the column left
    // its default of 0.
    EXPECT_EQ(query(lib.database, "SELECT LastAccessDate > 0 FROM Items"), "1");
    // A date of the form yyyy-mm-ddThh:mm:ssZ has 20 characters, and SQLite counts from 1, so
    // substr from 20 gives just the final Z. The single result line also shows that none of the
    // earlier setters left anything in the user data.
    EXPECT_EQ(query(lib.database, "SELECT name, length(content), substr(content, 20) FROM UserData"),
              item->getContentId() + "/LastAccess|20|Z");
}

TEST(ContentItemTest, FailedStatusWriteLeavesTheStatus) {
    Library lib;
    auto item = lib.newItem("/films/A.mp4");
    item->DBinsert();
    // Dropping the table from outside makes the next write of the manager's open database fail.
    ASSERT_EQ(sqlite(lib.database, "DROP TABLE Items").exitCode, 0);
    EXPECT_ANY_THROW(item->setStorageStatus(ContentItem::SS_CLOUD));
    // The status must not claim something the row never received, so it still has its old value
    // after the exception.
    EXPECT_EQ(item->getStorageStatus(), ContentItem::SS_LOCAL);
    EXPECT_EQ(item->getLocation().toString(), ""); // the cleared location stays cleared
}

// remove deletes the file and its metadata file in every case; the project id decides what is left
// of the item. A title of the account falls back to SS_CLOUD and stays valid, hidden if asked,
// while a local title has nowhere else to be and becomes invalid with its status unchanged.
TEST(ContentItemTest, RemoveAndStorageCheck) {
    struct Case {
        const char* name;
        Poco::UInt64 projectId;
        bool hide;
        std::vector<std::string> changes;
        ContentItem::StorageStatus status;
        ContentItem::Visibility visibility;
        bool invalid;
    };
    const Case cases[] = {
        {"cloud title, hide", 5, true, {"item:3", "item:2"}, ContentItem::SS_CLOUD, ContentItem::HIDDEN, false},
        {"cloud title", 5, false, {"item:3"}, ContentItem::SS_CLOUD, ContentItem::VISIBLE, false},
        {"local title", 0, false, {"item:2"}, ContentItem::SS_LOCAL, ContentItem::VISIBLE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library lib;
        const std::string file = lib.dir.file("Film.vellmobile");
        writeFile(file, "data");
        // The constructor reads this file, so it has to be well-formed XML even though it names no
        // content id.
        writeFile(file + ".fmd", "<metadata/>");
        auto item = std::unique_ptr<ContentItem>(
            new ContentItem(&lib.manager, fileURI(file), ContentItem::CT_VIDEO_FILE, false));
        item->setProjectId(c.projectId);
        // Attached only after the project id is set, so that the list holds nothing but what
        // remove causes.
        ManagerRecorder recorder(lib.manager);
        item->remove(c.hide);
        std::vector<std::string> changes;
        for (const std::string& e : recorder.events()) {
            // Events end in the content id, a random UUID here. The first six characters, such as
            // "item:3", are the part that can be compared.
            changes.push_back(e.substr(0, 6));
        }
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(item->getStorageStatus(), c.status);
        EXPECT_EQ(item->getVisibility(), c.visibility);
        EXPECT_EQ(item->isInvalid(), c.invalid);
        EXPECT_FALSE(Poco::File(file).exists());
        EXPECT_FALSE(Poco::File(file + ".fmd").exists());
    }
}

// Three items with rows: one whose file exists, a local one whose file was never written, and one
// of the account that also lacks its file. Only the second is dropped; the third becomes a cloud
// title and keeps its row.
TEST(ContentItemTest, StorageCheckDropsVanishedLocalTitlesWithTheirRows) {
    Library lib;
    const std::string file = lib.dir.file("Here.mp4");
    writeFile(file, "data");
    auto present = std::unique_ptr<ContentItem>(
        new ContentItem(&lib.manager, fileURI(file), ContentItem::CT_VIDEO_FILE, false));
    auto gone = lib.newItem(lib.dir.file("Gone.mp4"));
    auto goneCloud = lib.newItem(lib.dir.file("GoneToo.mp4"));
    goneCloud->setProjectId(3);
    for (ContentItem* item : {present.get(), gone.get(), goneCloud.get()}) {
        item->DBinsert();
    }
    // The chapters are put in directly, one for each item without a file, to see whether deleting
    // a row takes along its own chapters and no others.
    sqlite(lib.database, "INSERT INTO ItemChapters (item, title, runtime) VALUES (" + std::to_string(gone->getId()) +
                             ", 'c', 1000), (" + std::to_string(goneCloud->getId()) + ", 'd', 1000)");

    EXPECT_TRUE(present->checkStorage());
    EXPECT_FALSE(gone->checkStorage());
    EXPECT_TRUE(gone->isInvalid());
    EXPECT_TRUE(goneCloud->checkStorage());
    EXPECT_EQ(goneCloud->getStorageStatus(), ContentItem::SS_CLOUD);
    // Three rows were inserted and only that of the vanished local title is gone. Below, its
    // chapter 'c' went with it and 'd' remains.
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items"), "2");
    EXPECT_EQ(query(lib.database, "SELECT title FROM ItemChapters"), "d");

    // An invalidated item that forgot its row deletes nothing.
    present->invalidate(true);
    EXPECT_EQ(present->getId(), 0u);
    // The file of this item still exists, so the answer is false because the item is invalid, not
    // because of its storage.
    EXPECT_FALSE(present->checkStorage());
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items"), "2");
}

// An image URL is preferred, with its size parameters adapted to the wanted size. Without one, a
// local title with a cover in its package gets a cmip address built from its content id, and in
// the other cases the result is empty.
TEST(ContentItemTest, CoverURL) {
    struct Case {
        std::string thumbURL;
        std::string thumbFile;
        Poco::UInt64 projectId;
        ContentItem::ImageType type;
        std::string expected;
    };
    // Another parameter stands between the two sizes, so the cases show that each value is
    // replaced in place: SizeX=128 becomes 64 or 512 and fmt=png stays. A URL with only one of the
    // two sizes is left as it is, and so is one for the original size.
    const std::string sized = "http://img.example/c.jpg?id=4&SizeX=128&fmt=png&SizeY=128";
    const Case cases[] = {
        {sized, "", 0, ContentItem::IMAGE_SMALL, "http://img.example/c.jpg?id=4&SizeX=64&fmt=png&SizeY=64"},
        {sized, "", 0, ContentItem::IMAGE_LARGE, "http://img.example/c.jpg?id=4&SizeX=512&fmt=png&SizeY=512"},
        {sized, "", 0, ContentItem::IMAGE_ORIGINAL, sized},
        {sized, "", 0, static_cast<ContentItem::ImageType>(3), sized},
        {"http://img.example/c.jpg?SizeX=10", "", 0, ContentItem::IMAGE_SMALL, "http://img.example/c.jpg?SizeX=10"},
        {"http://img.example/c.jpg?SizeY=10", "", 9, ContentItem::IMAGE_LARGE, "http://img.example/c.jpg?SizeY=10"},
        {"", "INFO/cover.jpg", 0, ContentItem::IMAGE_SMALL, "cmip://item/the-id"},
        {"", "INFO/cover.jpg", 9, ContentItem::IMAGE_SMALL, ""}, // a cloud title keeps to its URL
        {"", "", 0, ContentItem::IMAGE_LARGE, ""},
    };
    ContentManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thumbURL + " " + c.thumbFile);
        ContentItem item(&manager, YEX::URI(), ContentItem::CT_MOVIE, false);
        item.setContentId("the-id");
        item.setThumbURL(c.thumbURL);
        item.setThumbFileName(c.thumbFile);
        item.setProjectId(c.projectId);
        EXPECT_EQ(item.getImageURL(c.type), c.expected);
    }
}

// The page frame is added around the filtered summary, and an item without a summary gives an
// empty string instead of an empty page, so a caller can test for it.
TEST(ContentItemTest, SummaryPageFramesTheFilteredSummary) {
    const std::string head = "<!DOCTYPE html>\n<html>\n<head><style>body {  font-family: Sans-Serif; font-size: "
                             "small; text-align: justify; }</style></head>\n<body>\n";
    const std::string tail = "\n</body></html>";
    ContentManager manager;
    ContentItem item(&manager, YEX::URI(), ContentItem::CT_MOVIE, false);
    // The filter treats the two elements differently: the paragraph stays with its attribute and
    // its upper case, while the div loses its tags and its onclick but keeps its text.
    item.setSummary("<P CLASS=\"lead\">Hello</P><div onclick=\"x()\">there</div>");
    EXPECT_EQ(item.getSummaryHTML(), head + "<P CLASS=\"lead\">Hello</P>there" + tail);
    ContentItem empty(&manager, YEX::URI(), ContentItem::CT_MOVIE, false);
    EXPECT_EQ(empty.getSummaryHTML(), "");
}

TEST(ContentItemTest, ConstructionFromAFile) {
    TempDir dir;
    ContentManager manager;
    struct Case {
        std::string path;
        std::string title;
    };
    // At most two dotted endings are removed. "Movie.part1.mp4" loses both and becomes "Movie",
    // whereas "Three.dots.in.name" loses "name" and "in" and keeps the dot that is left.
    for (const Case& c : std::vector<Case>{{"/a/Movie.vellmobile", "Movie"},
                                           {"/a/Movie.part1.mp4", "Movie"},
                                           {"/a/Plain", "Plain"},
                                           {"/a/Three.dots.in.name", "Three.dots"}}) {
        // None of these paths exists. Asking the constructor to read the file still works, because
        // a plain video file is never examined; the package at the end of this test throws
        // instead.
        ContentItem item(&manager, fileURI(c.path), ContentItem::CT_VIDEO_FILE, true);
        EXPECT_EQ(item.getTitle(), c.title) << c.path;
        EXPECT_EQ(item.getStorageStatus(), ContentItem::SS_LOCAL);
        EXPECT_EQ(item.getMediaKind(), ContentItem::MK_UNKNOWN);
    }

    // A fresh content id is a random UUID in its text form.
    ContentItem fresh(&manager, fileURI("/a/x.mp4"), ContentItem::CT_VIDEO_FILE, false);
    const std::string id = fresh.getContentId();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
    // Eight digits, a dash, four digits and a dash come first, so index 14 is the version digit of
    // the UUID, which is 4 for a random one.
    EXPECT_EQ(id[14], '4');
    // False means only fill in a missing id, so the existing one stays; true replaces it.
    fresh.generateContentId(false);
    EXPECT_EQ(fresh.getContentId(), id);
    fresh.generateContentId(true);
    EXPECT_NE(fresh.getContentId(), id);

    // The metadata file beside the file names the content id.
    const std::string file = dir.file("Film.vellmobile");
    EXPECT_EQ(ContentItem(&manager, fileURI(file), ContentItem::CT_VIDEO_FILE, false).getMetadataFilename(),
              file + ".fmd");
    // A name without an extension gets two dots, so take the path from getMetadataFilename rather
    // than appending ".fmd" by hand.
    EXPECT_EQ(ContentItem(&manager, fileURI("/a/Plain"), ContentItem::CT_VIDEO_FILE, false).getMetadataFilename(),
              "/a/Plain..fmd");
    writeFile(file + ".fmd", "<metadata><ContentID>777-00</ContentID></metadata>");
    // The "-00" suffix is already dropped while the constructor reads the file, with no DBinsert
    // involved.
    EXPECT_EQ(ContentItem(&manager, fileURI(file), ContentItem::CT_VIDEO_FILE, false).getContentId(), "777");
    writeFile(file + ".fmd", "<metadata><ContentID>");
    // An unreadable metadata file is an error and not a missing id: the exception leaves the
    // constructor and no item comes into being.
    EXPECT_THROW(ContentItem(&manager, fileURI(file), ContentItem::CT_VIDEO_FILE, false), Poco::Exception);

    // A package is read at once: without its file there is no item.
    EXPECT_THROW(ContentItem(&manager, fileURI("/a/b.zip"), ContentItem::CT_UNKNOWN, true),
                 Poco::FileNotFoundException);
}

// The types are given as numbers because these are the values the Type column stores; renumbering
// the enumerators would make existing rows load as other types.
TEST(ContentItemTest, ContentTypesAndException) {
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 255}) {
        const bool video = type == 0 || type == 1 || type == 4 || type == 8;
        EXPECT_EQ(ContentItem::isContentTypeVideo(static_cast<ContentItem::ContentType>(type)), video) << type;
    }

    YEX::ContentTypeUnsupportedException exc("Item type unknown", 12);
    EXPECT_STREQ(exc.name(), "Unsupported Content");
    EXPECT_EQ(exc.displayText(), "Unsupported Content: Item type unknown");
    // The code travels beside the message and does not appear in the display text.
    EXPECT_EQ(exc.code(), 12);
    EXPECT_NE(std::string(exc.className()).find("ContentTypeUnsupportedException"), std::string::npos);
    std::unique_ptr<Poco::Exception> copy(exc.clone());
    // The copy is held through the base class, so this passes only if clone and rethrow are both
    // overridden to keep the derived type. With the base versions a handler for the derived type
    // would miss it.
    EXPECT_THROW(copy->rethrow(), YEX::ContentTypeUnsupportedException);
    try {
        throw YEX::ContentTypeUnsupportedException();
    } catch (const Poco::Exception& e) {
        EXPECT_STREQ(e.what(), "Unsupported Content");
    }
}

// The two mappings are not inverses. CT_EXECUTABLE goes out as "lutSoftware" and comes back as
// CT_SOFTWARE, and CT_VIDEO_FILE goes out as "lutUnknown". Mind that "lutMovie" stands for CT_DVD,
// while CT_MOVIE is "lutMobileMovie".
TEST(ContentItemTest, UploadTypes) {
    struct Case {
        ContentItem::ContentType type;
        std::string upload;
    };
    for (const Case& c : std::vector<Case>{{ContentItem::CT_MOVIE, "lutMobileMovie"},
                                           {ContentItem::CT_VIDEO_FILE, "lutUnknown"},
                                           {ContentItem::CT_AUDIO_COLLECTION, "lutAudioCollection"},
                                           {ContentItem::CT_PACKAGE, "lutVellPackage"},
                                           {ContentItem::CT_DVD, "lutMovie"},
                                           {ContentItem::CT_SOFTWARE, "lutSoftware"},
                                           {ContentItem::CT_EXECUTABLE, "lutSoftware"},
                                           {ContentItem::CT_EPUB, "lutEPub"},
                                           {ContentItem::CT_VR, "lutMovieVR"},
                                           {ContentItem::CT_UNKNOWN, "lutUnknown"}}) {
        EXPECT_EQ(ContentItem::contentTypeToLocalUploadType(c.type), c.upload) << c.type;
    }
    struct Back {
        std::string upload;
        ContentItem::ContentType type;
    };
    // Two names lead to CT_MOVIE, though only "lutMobileMovie" is ever produced for it. The
    // comparison is case-sensitive, so "lutepub" is not recognised, and a name without a mapping
    // gives CT_UNKNOWN rather than an exception.
    for (const Back& c : std::vector<Back>{{"lutMobileMovie", ContentItem::CT_MOVIE},
                                           {"lutMovieHD", ContentItem::CT_MOVIE},
                                           {"lutMovie", ContentItem::CT_DVD},
                                           {"lutAudioCollection", ContentItem::CT_AUDIO_COLLECTION},
                                           {"lutVellPackage", ContentItem::CT_PACKAGE},
                                           {"lutSoftware", ContentItem::CT_SOFTWARE},
                                           {"lutEPub", ContentItem::CT_EPUB},
                                           {"lutMovieVR", ContentItem::CT_VR},
                                           {"lutepub", ContentItem::CT_UNKNOWN},
                                           {"lutTrailer", ContentItem::CT_UNKNOWN}}) {
        EXPECT_EQ(ContentItem::localUploadTypeToContentType(c.upload), c.type) << c.upload;
    }
}
