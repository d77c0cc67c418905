// Identification of package files and their metadata, against packages
// that python3 zipfile and Info-ZIP zip write. The identifier runs here on
// its own: no item, no manager.
#include "support/PackageFixtures.h"

#include "library/package/PackageIdentifier.h"
#include "base/FileReadStream.h"
#include "base/ZipArchive.h"
#include "export/ContentExportHelperApp.h"

#include <Poco/Exception.h>

#include <map>
#include <sstream>

using namespace QeraTest;
using YEX::ContentItem;
using YEX::PackageIdentifier;
using YEX::PackageIdentity;

namespace {

// The byte 0x80 is the euro sign in windows-1252 but a control character in Latin-1, so decoding
// with the wrong one of the two shows up here, while 0xE9 is é in both.
const char* const WIN1252_TITLE = "Caf\xE9 \x80 Noir";       // "Café € Noir"
const char* const UTF8_TITLE = "Caf\xC3\xA9 \xE2\x82\xAC Noir";
// The literal is broken before the d because a hex escape takes in whatever hex digits follow it,
// and d is one: \x9Ed would be a single escape too large for a char.
const char* const WIN1252_DIRECTOR = "J\xFCrgen \x8A\x9E" "d\x9F" "y"; // Š ž Ÿ: not in Latin-1
const char* const UTF8_DIRECTOR = "J\xC3\xBCrgen \xC5\xA0\xC5\xBE" "d\xC5\xB8y";

// The identification of a file: the message of its error ("" when none)
// and what was learnt, also before an error.
struct Outcome {
    std::string error;
    PackageIdentity identity;
};

// Nothing but the open stream, the preset and the flag reaches the identifier, so the tests see
// what is found in the bytes. With readPackageDocument set to false an EPUB is still recognised,
// but its package document is not parsed.
Outcome identifyFile(const std::string& file, ContentItem::ContentType preset = ContentItem::CT_UNKNOWN,
                     bool readPackageDocument = true) {
    PackageIdentifier identifier(preset, readPackageDocument);
    YEX::FileReadStream in(file);
    Outcome outcome;
    outcome.error = messageOf([&] { identifier.identify(in); });
    // Taken after messageOf has returned, so an identification that ended in an error still hands
    // over the part of the record filled before it. The failing rows below rely on this when they
    // check the type.
    outcome.identity = identifier.identity();
    return outcome;
}

} // namespace

// Each row is written as a small zip, identified, and compared field by field. The rows cover the
// choice of marker, the influence of the preset and the version checks.
TEST(PackageIdentifierTest, MarkersDecideTypeMediaKindAndVersion) {
    TempDir dir;
    const std::string work = dir.file("work");
    const std::string opf = opfXml("Book", "Author", "2011", "cover", "images/cover.jpg");

    struct Case {
        std::string name;
        // What the caller already believes the file to be. The content can overrule it: CT_VR
        // stays with QT video but becomes CT_DVD with MPEG2, and a CT_MOVIE preset with MPEG2
        // becomes CT_DVD as well.
        ContentItem::ContentType preset;
        Entries entries;
        ContentItem::ContentType type;
        ContentItem::MediaKind kind;
        // True in the rows that end as CT_DVD with an audio format other than AAC, which includes
        // an empty one: MPEG2 with AC3, MP2 or nothing gives true, MPEG2 with AAC gives false. The
        // QT rows give false even with MP2.
        bool legacyAudio;
        // The entry name as the archive spells it, not a normalised one: a file holding
        // VERSION.XML must report VERSION.XML. It is empty when the archive has no marker, as in
        // the two plain software rows.
        std::string marker;
        std::string error; // the message, when identification fails
    };
    // In the failing rows the type is the one settled before the failure, while the media kind
    // stays MK_UNKNOWN. For example, audio-2 is already CT_AUDIO_COLLECTION when version 2 is
    // turned down, and malformed-marker is already CT_MOVIE when its XML breaks off. In
    // version-before-audio the audio marker is listed first and Version.xml still wins, so the
    // choice goes by marker and not by place in the list.
    const std::vector<Case> cases = {
        {"qt", ContentItem::CT_UNKNOWN, {{"Version.xml", versionXml("QT", "MP2")}}, ContentItem::CT_MOVIE,
         ContentItem::MK_VIDEO, false, "Version.xml", ""},
        {"dvd-aac", ContentItem::CT_UNKNOWN, {{"Version.xml", versionXml("MPEG2", "AAC")}}, ContentItem::CT_DVD,
         ContentItem::MK_VIDEO, false, "Version.xml", ""},
        {"dvd-legacy", ContentItem::CT_UNKNOWN, {{"VERSION.XML", versionXml("MPEG2", "AC3")}}, ContentItem::CT_DVD,
         ContentItem::MK_VIDEO, true, "VERSION.XML", ""},
        {"no-formats", ContentItem::CT_UNKNOWN, {{"Version.xml", versionXml("", "")}}, ContentItem::CT_DVD,
         ContentItem::MK_VIDEO, true, "Version.xml", ""},
        {"vr-qt", ContentItem::CT_VR, {{"Version.xml", versionXml("QT", "")}}, ContentItem::CT_VR,
         ContentItem::MK_VIDEO, false, "Version.xml", ""},
        {"vr-legacy", ContentItem::CT_VR, {{"Version.xml", versionXml("MPEG2", "")}}, ContentItem::CT_DVD,
         ContentItem::MK_VIDEO, true, "Version.xml", ""},
        {"movie-preset-legacy", ContentItem::CT_MOVIE, {{"Version.xml", versionXml("MPEG2", "MP2")}},
         ContentItem::CT_DVD, ContentItem::MK_VIDEO, true, "Version.xml", ""},
        {"audio-1", ContentItem::CT_UNKNOWN, {{"VellAudio.xml", audioXml("1")}}, ContentItem::CT_AUDIO_COLLECTION,
         ContentItem::MK_AUDIO_BOOK, false, "VellAudio.xml", ""},
        {"audio-2", ContentItem::CT_UNKNOWN, {{"VellAudio.xml", audioXml("2")}}, ContentItem::CT_AUDIO_COLLECTION,
         ContentItem::MK_UNKNOWN, false, "VellAudio.xml", "Unsupported audio file version"},
        {"audio-none", ContentItem::CT_UNKNOWN, {{"VellAudio.xml", audioXml("")}},
         ContentItem::CT_AUDIO_COLLECTION, ContentItem::MK_UNKNOWN, false, "VellAudio.xml",
         "Unsupported audio file version"},
        {"package-1", ContentItem::CT_UNKNOWN, {{"VellPackage.xml", packageXml("1")}}, ContentItem::CT_PACKAGE,
         ContentItem::MK_UNKNOWN, false, "VellPackage.xml", ""},
        {"package-2", ContentItem::CT_UNKNOWN, {{"VellPackage.xml", packageXml("2")}}, ContentItem::CT_PACKAGE,
         ContentItem::MK_UNKNOWN, false, "VellPackage.xml", "Unsupported package file version"},
        {"package-none", ContentItem::CT_UNKNOWN, {{"VellPackage.xml", packageXml("")}}, ContentItem::CT_PACKAGE,
         ContentItem::MK_UNKNOWN, false, "VellPackage.xml", "Unsupported package file version"},
        {"package-preset-version-file", ContentItem::CT_PACKAGE, {{"Version.xml", versionXml("QT", "")}},
         ContentItem::CT_PACKAGE, ContentItem::MK_UNKNOWN, false, "Version.xml", "Unsupported package file version"},
        {"version-before-audio", ContentItem::CT_UNKNOWN,
         {{"VellAudio.xml", audioXml("1")}, {"Version.xml", versionXml("QT", "")}}, ContentItem::CT_MOVIE,
         ContentItem::MK_VIDEO, false, "Version.xml", ""},
        {"epub", ContentItem::CT_UNKNOWN,
         {{"mimetype", "application/epub+zip"},
          {"META-INF/container.xml", containerXml("OEBPS/content.opf")},
          {"OEBPS/content.opf", opf}},
         ContentItem::CT_EPUB, ContentItem::MK_EBOOK, false, "META-INF/container.xml", ""},
        {"epub-no-rootfile", ContentItem::CT_UNKNOWN,
         {{"META-INF/container.xml", "<container><rootfiles/></container>"}}, ContentItem::CT_EPUB,
         ContentItem::MK_UNKNOWN, false, "META-INF/container.xml", "Unsupported epub format"},
        {"epub-missing-opf", ContentItem::CT_UNKNOWN,
         {{"META-INF/container.xml", containerXml("OEBPS/content.opf")}}, ContentItem::CT_EPUB,
         ContentItem::MK_UNKNOWN, false, "META-INF/container.xml", "File not found"},
        {"installer", ContentItem::CT_UNKNOWN, {{"bin/tool", "x"}, {"SETUP.PKG", "pkg"}}, ContentItem::CT_SOFTWARE,
         ContentItem::MK_APPLICATION, false, "", ""},
        {"archive", ContentItem::CT_UNKNOWN, {{"readme.txt", "x"}, {"sub/setup.pkg", "y"}},
         ContentItem::CT_SOFTWARE, ContentItem::MK_ARCHIVE, false, "", ""},
        {"preset-software-with-marker", ContentItem::CT_SOFTWARE, {{"VellPackage.xml", packageXml("1")}},
         ContentItem::CT_SOFTWARE, ContentItem::MK_UNKNOWN, false, "VellPackage.xml",
         "Invalid file type in version check"},
        {"malformed-marker", ContentItem::CT_UNKNOWN, {{"Version.xml", "<versioninfo><videoformat>"}},
         ContentItem::CT_MOVIE, ContentItem::MK_UNKNOWN, false, "Version.xml", "XML Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file ending is the same for all rows, books and plain archives included, so it
        // cannot account for the different types.
        const std::string file = dir.file(c.name + ".pkg");
        pythonZip(work, file, c.entries, c.name != "installer");
        const Outcome outcome = identifyFile(file, c.preset);
        EXPECT_EQ(outcome.error, c.error);
        // Also after an error the record holds what was learnt (the type).
        EXPECT_EQ(outcome.identity.contentType, c.type);
        // MK_UNKNOWN alone does not signal an error: the valid package-1 row ends with it too,
        // with an empty message.
        EXPECT_EQ(outcome.identity.mediaKind, c.kind);
        EXPECT_EQ(outcome.identity.legacyAudio, c.legacyAudio);
        EXPECT_EQ(outcome.identity.marker, c.marker);
        // The archive row also holds a setup.pkg, but inside sub/, and there it must not count as
        // an installer. That is why its kind is MK_ARCHIVE and this name stays empty, while the
        // top-level SETUP.PKG is found in spite of its upper case.
        EXPECT_EQ(outcome.identity.installerPackage, c.name == "installer" ? "SETUP.PKG" : "");
        // None of the rows contains INFO/content.xml, so the optional must stay unset rather than
        // hold an empty description.
        EXPECT_FALSE(outcome.identity.description.has_value());
    }
}

// All of these files carry an ending that suggests a package, so the results have to come from
// their bytes.
TEST(PackageIdentifierTest, FilesThatAreNoPackages) {
    TempDir dir;
    const std::string exe = dir.file("tool.zip");
    // The length 5 is needed because the literal contains a zero byte; without it the string would
    // end after MZ and 0x90. With the padding the file is 205 bytes long.
    writeFile(exe, std::string("MZ\x90\x00\x03", 5) + std::string(200, '\0'));
    const std::string text = dir.file("notes.zip");
    writeFile(text, "just some text, no archive at all");
    const std::string tiny = dir.file("tiny.zip");
    // One byte is shorter than the two-byte MZ signature. Such a file must fall through to the
    // archive error, neither passing as an executable nor failing in some other way.
    writeFile(tiny, "M");

    // "MZ" first makes an executable, whatever the preset.
    for (ContentItem::ContentType preset : {ContentItem::CT_UNKNOWN, ContentItem::CT_SOFTWARE}) {
        const Outcome outcome = identifyFile(exe, preset);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.identity.contentType, ContentItem::CT_EXECUTABLE);
        EXPECT_EQ(outcome.identity.mediaKind, ContentItem::MK_UNKNOWN);
    }
    EXPECT_EQ(identifyFile(text).error, "Invalid Zip Archive");
    EXPECT_EQ(identifyFile(tiny).error, "Invalid Zip Archive");
    // A marker whose recorded size is far larger than the archive (but
    // within the limit of such entries): the bytes that are there are
    // read, not the size the archive claims.
    const std::string lying = dir.file("lying.vellmobile");
    pythonZip(dir.file("work"), lying, {{"Version.xml", versionXml("QT", "")}}, false);
    // The script overwrites the compressed and uncompressed sizes in both places where a zip
    // records them: offsets 20 and 24 of the central directory record, found by its PK 01 02
    // signature, and offsets 18 and 22 of the local header. The fixed offsets 18 and 22 are right
    // because the archive has a single entry, whose local header starts at byte 0. The value
    // 0x700000 is 7 MiB, below the 8 MiB limit for XML entries, so the size check lets it pass.
    const CommandResult patched = runPython(dir.file("work"),
                                            "import struct, sys\n"
                                            "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                            "c = b.find(b'PK\\x01\\x02')\n"
                                            "struct.pack_into('<II', b, c + 20, 0x700000, 0x700000)\n"
                                            "struct.pack_into('<II', b, 18, 0x700000, 0x700000)\n"
                                            "open(sys.argv[1], 'wb').write(b)\n",
                                            {lying});
    // Without this stop a script that failed would leave the archive intact, and the next check
    // would report a misleading error.
    ASSERT_EQ(patched.exitCode, 0) << patched.output;
    EXPECT_EQ(identifyFile(lying).error, "Content could not be retrieved");
}

TEST(PackageIdentifierTest, DescriptionGivesTitleYearDirectorCoverAndMetadata) {
    TempDir dir;
    const std::string work = dir.file("work");
    // Three rules in one fragment: when an identifier occurs twice the later value wins, so
    // index.html replaces first.html; an element with an empty value is dropped; and so is one
    // without an identifier. Of the five elements, two keys remain in the expected metadata.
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
        // Cover names in a description are relative to its folder, so cover.jpg is expected as
        // INFO/cover.jpg and p/c.png as INFO/p/c.png. A missing cover stays empty and does not
        // turn into the bare folder name.
        std::string cover;
        std::map<std::string, std::string> metadata;
    };
    // The fields handed to contentXml are encoding, title, year, director, cover and extra data.
    // An empty year is expected as 0, and an empty title or director as an empty string, without
    // an error.
    const std::vector<Case> cases = {
        {"win1252",
         {{"Version.xml", versionXml("QT", "")},
          {"INFO/content.xml", contentXml("windows-1252", WIN1252_TITLE, "1999", WIN1252_DIRECTOR, "cover.jpg")}},
         UTF8_TITLE,
         1999,
         UTF8_DIRECTOR,
         "INFO/cover.jpg",
         {}},
        // Anything but "utf-8" (in any case) is read as windows-1252.
        {"no-encoding",
         {{"Version.xml", versionXml("QT", "")},
          {"INFO/content.xml", contentXml("", WIN1252_TITLE, "", WIN1252_DIRECTOR, "")}},
         UTF8_TITLE,
         0,
         UTF8_DIRECTOR,
         "",
         {}},
        {"utf8",
         {{"VellPackage.xml", packageXml("1")},
          {"INFO/content.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                                   contentXml("UTF-8", UTF8_TITLE, "2004", "", "p/c.png", custom)}},
         UTF8_TITLE,
         2004,
         "",
         "INFO/p/c.png",
         {{"Lang", "de"}, {"PresentationFileName", "CONTENT/index.html"}}},
        // The description is found in any letter case.
        {"untitled",
         {{"Version.xml", versionXml("QT", "")}, {"info/CONTENT.XML", contentXml("utf-8", "", "1980", "Ann", "")}},
         "",
         1980,
         "Ann",
         "",
         {}},
        // Software archives are read for their description as well.
        {"software",
         {{"setup.pkg", "x"}, {"INFO/content.xml", contentXml("utf-8", "Suite", "2020", "Maker", "")}},
         "Suite",
         2020,
         "Maker",
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name + ".vellmobile");
        pythonZip(work, file, c.entries);
        const Outcome outcome = identifyFile(file);
        ASSERT_EQ(outcome.error, "");
        // The reference taken next needs a value in the optional. The ASSERT leaves the whole test
        // when there is none, so later rows do not run in that case.
        ASSERT_TRUE(outcome.identity.description.has_value());
        const YEX::PackageDescription& description = *outcome.identity.description;
        EXPECT_EQ(description.title, c.title);
        EXPECT_EQ(description.year, c.year);
        EXPECT_EQ(description.director, c.director);
        EXPECT_EQ(description.coverFileName, c.cover);
        EXPECT_FALSE(description.music);
        EXPECT_EQ(description.metadata, c.metadata);
    }

    // The description can be parsed straight from a stream, without an archive around it. The flag
    // needs the value 1: the second document has 2, which must not count as music although it is
    // not zero.
    std::istringstream music(contentXml("utf-8", "Album", "2001", "Band", "", "<data identifier=\"IsMusic\">1</data>"));
    EXPECT_TRUE(PackageIdentifier::readDescription(music).music);
    std::istringstream notMusic(contentXml("utf-8", "Book", "", "", "", "<data identifier=\"IsMusic\">2</data>"));
    EXPECT_FALSE(PackageIdentifier::readDescription(notMusic).music);
}

// A description whose XML declaration names Latin-1 (as many windows-1252
// writers label their files): its text is windows-1252 and must be turned
// into UTF-8 exactly once.
TEST(PackageIdentifierTest, DescriptionDeclaredLatin1IsConvertedOnce) {
    TempDir dir;
    for (const std::string& declared : {std::string("ISO-8859-1"), std::string("latin1")}) {
        SCOPED_TRACE(declared);
        const std::string file = dir.file(declared + ".vellmobile");
        // The document carries two labels that disagree: the XML declaration names Latin-1, while
        // contentXml is given windows-1252. The text bytes are 0xE9 and 0xFC, one byte per
        // accented letter.
        pythonZip(dir.file("work"), file,
                  {{"Version.xml", versionXml("QT", "")},
                   {"INFO/content.xml", "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>" +
                                            contentXml("windows-1252", "Caf\xE9", "1999", "J\xFCrgen", "")}});
        const Outcome outcome = identifyFile(file);
        ASSERT_TRUE(outcome.identity.description.has_value()) << outcome.error;
        // A second conversion would show in the bytes: é goes from E9 to C3 A9, and reading those
        // two bytes as windows-1252 once more would give C3 83 C2 A9.
        EXPECT_EQ(outcome.identity.description->title, "Caf\xC3\xA9");
        EXPECT_EQ(outcome.identity.description->director, "J\xC3\xBCrgen");
    }
}

TEST(PackageIdentifierTest, EPubPackageDocument) {
    TempDir dir;
    const std::string work = dir.file("work");

    const std::string book = dir.file("Book.epub");
    epubBook(work, book);
    const Outcome outcome = identifyFile(book);
    ASSERT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.identity.contentType, ContentItem::CT_EPUB);
    EXPECT_EQ(outcome.identity.mediaKind, ContentItem::MK_EBOOK);
    // Comparing with an optional lets an unset path fail the check normally, without dereferencing
    // it.
    EXPECT_EQ(outcome.identity.packageDocumentPath, std::optional<std::string>("OEBPS/content.opf"));
    ASSERT_TRUE(outcome.identity.packageDocument.has_value());
    const YEX::PackageDocument& document = *outcome.identity.packageDocument;
    // The literal is split before fer because f is a hex digit and would otherwise be drawn into
    // the \xBC escape.
    EXPECT_EQ(document.title, "Der Pr\xC3\xBC" "fer");
    EXPECT_EQ(document.creator, "Ada Writer");
    EXPECT_TRUE(document.hasDate);
    EXPECT_EQ(document.year, 2011);
    // The cover id carries a quote: it is matched, not spliced into a query.
    EXPECT_EQ(document.coverFileName, std::optional<std::string>("OEBPS/images/cover.jpg"));
    YEX::FileReadStream in(book);
    const std::vector<unsigned char> cover = PackageIdentifier::readCoverImage(in, "OEBPS/images/cover.jpg");
    EXPECT_EQ(std::string(cover.begin(), cover.end()), EPUB_COVER_BYTES);
    // A cover that is not in the archive yields an empty result and no exception. The same stream
    // serves both calls, so a first read must not keep a second one from finding its way through
    // the archive.
    EXPECT_TRUE(PackageIdentifier::readCoverImage(in, "OEBPS/images/other.jpg").empty());

    // Told that the metadata is known, the identifier does not read the
    // package document, but finds the book all the same.
    const Outcome known = identifyFile(book, ContentItem::CT_UNKNOWN, false);
    EXPECT_EQ(known.error, "");
    EXPECT_EQ(known.identity.mediaKind, ContentItem::MK_EBOOK);
    EXPECT_EQ(known.identity.packageDocumentPath, std::optional<std::string>("OEBPS/content.opf"));
    EXPECT_FALSE(known.identity.packageDocument.has_value());

    struct Case {
        std::string date;
        // Says that a date was given, not that it could be understood: someday yields true with
        // year 0, while an empty date yields false with year 0. From 2011-05-04 the leading year
        // is taken.
        bool hasDate;
        int year;
    };
    for (const Case& c : std::vector<Case>{{"2011", true, 2011}, {"2011-05-04", true, 2011}, {"someday", true, 0},
                                           {"", false, 0}}) {
        SCOPED_TRACE(c.date);
        std::istringstream in(opfXml("T", "", c.date, "c1", "/abs/cover.png"));
        // The second argument is the path of the document inside the archive. A relative cover
        // href is resolved against its folder; the absolute one used here must come back
        // unchanged.
        const YEX::PackageDocument read = PackageIdentifier::readPackageDocument(in, "OEBPS/content.opf");
        EXPECT_EQ(read.title, "T");
        EXPECT_EQ(read.hasDate, c.hasDate);
        EXPECT_EQ(read.year, c.year);
        EXPECT_EQ(read.creator, "");
        // An absolute href stands for itself.
        EXPECT_EQ(read.coverFileName, std::optional<std::string>("/abs/cover.png"));
    }
    // No cover meta, or a cover item without an href: no cover at all.
    std::istringstream noCover(opfXml("T", "", "", "", "c.png"));
    EXPECT_FALSE(PackageIdentifier::readPackageDocument(noCover, "content.opf").coverFileName.has_value());
    std::istringstream noHref(opfXml("T", "", "", "c1", ""));
    EXPECT_FALSE(PackageIdentifier::readPackageDocument(noHref, "content.opf").coverFileName.has_value());

    // Against the folder of the package document.
    const std::string nested = dir.file("Nested.epub");
    // The folder is OEBPS/text, so the href gives OEBPS/text/../img/./c.png, which must be reduced
    // to OEBPS/img/c.png. Archive entries are looked up by name, and dot segments left in the path
    // would not match one.
    pythonZip(work, nested,
              {{"META-INF/container.xml", containerXml("OEBPS/text/book.opf")},
               {"OEBPS/text/book.opf", opfXml("N", "", "", "c", "../img/./c.png")}});
    const Outcome resolved = identifyFile(nested);
    ASSERT_TRUE(resolved.identity.packageDocument.has_value()) << resolved.error;
    EXPECT_EQ(resolved.identity.packageDocument->coverFileName, std::optional<std::string>("OEBPS/img/c.png"));
}

TEST(PackageIdentifierTest, OversizedEntriesAreRefusedBeforeTheyAreRead) {
    TempDir dir;
    const std::string work = dir.file("work");
    // The limit is inclusive: 8388608 bytes are accepted and 8388609 are refused, as the first two
    // rows check.
    const std::size_t xmlLimit = std::size_t(8) << 20;
    const std::string version = versionXml("QT", "");
    const std::string description = contentXml("utf-8", "Packaged Title", "2001", "D", "cover.jpg");
    const std::string container = containerXml("OEBPS/content.opf");
    const std::string opf = opfXml("Book", "A", "2011", "c", "c.jpg");

    // Each package is a few kilobytes; the padded entry inflates to megabytes.
    struct Case {
        std::string name;
        // A padded entry is a name, its text and the number of bytes added to it. The rows
        // subtract the length of the text from the limit so that the sum lands exactly on the
        // boundary.
        std::vector<PaddedEntry> entries;
        bool readPackageDocument;
        std::string error;
        ContentItem::ContentType type;
    };
    const std::vector<Case> cases = {
        {"marker", {{"Version.xml", version, xmlLimit + 1 - version.size()}}, true, "Package entry too large",
         ContentItem::CT_MOVIE},
        {"marker-at-limit", {{"Version.xml", version, xmlLimit - version.size()}}, true, "", ContentItem::CT_MOVIE},
        {"description",
         {{"Version.xml", version, 0}, {"INFO/content.xml", description, xmlLimit + 1 - description.size()}},
         true,
         "Package entry too large",
         ContentItem::CT_MOVIE},
        {"package-document",
         {{"META-INF/container.xml", container, 0}, {"OEBPS/content.opf", opf, 9 << 20}},
         true,
         "Package entry too large",
         ContentItem::CT_EPUB},
        // Also a package document that would not be parsed.
        {"package-document-known",
         {{"META-INF/container.xml", container, 0}, {"OEBPS/content.opf", opf, 9 << 20}},
         false,
         "Package entry too large",
         ContentItem::CT_EPUB},
        {"audio-marker", {{"VellAudio.xml", audioXml("1"), 9 << 20}}, true, "Package entry too large",
         ContentItem::CT_AUDIO_COLLECTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file(c.name + ".pkg");
        paddedZip(work, file, c.entries);
        // Passing the flag on matters for package-document-known: the size is checked even though
        // the document would not be parsed, so a caller gets the same refusal with either setting.
        const Outcome outcome = identifyFile(file, ContentItem::CT_UNKNOWN, c.readPackageDocument);
        EXPECT_EQ(outcome.error, c.error);
        // The marker has already fixed the type when an entry is refused, so even an oversized
        // Version.xml leaves CT_MOVIE behind.
        EXPECT_EQ(outcome.identity.contentType, c.type);
        EXPECT_FALSE(outcome.identity.description.has_value());
    }

    // A cover picture is allowed more, but not without bound.
    const std::string film = dir.file("Film.vellmobile");
    // Sizes after padding: 2 + 1000 = 1002 bytes for the small picture, and 2 + 33554431 =
    // 33554433 for the large one, a single byte over 32 MiB. The archive has no marker, since
    // reading a cover does not depend on identification.
    paddedZip(work, film,
              {{"INFO/small.jpg", "\xFF\xD8", 1000}, {"INFO/cover.jpg", "\xFF\xD8", (std::size_t(32) << 20) - 1}});
    YEX::FileReadStream in(film);
    EXPECT_EQ(PackageIdentifier::readCoverImage(in, "INFO/small.jpg").size(), 1002u);
    EXPECT_EQ(messageOf([&] { PackageIdentifier::readCoverImage(in, "INFO/cover.jpg"); }), "Package entry too large");
}

// The first row lists update.pkg ahead of Install.PKG and autorun.pkg, yet Install.PKG is
// expected: the search follows its own ranking of names, not their order in the list. Case is
// ignored while matching, but the spelling of the archive is returned. The last row finds nothing,
// because setup.exe has the wrong ending and the only setup.pkg lies in a folder.
TEST(PackageIdentifierTest, InstallerPackagesAreFoundInTheirOrder) {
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
        // The helper and the identifier have to agree on the name, so both are checked against the
        // same file, the identifier through a stream of its own.
        EXPECT_EQ(identifyFile(file).identity.installerPackage, c.found);
    }
}
