// How an item takes over what package identification learns: the preset
// type, the types never examined, the title metadata of local titles and
// of titles of the account, the metadata write, errors and what the item
// keeps of them, and the cover bytes. Packages are written by python3
// zipfile and Info-ZIP zip.
#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"

#include "library/item/ContentItem.h"

#include <Poco/Exception.h>

#include <map>
#include <sstream>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::ContentManager;

TEST(ContentItemPackageTest, ErrorsReachTheCallerAndTheItemKeepsWhatWasLearnt) {
    TempDir dir;
    ContentManager manager;
    const std::string work = dir.file("work");
    struct Case {
        std::string name;
        ContentItem::ContentType preset;
        Entries entries;
        std::string error;
        ContentItem::ContentType type;
        ContentItem::MediaKind kind;
        bool legacyAudio;
        std::string packageDocumentPath;
    };
    const std::vector<Case> cases = {
        // A type the file extension gave stays.
        {"vr", ContentItem::CT_VR, {{"Version.xml", versionXml("QT", "")}}, "", ContentItem::CT_VR,
         ContentItem::MK_VIDEO, false, ""},
        {"audio-2", ContentItem::CT_UNKNOWN, {{"VellAudio.xml", audioXml("2")}}, "Unsupported audio file version",
         ContentItem::CT_AUDIO_COLLECTION, ContentItem::MK_UNKNOWN, false, ""},
        {"package-preset-version-file", ContentItem::CT_PACKAGE, {{"Version.xml", versionXml("QT", "")}},
         "Unsupported package file version", ContentItem::CT_PACKAGE, ContentItem::MK_UNKNOWN, false, ""},
        {"epub-missing-opf", ContentItem::CT_UNKNOWN,
         {{"META-INF/container.xml", containerXml("OEBPS/content.opf")}}, "File not found", ContentItem::CT_EPUB,
         ContentItem::MK_UNKNOWN, false, "OEBPS/content.opf"},
        // The marker was read before the description failed.
        {"dvd-bad-description", ContentItem::CT_UNKNOWN,
         {{"Version.xml", versionXml("MPEG2", "AC3")}, {"INFO/content.xml", "<Movie><Titles>"}}, "XML Error",
         ContentItem::CT_DVD, ContentItem::MK_VIDEO, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name + ".pkg");
        pythonZip(work, file, c.entries);
        ContentItem item(&manager, fileURI(file), c.preset, false);
        EXPECT_EQ(messageOf([&] { item.refreshFileInformation(); }), c.error);
        EXPECT_EQ(item.getContentType(), c.type);
        EXPECT_EQ(item.getMediaKind(), c.kind);
        EXPECT_EQ(item.hasLegacyAudio(), c.legacyAudio);
        EXPECT_EQ(item.getPackageDocumentPath(), c.packageDocumentPath);
        EXPECT_EQ(item.getTitle(), c.name);
        // The constructor that reads the package lets the same error out.
        if (!c.error.empty()) {
            EXPECT_EQ(messageOf([&] { ContentItem(&manager, fileURI(file), c.preset, true); }), c.error);
        }
    }
}

TEST(ContentItemPackageTest, PlainVideosAndExecutablesAreNeverExamined) {
    TempDir dir;
    ContentManager manager;
    const std::string text = dir.file("notes.zip");
    writeFile(text, "just some text, no archive at all");
    for (ContentItem::ContentType preset : {ContentItem::CT_VIDEO_FILE, ContentItem::CT_EXECUTABLE}) {
        ContentItem item(&manager, fileURI(text), preset, true);
        EXPECT_EQ(item.getContentType(), preset);
        std::istringstream package("not read either");
        item.refreshFileInformation(package);
        EXPECT_EQ(item.getContentType(), preset);
    }
    // An item preset to a software archive that starts with "MZ" becomes
    // an executable.
    const std::string exe = dir.file("tool.zip");
    writeFile(exe, std::string("MZ\x90\x00\x03", 5) + std::string(200, '\0'));
    ContentItem tool(&manager, fileURI(exe), ContentItem::CT_SOFTWARE, true);
    EXPECT_EQ(tool.getContentType(), ContentItem::CT_EXECUTABLE);
    EXPECT_EQ(tool.getMediaKind(), ContentItem::MK_UNKNOWN);
}

TEST(ContentItemPackageTest, DescriptionGivesALocalTitleItsMetadata) {
    TempDir dir;
    ContentManager manager;
    const std::string work = dir.file("work");
    const std::string pages = dir.file("pages.vellpackage");
    pythonZip(work, pages,
              {{"VellPackage.xml", packageXml("1")},
               {"INFO/content.xml",
                contentXml("utf-8", "Pages", "2004", "", "p/c.png",
                           "<data identifier=\"PresentationFileName\">CONTENT/index.html</data>")}});
    ContentItem item(&manager, fileURI(pages), ContentItem::CT_UNKNOWN, true);
    EXPECT_EQ(item.getTitle(), "Pages");
    EXPECT_EQ(item.getYear(), 2004);
    EXPECT_EQ(item.getDirector(), "");
    EXPECT_EQ(item.getThumbFileName(), "INFO/p/c.png");
    EXPECT_EQ(item.getPackageMetadata(),
              (std::map<std::string, std::string>{{"PresentationFileName", "CONTENT/index.html"}}));
    // Without a row nothing is stored, so the metadata stays to be read.
    EXPECT_FALSE(item.isMetaDataValid());

    // An empty original title keeps the title of the file name.
    const std::string untitled = dir.file("untitled.vellmobile");
    pythonZip(work, untitled,
              {{"Version.xml", versionXml("QT", "")},
               {"INFO/content.xml", contentXml("utf-8", "", "1980", "Ann", "")}});
    ContentItem film(&manager, fileURI(untitled), ContentItem::CT_UNKNOWN, true);
    EXPECT_EQ(film.getTitle(), "untitled");
    EXPECT_EQ(film.getYear(), 1980);
    EXPECT_EQ(film.getDirector(), "Ann");
    EXPECT_TRUE(film.getPackageMetadata().empty());
}

TEST(ContentItemPackageTest, StoredMetadataAndCloudTitlesKeepTheirRecord) {
    ManagerOnTemp temp;
    temp.manager.initDataBase();
    const std::string work = temp.dir.file("work");
    const std::string file = temp.dir.file("Album.vellaudio");
    pythonZip(work, file,
              {{"VellAudio.xml", audioXml("1")},
               {"INFO/content.xml",
                contentXml("utf-8", "Album", "2001", "Band", "front.jpg",
                           "<data identifier=\"IsMusic\">1</data>")}});

    // The first reading with a row stores the metadata.
    ContentItem item(&temp.manager, fileURI(file), ContentItem::CT_UNKNOWN, false);
    item.DBinsert();
    item.refreshFileInformation();
    EXPECT_EQ(item.getMediaKind(), ContentItem::MK_MUSIC);
    EXPECT_TRUE(item.isMetaDataValid());
    EXPECT_EQ(query(temp.database, "SELECT Title, Type, Year, Director, ThumbFileName, MetaDataValid FROM Items"),
              "Album|2|2001|Band|INFO/front.jpg|1");

    // Once valid, the stored fields stay; the music flag still counts.
    item.setTitle("Renamed");
    item.setThumbFileName("kept.jpg");
    item.refreshFileInformation();
    EXPECT_EQ(item.getTitle(), "Renamed");
    EXPECT_EQ(item.getThumbFileName(), "kept.jpg");
    EXPECT_EQ(item.getMediaKind(), ContentItem::MK_MUSIC);

    // A title of the account takes only the cover, the music flag and the
    // package metadata from the package.
    ContentItem cloud(&temp.manager, YEX::URI(), ContentItem::CT_AUDIO_COLLECTION, false);
    cloud.setProjectId(99);
    cloud.setTitle("Service Title");
    cloud.setDirector("Service Artist");
    cloud.setYear(1970);
    std::istringstream description(contentXml(
        "utf-8", "Package Title", "2001", "Band", "front.jpg",
        "<data identifier=\"IsMusic\">1</data><data identifier=\"PresentationFileName\">a.html</data>"));
    cloud.parseVellMetaData(description);
    EXPECT_EQ(cloud.getTitle(), "Service Title");
    EXPECT_EQ(cloud.getDirector(), "Service Artist");
    EXPECT_EQ(cloud.getYear(), 1970);
    EXPECT_EQ(cloud.getThumbFileName(), "INFO/front.jpg");
    EXPECT_EQ(cloud.getMediaKind(), ContentItem::MK_MUSIC);
    EXPECT_EQ(cloud.getPackageMetadata().at("PresentationFileName"), "a.html");
}

TEST(ContentItemPackageTest, EPubBook) {
    ManagerOnTemp temp;
    temp.manager.initDataBase();
    const std::string work = temp.dir.file("work");

    const std::string book = temp.dir.file("Book.epub");
    epubBook(work, book);
    ContentItem item(&temp.manager, fileURI(book), ContentItem::CT_UNKNOWN, true);
    EXPECT_EQ(item.getContentType(), ContentItem::CT_EPUB);
    EXPECT_EQ(item.getMediaKind(), ContentItem::MK_EBOOK);
    EXPECT_EQ(item.getPackageDocumentPath(), "OEBPS/content.opf");
    EXPECT_EQ(item.getTitle(), "Der Pr\xC3\xBC" "fer");
    EXPECT_EQ(item.getDirector(), "Ada Writer");
    EXPECT_EQ(item.getYear(), 2011);
    EXPECT_EQ(item.getThumbFileName(), "OEBPS/images/cover.jpg");
    const std::vector<unsigned char> cover = item.extractImageData(ContentItem::IMAGE_LARGE);
    EXPECT_EQ(std::string(cover.begin(), cover.end()), EPUB_COVER_BYTES);

    // A document without a date leaves the year; the creator is taken also
    // when empty.
    ContentItem reader(&temp.manager, fileURI("/none.epub"), ContentItem::CT_EPUB, false);
    reader.setYear(1234);
    reader.setDirector("Someone");
    std::istringstream undated(opfXml("T", "", "", "c1", "cover.png"));
    reader.parseEPubMetaData(undated);
    EXPECT_EQ(reader.getTitle(), "T");
    EXPECT_EQ(reader.getYear(), 1234);
    EXPECT_EQ(reader.getDirector(), "");
    EXPECT_EQ(reader.getThumbFileName(), "cover.png");
    // Once the metadata is stored the document is not even parsed.
    reader.DBinsert();
    reader.DBupdateMetaData();
    std::istringstream malformed("<package><metadata>");
    EXPECT_NO_THROW(reader.parseEPubMetaData(malformed));
    EXPECT_EQ(reader.getTitle(), "T");

    // A book with a description as well: with a row, the package
    // document's metadata is stored first and the description's title no
    // longer counts; without one, the description's title is the last word.
    const std::string both = temp.dir.file("Both.epub");
    pythonZip(work, both,
              {{"META-INF/container.xml", containerXml("content.opf")},
               {"content.opf", opfXml("Book Title", "Writer", "2011", "c", "c.jpg")},
               {"INFO/content.xml", contentXml("utf-8", "Described Title", "1999", "Describer", "")}});
    ContentItem withoutRow(&temp.manager, fileURI(both), ContentItem::CT_UNKNOWN, true);
    EXPECT_EQ(withoutRow.getTitle(), "Described Title");
    EXPECT_EQ(withoutRow.getYear(), 1999);
    ContentItem withRow(&temp.manager, fileURI(both), ContentItem::CT_UNKNOWN, false);
    withRow.DBinsert();
    withRow.refreshFileInformation();
    EXPECT_EQ(withRow.getTitle(), "Book Title");
    EXPECT_EQ(withRow.getYear(), 2011);
    EXPECT_EQ(withRow.getThumbFileName(), "c.jpg");
    EXPECT_EQ(query(temp.database, "SELECT Title, Type, Director FROM Items WHERE id = " +
                                       std::to_string(withRow.getId())),
              "Book Title|7|Writer");
}

TEST(ContentItemPackageTest, CoverBytesComeFromTheLocalPackage) {
    TempDir dir;
    ContentManager manager;
    const std::string work = dir.file("work");
    std::string png = "\x89PNG\r\n\x1A\n";
    for (int i = 0; i < 5000; ++i) {
        png += static_cast<char>(i * 7);
    }
    const std::string file = dir.file("Film.vellmobile");
    pythonZip(work, file,
              {{"Version.xml", versionXml("QT", "")},
               {"INFO/content.xml", contentXml("utf-8", "Film", "2000", "D", "cover.png")},
               {"INFO/cover.png", png}});
    ContentItem item(&manager, fileURI(file), ContentItem::CT_UNKNOWN, true);
    for (ContentItem::ImageType type : {ContentItem::IMAGE_SMALL, ContentItem::IMAGE_ORIGINAL}) {
        const std::vector<unsigned char> bytes = item.extractImageData(type);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), png);
    }
    // A cover file name the package lacks, and a title only in the cloud.
    item.setThumbFileName("INFO/other.png");
    EXPECT_TRUE(item.extractImageData(ContentItem::IMAGE_ORIGINAL).empty());
    item.setThumbFileName("INFO/cover.png");
    item.setStorageStatus(ContentItem::SS_CLOUD);
    EXPECT_TRUE(item.extractImageData(ContentItem::IMAGE_ORIGINAL).empty());

    // A picture that inflates past its limit is refused.
    const std::string big = dir.file("Big.vellmobile");
    paddedZip(work, big,
              {{"Version.xml", versionXml("QT", ""), 0},
               {"INFO/content.xml", contentXml("utf-8", "Big", "2001", "D", "cover.jpg"), 0},
               {"INFO/cover.jpg", "\xFF\xD8", (std::size_t(32) << 20) - 1}});
    ContentItem bigItem(&manager, fileURI(big), ContentItem::CT_UNKNOWN, true);
    EXPECT_EQ(bigItem.getThumbFileName(), "INFO/cover.jpg");
    EXPECT_EQ(messageOf([&] { bigItem.extractImageData(ContentItem::IMAGE_ORIGINAL); }), "Package entry too large");
}
