// What an item prepares from its package before it is shown or played:
// the start page of HTML/PDF packages, the chapters of audio collections
// and EPUB books, the book's description for the viewer page and the
// places of reader pages in the book. Packages are written by python3
// zipfile; the description is read back by python3's json module.
#include "support/DownloadTestHelpers.h"
#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"

#include "base/ZipArchive.h"
#include "fakes/FaultyRangeServer.h"
#include "library/item/ContentChapter.h"
#include "library/item/ContentItem.h"
#include "library/package/PackagePath.h"
#include "net/Download.h"

#include <Poco/Exception.h>
#include <Poco/File.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace QeraTest;
using YEX::ContentItem;

namespace {

// "title|length|offset|sourceLength|source" of each chapter, in order.
std::vector<std::string> chapterRows(ContentItem& item) {
    std::vector<std::string> rows;
    for (const YEX::ContentChapter* chapter : item.getChapters()) {
        rows.push_back(chapter->getTitle() + "|" + std::to_string(chapter->getLength()) + "|" +
                       std::to_string(chapter->getSourceOffset()) + "|" +
                       std::to_string(chapter->getSourceLength()) + "|" + chapter->getSource());
    }
    return rows;
}

std::string chapterXml(const std::string& source, const std::string& title, const std::string& rest) {
    return "<Chapter><Source>" + source + "</Source><Title>" + title + "</Title>" + rest + "</Chapter>";
}

std::string vellAudio(const std::string& encoding, const std::string& chapters) {
    return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<VellAudio version=\"1\"><Info>" +
           (encoding.empty() ? std::string() : "<ChapterTitleEncoding>" + encoding + "</ChapterTitleEncoding>") +
           "</Info><Chapters>" + chapters + "</Chapters></VellAudio>";
}

// An EPUB item on a book written by python3 zipfile, identified.
std::unique_ptr<ContentItem> bookItem(YEX::ContentManager& manager, const std::string& work,
                                      const std::string& file, const Entries& entries) {
    bookZip(work, file, entries);
    std::unique_ptr<ContentItem> item(new ContentItem(&manager, fileURI(file), ContentItem::CT_UNKNOWN, true));
    EXPECT_EQ(item->getContentType(), ContentItem::CT_EPUB);
    return item;
}

} // namespace

TEST(ContentItemChaptersTest, StartPageIsTheFirstCandidateThePackageHolds) {
    TempDir dir;
    YEX::ContentManager manager;
    struct Case {
        std::string name;
        std::string presentationFile; // "" for none in the description
        std::vector<std::string> files; // below CONTENT/
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"only-start-pdf", "", {"Start.pdf", "notes.txt"}, "Start.pdf"},
        {"htm-before-html", "", {"index.html", "index.htm"}, "index.htm"},
        {"none", "", {"other.html"}, "index.html"},
        {"letter-case-of-the-entry", "", {"DEFAULT.HTML", "index.pdf"}, "Default.html"},
        {"own-start-page", "pages/first.html", {"pages/first.html", "index.htm"}, "pages/first.html"},
        {"own-start-page-missing", "pages/gone.html", {"Default.pdf"}, "Default.pdf"},
        {"pdf-order", "", {"Default.pdf", "Start.pdf", "index.pdf"}, "index.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entries entries = {{"VellPackage.xml", packageXml("1")}};
        if (!c.presentationFile.empty()) {
            entries.push_back({"INFO/content.xml",
                               contentXml("utf-8", "Pages", "", "", "",
                                          "<data identifier=\"PresentationFileName\">" + c.presentationFile +
                                              "</data>")});
        }
        for (const std::string& name : c.files) {
            entries.push_back({"CONTENT/" + name, "<p>" + name + "</p>"});
        }
        const std::string file = dir.file(c.name + ".vellpackage");
        pythonZip(dir.file("work"), file, entries);
        ContentItem item(&manager, fileURI(file), ContentItem::CT_UNKNOWN, true);
        ASSERT_EQ(item.getContentType(), ContentItem::CT_PACKAGE);
        EXPECT_EQ(item.getContentPresentationFileName(), c.expected);
    }

    // An empty archive has none of them.
    const std::string empty = dir.file("empty.vellpackage");
    pythonZip(dir.file("work"), empty, {});
    ContentItem emptyItem(&manager, fileURI(empty), ContentItem::CT_PACKAGE, false);
    EXPECT_EQ(emptyItem.getContentPresentationFileName(), "index.html");
    // Only HTML/PDF and movie packages have a start page.
    ContentItem book(&manager, fileURI(empty), ContentItem::CT_EPUB, false);
    EXPECT_EQ(book.getContentPresentationFileName(), "");
    ContentItem movie(&manager, fileURI(empty), ContentItem::CT_MOVIE, false);
    EXPECT_EQ(movie.getContentPresentationFileName(), "index.html");
}

TEST(ContentItemChaptersTest, AudioChaptersComeFromTheDescriptionWithTheirTitlesConverted) {
    TempDir dir;
    YEX::ContentManager manager;
    const std::string track1(3000, 'a');
    const std::string track2(4321, 'b');
    // windows-1252: e-acute and the euro sign, which Latin-1 lacks.
    const std::string chapters =
        chapterXml("audio/t1.mp3", "Caf\xE9 \x80", "<SourceOffset>100</SourceOffset><SourceLength>2000</SourceLength><PlayLength>61</PlayLength>") +
        chapterXml("audio/gone.mp3", "Missing", "<PlayLength>5</PlayLength>") +
        chapterXml("AUDIO/T2.MP3", "No length", "<PlayLength>30</PlayLength>") +
        chapterXml("audio/t1.mp3", "No play length", "<SourceOffset>2100</SourceOffset><SourceLength>900</SourceLength>");
    const std::string file = dir.file("book.vellaudio");
    pythonZip(dir.file("work"), file,
              {{"VellAudio.xml", vellAudio("windows-1252", chapters)}, {"audio/t1.mp3", track1}, {"audio/t2.mp3", track2}});
    ContentItem item(&manager, fileURI(file), ContentItem::CT_UNKNOWN, true);
    ASSERT_EQ(item.getContentType(), ContentItem::CT_AUDIO_COLLECTION);
    item.prepare();
    EXPECT_EQ(chapterRows(item), (std::vector<std::string>{
                                     "Caf\xC3\xA9 \xE2\x82\xAC|61|100|2000|audio/t1.mp3",
                                     "No length|30|0|4321|AUDIO/T2.MP3",
                                     "No play length|-1|2100|900|audio/t1.mp3",
                                 }));
    for (const YEX::ContentChapter* chapter : item.getChapters()) {
        EXPECT_EQ(chapter->getItem(), &item);
    }

    // A description in UTF-8 (any letter case) keeps the titles' bytes.
    const std::string utf8 = dir.file("utf8.vellaudio");
    pythonZip(dir.file("work"), utf8,
              {{"VellAudio.xml", vellAudio("UTF-8", chapterXml("t.mp3", "Caf\xC3\xA9", ""))}, {"t.mp3", track1}});
    ContentItem utf8Item(&manager, fileURI(utf8), ContentItem::CT_AUDIO_COLLECTION, false);
    utf8Item.prepareAudioChapters();
    EXPECT_EQ(chapterRows(utf8Item), std::vector<std::string>{"Caf\xC3\xA9|-1|0|3000|t.mp3"});

    // Preparing again builds the list anew; a description that no longer
    // parses keeps the chapters there were.
    item.prepareAudioChapters();
    EXPECT_EQ(item.getChapters().size(), 3u);
    pythonZip(dir.file("work"), file, {{"VellAudio.xml", "<VellAudio version=\"1\"><Chapters>"}, {"audio/t1.mp3", track1}});
    EXPECT_EQ(messageOf([&] { item.prepareAudioChapters(); }), "XML Error");
    EXPECT_EQ(item.getChapters().size(), 3u);
    pythonZip(dir.file("work"), file, {{"audio/t1.mp3", track1}});
    EXPECT_THROW(item.prepareAudioChapters(), Poco::FileNotFoundException);
    EXPECT_EQ(item.getChapters().size(), 3u);
    // A description that inflates to more than 8 MiB is refused before it
    // is read, as the markers are.
    paddedZip(dir.file("work"), file, {{"VellAudio.xml", vellAudio("utf-8", ""), std::size_t(9) << 20}});
    EXPECT_EQ(messageOf([&] { item.prepareAudioChapters(); }), "Package entry too large");
    EXPECT_EQ(item.getChapters().size(), 3u);
}

TEST(ContentItemChaptersTest, PackagePathsResolveAgainstTheDocumentsFolder) {
    struct Case {
        std::string document;
        std::string reference;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"OEBPS/content.opf", "text/ch1.xhtml", "OEBPS/text/ch1.xhtml"},
        {"OEBPS/content.opf", "../Text/a.xhtml#p2", "Text/a.xhtml#p2"},
        {"OEBPS/content.opf", "./a/./b.xhtml", "OEBPS/a/b.xhtml"},
        {"content.opf", "a.xhtml", "a.xhtml"},
        {"content.opf", "../../a.xhtml", "a.xhtml"},
        {"A/B/content.opf", "../../../x/y.html#f/g", "x/y.html#f/g"},
        {"A/content.opf", "y.html#f/../g", "A/y.html#f/../g"},
        {"A/content.opf", "#top", "A/#top"},
        {"OEBPS/content.opf", "a//b.xhtml", "OEBPS/a/b.xhtml"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(YEX::PackagePath::resolve(c.document, c.reference), c.expected) << c.document << " " << c.reference;
    }
}

TEST(ContentItemChaptersTest, BookChaptersAreTheNavigationMapInPreOrder) {
    TempDir dir;
    YEX::ContentManager manager;
    const std::string toc = ncxXml(navPoint("A", "../Text/a.xhtml",
                                         navPoint("B", "../Text/a.xhtml#b", navPoint("C", "../Text/c.xhtml#top"))) +
                                navPoint("", "../Text/d.xhtml", navPoint("E", "../Text/e.xhtml")) +
                                navPoint("F", "../Text/f.xhtml"));
    std::unique_ptr<ContentItem> item =
        bookItem(manager, dir.file("work"), dir.file("book.epub"),
                 {{"OEBPS/content.opf",
                   bookOpf({{"a", "../Text/a.xhtml"}, {"c", "../Text/c.xhtml"}, {"gone", "../Text/gone.xhtml"}})},
                  {"OEBPS/toc.ncx", toc},
                  {"Text/a.xhtml", std::string(1000, 'a')},
                  {"Text/c.xhtml", std::string(3000, 'c')}});
    item->prepare();
    EXPECT_EQ(chapterRows(*item), (std::vector<std::string>{
                                      "A|0|0|0|Text/a.xhtml",
                                      "A: B|0|0|0|Text/a.xhtml#b",
                                      "A: B: C|0|0|0|Text/c.xhtml#top",
                                      "|0|0|0|Text/d.xhtml",
                                      "E|0|0|0|Text/e.xhtml",
                                      "F|0|0|0|Text/f.xhtml",
                                  }));
    EXPECT_EQ(item->getEPubContentFiles(),
              (std::vector<std::string>{"Text/a.xhtml", "Text/c.xhtml", "Text/gone.xhtml"}));

    // Preparing again gives the same lists, not twice as long ones.
    item->prepareEPubChapters();
    EXPECT_EQ(item->getChapters().size(), 6u);
    EXPECT_EQ(item->getEPubContentFiles().size(), 3u);
}

TEST(ContentItemChaptersTest, BookWithoutTableOfContentsHasContentFilesOnly) {
    TempDir dir;
    YEX::ContentManager manager;
    std::unique_ptr<ContentItem> item =
        bookItem(manager, dir.file("work"), dir.file("plain.epub"),
                 {{"OEBPS/content.opf", bookOpf({{"x'1", "x.xhtml"}, {"y", "sub/y.xhtml"}}, false)},
                  {"OEBPS/x.xhtml", "x"}});
    item->prepare();
    EXPECT_TRUE(item->getChapters().empty());
    // An id with a quote is looked up as it is.
    EXPECT_EQ(item->getEPubContentFiles(), (std::vector<std::string>{"OEBPS/x.xhtml", "OEBPS/sub/y.xhtml"}));
}

TEST(ContentItemChaptersTest, BrokenBookPackagesFailAndSayHowMuchIsKept) {
    TempDir dir;
    YEX::ContentManager manager;
    const std::string work = dir.file("work");
    const std::string file = dir.file("book.epub");
    const Entries good = {{"OEBPS/content.opf", bookOpf({{"a", "a.xhtml"}})},
                          {"OEBPS/toc.ncx", ncxXml(navPoint("One", "../a.xhtml"))},
                          {"OEBPS/a.xhtml", "a"}};
    std::unique_ptr<ContentItem> item = bookItem(manager, work, file, good);
    item->prepare();
    ASSERT_EQ(chapterRows(*item), std::vector<std::string>{"One|0|0|0|a.xhtml"});

    // A package document that does not parse keeps both lists.
    pythonZip(work, file,
              {{"META-INF/container.xml", containerXml("OEBPS/content.opf")},
               {"OEBPS/content.opf", "<package><spine"}});
    EXPECT_EQ(messageOf([&] { item->prepareEPubChapters(); }), "XML Error");
    EXPECT_EQ(item->getChapters().size(), 1u);
    EXPECT_EQ(item->getEPubContentFiles().size(), 1u);

    // A table of contents that is missing or does not parse leaves no
    // chapters.
    pythonZip(work, file, {{"OEBPS/content.opf", bookOpf({{"a", "a.xhtml"}})}});
    EXPECT_EQ(messageOf([&] { item->prepareEPubChapters(); }), "File not found");
    EXPECT_TRUE(item->getChapters().empty());
    pythonZip(work, file, good);
    item->prepareEPubChapters();
    ASSERT_EQ(item->getChapters().size(), 1u);
    pythonZip(work, file, {{"OEBPS/content.opf", bookOpf({{"a", "a.xhtml"}})}, {"OEBPS/toc.ncx", "<ncx><navMap>"}});
    EXPECT_EQ(messageOf([&] { item->prepareEPubChapters(); }), "XML Error");
    EXPECT_TRUE(item->getChapters().empty());

    // Not a ZIP at all.
    writeFile(file, "no archive");
    EXPECT_EQ(messageOf([&] { item->prepareEPubChapters(); }), "Invalid Zip Archive");
}

TEST(ContentItemChaptersTest, CraftedTablesOfContentsAreRefusedBeforeTheyExhaustTheProgram) {
    TempDir dir;
    YEX::ContentManager manager;
    const std::string work = dir.file("work");
    // Nested ten thousand levels deep: a recursion per level would run out
    // of stack.
    std::string deep;
    for (int i = 0; i < 10000; ++i) {
        deep += "<navPoint><navLabel><text>L</text></navLabel><content src=\"a.xhtml\"/>";
    }
    for (int i = 0; i < 10000; ++i) {
        deep += "</navPoint>";
    }
    // A long title over many children, each of which repeats it as its
    // prefix: half a gigabyte of titles from a package of a few kilobytes.
    std::string wide = "<navPoint><navLabel><text>" + std::string(100000, 'T') +
                       "</text></navLabel><content src=\"a.xhtml\"/>";
    for (int i = 0; i < 5000; ++i) {
        wide += navPoint("c", "a.xhtml");
    }
    wide += "</navPoint>";
    struct Case {
        std::string name;
        std::string navMap;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{{"deep", deep, "Table of contents nested too deeply"},
                                           {"wide", wide, "Table of contents too large"}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ContentItem> item =
            bookItem(manager, work, dir.file(c.name + ".epub"),
                     {{"OEBPS/content.opf", bookOpf({{"a", "a.xhtml"}})}, {"OEBPS/toc.ncx", ncxXml(c.navMap)}});
        EXPECT_EQ(messageOf([&] { item->prepare(); }), c.error);
    }
    // Sixty levels, deeper than any real book, are still read.
    std::string sixty;
    for (int i = 0; i < 60; ++i) {
        sixty += "<navPoint><navLabel><text>L</text></navLabel><content src=\"a.xhtml\"/>";
    }
    for (int i = 0; i < 60; ++i) {
        sixty += "</navPoint>";
    }
    std::unique_ptr<ContentItem> item =
        bookItem(manager, work, dir.file("sixty.epub"),
                 {{"OEBPS/content.opf", bookOpf({{"a", "a.xhtml"}})}, {"OEBPS/toc.ncx", ncxXml(sixty)}});
    item->prepare();
    ASSERT_EQ(item->getChapters().size(), 60u);
    EXPECT_EQ(item->getChapters()[59]->getTitle().size(), 60 * 3 - 2u); // "L: L: ... L"
}

TEST(ContentItemChaptersTest, PrepareShowsAHiddenItemAndBuildsOnlyWhatItsTypeHas) {
    TempDir dir;
    ActiveManager lib;
    const std::string file = dir.file("book.vellaudio");
    pythonZip(dir.file("work"), file,
              {{"VellAudio.xml", vellAudio("utf-8", chapterXml("t.mp3", "One", ""))}, {"t.mp3", "abc"}});
    ContentItem* item = new ContentItem(&lib.manager, fileURI(file), ContentItem::CT_UNKNOWN, true);
    lib.manager.addItem(item, true);
    item->setVisibility(ContentItem::HIDDEN);
    lib.recorder.clear();
    item->prepare();
    EXPECT_EQ(item->getVisibility(), ContentItem::VISIBLE);
    EXPECT_EQ(query(lib.database, "SELECT Visibility FROM Items WHERE id=" + std::to_string(item->getId())), "0");
    EXPECT_EQ(lib.recorder.events("item:"), std::vector<std::string>{"item:3:" + item->getContentId()});
    EXPECT_EQ(item->getChapters().size(), 1u);
    // The disc navigation's form does the same.
    item->getChapters().clear();
    item->preparePlayback();
    EXPECT_EQ(item->getChapters().size(), 1u);

    // Other types have nothing to build: a movie package keeps the
    // chapters it has, and its package is not even read.
    ContentItem movie(&lib.manager, fileURI(dir.file("gone.vellmobile")), ContentItem::CT_MOVIE, false);
    movie.getChapters().add(new YEX::ContentChapter(&movie, "Kept", 300));
    movie.prepare();
    EXPECT_EQ(movie.getChapters().size(), 1u);
}

TEST(ContentItemChaptersTest, DownloadingItemOfUnknownTypeIsIdentifiedThroughItsDownload) {
    TempDir dir;
    Poco::File(dir.file("work")).createDirectories();
    std::mt19937 generator(3);
    std::string filler(6 << 20, '\0');
    for (char& c : filler) {
        c = static_cast<char>(generator() & 0xFF);
    }
    pythonZip(dir.file("work"), dir.file("talk.vellaudio"),
              {{"VellAudio.xml", vellAudio("utf-8", chapterXml("t.mp3", "Talk", "<PlayLength>9</PlayLength>"))},
               {"t.mp3", "mp3 bytes"},
               {"filler.bin", filler}},
              false);
    const Poco::UInt64 fileSize = Poco::File(dir.file("talk.vellaudio")).getSize();
    // The download in order stops at its third chunk until the reader has
    // waited for the directory at the end: however fast or slow the
    // machine, the reader asks for the end long before the download would
    // reach it in order. (The download takes a reader's range between two
    // chunks, so the hold ends once the reader waits.)
    const Poco::UInt64 chunk = YEX::Download::DEFAULT_CHUNK_SIZE;
    ActiveManager lib;
    // Goes before the manager, whose threads it shares.
    FaultyRangeServer server(dir.file("talk.vellaudio"));
    server.hold(2 * chunk);
    ContentItem* item =
        lib.manager.requestItemForURL(YEX::URI(server.url()), "talk-1", "", false, true);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->getContentType(), ContentItem::CT_UNKNOWN);
    item->startDownload();
    YEX::Download* download = item->getDownload();
    ASSERT_NE(download, nullptr);
    DownloadTest::EventHook<const int> readerWaits(download->waitProgress, [&](const int& v) {
        if (v == 0)
            server.release();
    });
    // The download's size while it runs (it waits for the probe).
    EXPECT_EQ(item->dataSize(), fileSize);

    item->prepare();
    EXPECT_EQ(item->getContentType(), ContentItem::CT_AUDIO_COLLECTION);
    EXPECT_EQ(item->getMediaKind(), ContentItem::MK_AUDIO_BOOK);
    EXPECT_EQ(chapterRows(*item), std::vector<std::string>{"Talk|9|0|9|t.mp3"});
    // The directory at the end was fetched out of order for the reader (a
    // request that starts in the last two chunks, which the download in
    // order, held at its third, never makes): the package was read through
    // the running download, not after it.
    bool tailRequested = false;
    for (const FaultyRangeServer::LoggedRequest& request : server.log()) {
        Poco::UInt64 first = 0, last = 0;
        if (request.range != "bytes=0-1" && FaultyRangeServer::parseRange(request.range, first, last)) {
            tailRequested = tailRequested || first + 2 * chunk >= fileSize;
        }
    }
    EXPECT_TRUE(tailRequested);
}
