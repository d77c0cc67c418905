// Identification of package files and their metadata, against packages
// that python3 zipfile and Info-ZIP zip write.
#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"

#include "library/item/ContentItem.h"
#include "base/FileReadStream.h"
#include "base/ZipArchive.h"
#include "export/ContentExportHelperApp.h"
#include "net/ContentHelperSOAP.h"

#include <Poco/Exception.h>

#include <memory>
#include <sstream>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::ContentManager;

namespace {

// The message of the Poco exception that the call throws, without the
// argument that some add after ": " ("" when none).
template <typename F>
std::string messageOf(F call) {
    try {
        call();
    } catch (const Poco::Exception& e) {
        const std::string message = e.message();
        return message.substr(0, message.find(": "));
    }
    return std::string();
}

const char* const WIN1252_TITLE = "Caf\xE9 \x80 Noir";       // "Café € Noir"
const char* const UTF8_TITLE = "Caf\xC3\xA9 \xE2\x82\xAC Noir";
const char* const WIN1252_DIRECTOR = "J\xFCrgen \x8A\x9E" "d\x9F" "y"; // Š ž Ÿ: not in Latin-1
const char* const UTF8_DIRECTOR = "J\xC3\xBCrgen \xC5\xA0\xC5\xBE" "d\xC5\xB8y";

} // namespace

TEST(PackageIdentificationTest, MarkersDecideTypeMediaKindAndVersion) {
    TempDir dir;
    ContentManager manager;
    const std::string work = dir.file("work");
    const std::string opf = opfXml("Book", "Author", "2011", "cover", "images/cover.jpg");

    struct Case {
        std::string name;
        ContentItem::ContentType preset;
        Entries entries;
        ContentItem::ContentType type;
        ContentItem::MediaKind kind;
        bool legacyAudio;
        std::string error; // the message, when identification fails
    };
    const std::vector<Case> cases = {
        {"qt", ContentItem::CT_UNKNOWN, {{"Version.xml", versionXml("QT", "MP2")}}, ContentItem::CT_MOVIE,
         ContentItem::MK_VIDEO, false, ""},
        {"dvd-aac", ContentItem::CT_UNKNOWN, {{"Version.xml", versionXml("MPEG2", "AAC")}}, ContentItem::CT_DVD,
         ContentItem::MK_VIDEO, false, ""},
        {"dvd-legacy", ContentItem::CT_UNKNOWN, {{"VERSION.XML", versionXml("MPEG2", "AC3")}}, ContentItem::CT_DVD,
         ContentItem::MK_VIDEO, true, ""},
        {"no-formats", ContentItem::CT_UNKNOWN, {{"Version.xml", versionXml("", "")}}, ContentItem::CT_DVD,
         ContentItem::MK_VIDEO, true, ""},
        {"vr-qt", ContentItem::CT_VR, {{"Version.xml", versionXml("QT", "")}}, ContentItem::CT_VR,
         ContentItem::MK_VIDEO, false, ""},
        {"vr-legacy", ContentItem::CT_VR, {{"Version.xml", versionXml("MPEG2", "")}}, ContentItem::CT_DVD,
         ContentItem::MK_VIDEO, true, ""},
        {"movie-preset-legacy", ContentItem::CT_MOVIE, {{"Version.xml", versionXml("MPEG2", "MP2")}},
         ContentItem::CT_DVD, ContentItem::MK_VIDEO, true, ""},
        {"audio-1", ContentItem::CT_UNKNOWN, {{"VellAudio.xml", audioXml("1")}}, ContentItem::CT_AUDIO_COLLECTION,
         ContentItem::MK_AUDIO_BOOK, false, ""},
        {"audio-2", ContentItem::CT_UNKNOWN, {{"VellAudio.xml", audioXml("2")}}, ContentItem::CT_AUDIO_COLLECTION,
         ContentItem::MK_UNKNOWN, false, "Unsupported audio file version"},
        {"audio-none", ContentItem::CT_UNKNOWN, {{"VellAudio.xml", audioXml("")}},
         ContentItem::CT_AUDIO_COLLECTION, ContentItem::MK_UNKNOWN, false, "Unsupported audio file version"},
        {"package-1", ContentItem::CT_UNKNOWN, {{"VellPackage.xml", packageXml("1")}}, ContentItem::CT_PACKAGE,
         ContentItem::MK_UNKNOWN, false, ""},
        {"package-2", ContentItem::CT_UNKNOWN, {{"VellPackage.xml", packageXml("2")}}, ContentItem::CT_PACKAGE,
         ContentItem::MK_UNKNOWN, false, "Unsupported package file version"},
        {"package-none", ContentItem::CT_UNKNOWN, {{"VellPackage.xml", packageXml("")}}, ContentItem::CT_PACKAGE,
         ContentItem::MK_UNKNOWN, false, "Unsupported package file version"},
        {"package-preset-version-file", ContentItem::CT_PACKAGE, {{"Version.xml", versionXml("QT", "")}},
         ContentItem::CT_PACKAGE, ContentItem::MK_UNKNOWN, false, "Unsupported package file version"},
        {"version-before-audio", ContentItem::CT_UNKNOWN,
         {{"VellAudio.xml", audioXml("1")}, {"Version.xml", versionXml("QT", "")}}, ContentItem::CT_MOVIE,
         ContentItem::MK_VIDEO, false, ""},
        {"epub", ContentItem::CT_UNKNOWN,
         {{"mimetype", "application/epub+zip"},
          {"META-INF/container.xml", containerXml("OEBPS/content.opf")},
          {"OEBPS/content.opf", opf}},
         ContentItem::CT_EPUB, ContentItem::MK_EBOOK, false, ""},
        {"epub-no-rootfile", ContentItem::CT_UNKNOWN,
         {{"META-INF/container.xml", "<container><rootfiles/></container>"}}, ContentItem::CT_EPUB,
         ContentItem::MK_UNKNOWN, false, "Unsupported epub format"},
        {"epub-missing-opf", ContentItem::CT_UNKNOWN,
         {{"META-INF/container.xml", containerXml("OEBPS/content.opf")}}, ContentItem::CT_EPUB,
         ContentItem::MK_UNKNOWN, false, "File not found"},
        {"installer", ContentItem::CT_UNKNOWN, {{"bin/tool", "x"}, {"SETUP.PKG", "pkg"}}, ContentItem::CT_SOFTWARE,
         ContentItem::MK_APPLICATION, false, ""},
        {"archive", ContentItem::CT_UNKNOWN, {{"readme.txt", "x"}, {"sub/setup.pkg", "y"}},
         ContentItem::CT_SOFTWARE, ContentItem::MK_ARCHIVE, false, ""},
        {"preset-software-with-marker", ContentItem::CT_SOFTWARE, {{"VellPackage.xml", packageXml("1")}},
         ContentItem::CT_SOFTWARE, ContentItem::MK_UNKNOWN, false, "Invalid file type in version check"},
        {"malformed-marker", ContentItem::CT_UNKNOWN, {{"Version.xml", "<versioninfo><videoformat>"}},
         ContentItem::CT_MOVIE, ContentItem::MK_UNKNOWN, false, "XML Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name + ".pkg");
        pythonZip(work, file, c.entries, c.name != "installer");
        ContentItem item(&manager, fileURI(file), c.preset, false);
        const std::string error = messageOf([&] { item.refreshFileInformation(); });
        EXPECT_EQ(error, c.error);
        // Also after an error the item keeps what it learnt (the type).
        EXPECT_EQ(item.getContentType(), c.type);
        EXPECT_EQ(item.getMediaKind(), c.kind);
        EXPECT_EQ(item.hasLegacyAudio(), c.legacyAudio);
        // The constructor that reads the package lets the same error out.
        if (!c.error.empty()) {
            EXPECT_EQ(messageOf([&] { ContentItem(&manager, fileURI(file), c.preset, true); }), c.error);
        }
    }
}

TEST(PackageIdentificationTest, FilesThatAreNoPackages) {
    TempDir dir;
    ContentManager manager;
    const std::string exe = dir.file("tool.zip");
    writeFile(exe, std::string("MZ\x90\x00\x03", 5) + std::string(200, '\0'));
    const std::string text = dir.file("notes.zip");
    writeFile(text, "just some text, no archive at all");
    const std::string tiny = dir.file("tiny.zip");
    writeFile(tiny, "M");

    // "MZ" first makes an executable, also for an item preset to 5.
    for (ContentItem::ContentType preset : {ContentItem::CT_UNKNOWN, ContentItem::CT_SOFTWARE}) {
        ContentItem item(&manager, fileURI(exe), preset, true);
        EXPECT_EQ(item.getContentType(), ContentItem::CT_EXECUTABLE);
        EXPECT_EQ(item.getMediaKind(), ContentItem::MK_UNKNOWN);
    }
    EXPECT_EQ(messageOf([&] { ContentItem(&manager, fileURI(text), ContentItem::CT_UNKNOWN, true); }),
              "Invalid Zip Archive");
    EXPECT_EQ(messageOf([&] { ContentItem(&manager, fileURI(tiny), ContentItem::CT_UNKNOWN, true); }),
              "Invalid Zip Archive");
    // A marker whose recorded size is far larger than the archive (but
    // within the limit of such entries): the bytes that are there are
    // read, not the size the archive claims.
    const std::string lying = dir.file("lying.vellmobile");
    pythonZip(dir.file("work"), lying, {{"Version.xml", versionXml("QT", "")}}, false);
    const CommandResult patched = runPython(dir.file("work"),
                                            "import struct, sys\n"
                                            "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                            "c = b.find(b'PK\\x01\\x02')\n"
                                            "struct.pack_into('<II', b, c + 20, 0x700000, 0x700000)\n"
                                            "struct.pack_into('<II', b, 18, 0x700000, 0x700000)\n"
                                            "open(sys.argv[1], 'wb').write(b)\n",
                                            {lying});
    ASSERT_EQ(patched.exitCode, 0) << patched.output;
    EXPECT_EQ(messageOf([&] { ContentItem(&manager, fileURI(lying), ContentItem::CT_UNKNOWN, true); }),
              "Content could not be retrieved");

    // Plain videos and executables are never examined.
    for (ContentItem::ContentType preset : {ContentItem::CT_VIDEO_FILE, ContentItem::CT_EXECUTABLE}) {
        ContentItem item(&manager, fileURI(text), preset, true);
        EXPECT_EQ(item.getContentType(), preset);
    }
}

TEST(PackageIdentificationTest, DescriptionGivesTitleYearDirectorCoverAndMetadata) {
    TempDir dir;
    ContentManager manager;
    const std::string work = dir.file("work");
    const std::string custom = "<data identifier=\"PresentationFileName\">CONTENT/first.html</data>"
                               "<data identifier=\"PresentationFileName\">CONTENT/index.html</data>"
                               "<data identifier=\"Empty\"></data><data>no identifier</data>"
                               "<data identifier=\"Lang\">de</data>";
    struct Case {
        std::string name;
        Entries entries;
        std::string title;
        int year;
        std::string director;
        std::string thumb;
    };
    const std::vector<Case> cases = {
        {"win1252",
         {{"Version.xml", versionXml("QT", "")},
          {"INFO/content.xml", contentXml("windows-1252", WIN1252_TITLE, "1999", WIN1252_DIRECTOR, "cover.jpg")}},
         UTF8_TITLE,
         1999,
         UTF8_DIRECTOR,
         "INFO/cover.jpg"},
        // Anything but "utf-8" (in any case) is read as windows-1252.
        {"no-encoding",
         {{"Version.xml", versionXml("QT", "")},
          {"INFO/content.xml", contentXml("", WIN1252_TITLE, "", WIN1252_DIRECTOR, "")}},
         UTF8_TITLE,
         0,
         UTF8_DIRECTOR,
         ""},
        {"utf8",
         {{"VellPackage.xml", packageXml("1")},
          {"INFO/content.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                                   contentXml("UTF-8", UTF8_TITLE, "2004", "", "p/c.png", custom)}},
         UTF8_TITLE,
         2004,
         "",
         "INFO/p/c.png"},
        // An empty original title keeps the title of the file name.
        {"untitled",
         {{"Version.xml", versionXml("QT", "")}, {"info/CONTENT.XML", contentXml("utf-8", "", "1980", "Ann", "")}},
         "untitled",
         1980,
         "Ann",
         ""},
        // Software archives are read for their description as well.
        {"software", {{"setup.pkg", "x"}, {"INFO/content.xml", contentXml("utf-8", "Suite", "2020", "Maker", "")}},
         "Suite",
         2020,
         "Maker",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name + ".vellmobile");
        pythonZip(work, file, c.entries);
        ContentItem item(&manager, fileURI(file), ContentItem::CT_UNKNOWN, true);
        EXPECT_EQ(item.getTitle(), c.title);
        EXPECT_EQ(item.getYear(), c.year);
        EXPECT_EQ(item.getDirector(), c.director);
        EXPECT_EQ(item.getThumbFileName(), c.thumb);
        // Without a row nothing is stored, so the metadata stays to be read.
        EXPECT_FALSE(item.isMetaDataValid());
        if (c.name == "utf8") {
            const std::map<std::string, std::string> expected = {{"Lang", "de"},
                                                                 {"PresentationFileName", "CONTENT/index.html"}};
            EXPECT_EQ(item.getPackageMetadata(), expected);
        }
    }
}

TEST(PackageIdentificationTest, StoredMetadataAndCloudTitlesKeepTheirRecord) {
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

TEST(PackageIdentificationTest, EPubPackageDocument) {
    TempDir dir;
    ContentManager manager;
    const std::string work = dir.file("work");

    // A book as Info-ZIP packs it (folder entries included).
    const std::string book = dir.file("Book.epub");
    infoZip(work, book,
            {{"mimetype", "application/epub+zip"},
             {"META-INF/container.xml", containerXml("OEBPS/content.opf")},
             {"OEBPS/content.opf", opfXml("Der Pr\xC3\xBC" "fer", "Ada Writer", "2011-05-04", "cov'er",
                                          "images/cover.jpg")},
             {"OEBPS/images/cover.jpg", "\xFF\xD8jpeg bytes\xFF\xD9"}});
    ContentItem item(&manager, fileURI(book), ContentItem::CT_UNKNOWN, true);
    EXPECT_EQ(item.getContentType(), ContentItem::CT_EPUB);
    EXPECT_EQ(item.getMediaKind(), ContentItem::MK_EBOOK);
    EXPECT_EQ(item.getPackageDocumentPath(), "OEBPS/content.opf");
    EXPECT_EQ(item.getTitle(), "Der Pr\xC3\xBC" "fer");
    EXPECT_EQ(item.getDirector(), "Ada Writer");
    EXPECT_EQ(item.getYear(), 2011);
    // The cover id carries a quote: it is matched, not spliced into a query.
    EXPECT_EQ(item.getThumbFileName(), "OEBPS/images/cover.jpg");
    const std::vector<unsigned char> cover = item.extractImageData(ContentItem::IMAGE_LARGE);
    EXPECT_EQ(std::string(cover.begin(), cover.end()), "\xFF\xD8jpeg bytes\xFF\xD9");

    struct Case {
        std::string date;
        int year;
    };
    for (const Case& c : std::vector<Case>{{"2011", 2011}, {"2011-05-04", 2011}, {"someday", 0}, {"", 1234}}) {
        SCOPED_TRACE(c.date);
        ContentItem reader(&manager, fileURI("/none.epub"), ContentItem::CT_EPUB, false);
        reader.setYear(1234);
        reader.setDirector("Someone");
        std::istringstream in(opfXml("T", "", c.date, "c1", "/abs/cover.png"));
        reader.parseEPubMetaData(in);
        EXPECT_EQ(reader.getTitle(), "T");
        EXPECT_EQ(reader.getYear(), c.year);
        EXPECT_EQ(reader.getDirector(), "");
        // An absolute href stands for itself.
        EXPECT_EQ(reader.getThumbFileName(), "/abs/cover.png");
    }
    // Against the folder of the package document.
    const std::string nested = dir.file("Nested.epub");
    pythonZip(work, nested,
              {{"META-INF/container.xml", containerXml("OEBPS/text/book.opf")},
               {"OEBPS/text/book.opf", opfXml("N", "", "", "c", "../img/./c.png")}});
    EXPECT_EQ(ContentItem(&manager, fileURI(nested), ContentItem::CT_UNKNOWN, true).getThumbFileName(),
              "OEBPS/img/c.png");
}

TEST(PackageIdentificationTest, CoverBytesComeFromTheLocalPackage) {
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
}

TEST(PackageIdentificationTest, OversizedEntriesAreRefusedBeforeTheyAreRead) {
    TempDir dir;
    ContentManager manager;
    const std::string work = dir.file("work");
    const std::size_t xmlLimit = std::size_t(8) << 20;
    const std::string version = versionXml("QT", "");
    const std::string description = contentXml("utf-8", "Packaged Title", "2001", "D", "cover.jpg");
    const std::string container = containerXml("OEBPS/content.opf");
    const std::string opf = opfXml("Book", "A", "2011", "c", "c.jpg");

    // Each package is a few kilobytes; the padded entry inflates to megabytes.
    struct Case {
        std::string name;
        std::vector<PaddedEntry> entries;
        std::string error;
        ContentItem::ContentType type;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"marker", {{"Version.xml", version, xmlLimit + 1 - version.size()}}, "Package entry too large",
         ContentItem::CT_MOVIE, "marker"},
        {"marker-at-limit", {{"Version.xml", version, xmlLimit - version.size()}}, "", ContentItem::CT_MOVIE,
         "marker-at-limit"},
        {"description",
         {{"Version.xml", version, 0}, {"INFO/content.xml", description, xmlLimit + 1 - description.size()}},
         "Package entry too large",
         ContentItem::CT_MOVIE,
         "description"},
        {"package-document",
         {{"META-INF/container.xml", container, 0}, {"OEBPS/content.opf", opf, 9 << 20}},
         "Package entry too large",
         ContentItem::CT_EPUB,
         "package-document"},
        {"audio-marker", {{"VellAudio.xml", audioXml("1"), 9 << 20}}, "Package entry too large",
         ContentItem::CT_AUDIO_COLLECTION, "audio-marker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name + ".pkg");
        paddedZip(work, file, c.entries);
        ContentItem item(&manager, fileURI(file), ContentItem::CT_UNKNOWN, false);
        EXPECT_EQ(messageOf([&] { item.refreshFileInformation(); }), c.error);
        EXPECT_EQ(item.getContentType(), c.type);
        EXPECT_EQ(item.getTitle(), c.title);
        if (!c.error.empty()) {
            // No item is made of such a package.
            EXPECT_EQ(messageOf([&] { ContentItem(&manager, fileURI(file), ContentItem::CT_UNKNOWN, true); }),
                      c.error);
        }
    }

    // A cover picture is allowed more, but not without bound.
    const std::string film = dir.file("Film.vellmobile");
    paddedZip(work, film,
              {{"Version.xml", version, 0},
               {"INFO/content.xml", description, 0},
               {"INFO/cover.jpg", "\xFF\xD8", (std::size_t(32) << 20) - 1}});
    ContentItem item(&manager, fileURI(film), ContentItem::CT_UNKNOWN, true);
    EXPECT_EQ(item.getThumbFileName(), "INFO/cover.jpg");
    EXPECT_EQ(messageOf([&] { item.extractImageData(ContentItem::IMAGE_ORIGINAL); }), "Package entry too large");
}

TEST(PackageIdentificationTest, InstallerPackagesAreFoundInTheirOrder) {
    TempDir dir;
    const std::string work = dir.file("work");
    struct Case {
        Entries entries;
        std::string found;
    };
    int n = 0;
    for (const Case& c : std::vector<Case>{
             {{{"update.pkg", "u"}, {"Install.PKG", "i"}, {"autorun.pkg", "a"}}, "Install.PKG"},
             {{{"START.pkg", "s"}, {"update.pkg", "u"}}, "START.pkg"},
             {{{"setup.exe", "x"}, {"pkg/setup.pkg", "y"}}, ""},
         }) {
        const std::string file = dir.file("archive" + std::to_string(++n) + ".zip");
        pythonZip(work, file, c.entries);
        YEX::FileReadStream in(file);
        YEX::ZipArchive archive(in);
        EXPECT_EQ(YEX::ContentExportHelperApp::findApplicationFileName(archive), c.found);
    }
}

TEST(PackageIdentificationTest, UploadTypes) {
    using YEX::ContentHelperSOAP;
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

// A description whose XML declaration names Latin-1 (as many windows-1252
// writers label their files): its text is windows-1252 and must be turned
// into UTF-8 exactly once.
TEST(PackageIdentificationTest, DescriptionDeclaredLatin1IsConvertedOnce) {
    TempDir dir;
    ContentManager manager;
    for (const std::string& declared : {std::string("ISO-8859-1"), std::string("latin1")}) {
        SCOPED_TRACE(declared);
        const std::string file = dir.file(declared + ".vellmobile");
        pythonZip(dir.file("work"), file,
                  {{"Version.xml", versionXml("QT", "")},
                   {"INFO/content.xml", "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>" +
                                            contentXml("windows-1252", "Caf\xE9", "1999", "J\xFCrgen", "")}});
        ContentItem item(&manager, fileURI(file), ContentItem::CT_UNKNOWN, true);
        EXPECT_EQ(item.getTitle(), "Caf\xC3\xA9");
        EXPECT_EQ(item.getDirector(), "J\xC3\xBCrgen");
    }
}
