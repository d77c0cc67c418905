// Per-user state of playing and reading an item and the small look-ups:
// the resume bookmark (the Items columns of DVD-structured movies, the
// user data of every other item), the reader's bookmarks, package
// metadata values, document ids, data sizes, the end of playback of a
// temporary download and the share texts from the service. What is stored
// is read back with the sqlite3 tool.
#include "support/LibraryFixture.h"
#include "support/PackageFixtures.h"
#include "support/ServiceLibrary.h"

#include "library/item/Bookmark.h"
#include "library/item/BookmarkList.h"
#include "library/item/ContentChapter.h"
#include "library/item/ContentItem.h"
#include "net/ContentHelperSOAP.h"
#include "net/Download.h"
#include "net/ShareInformation.h"

#include <Poco/File.h>
#include <Poco/Logger.h>
#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Message.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;
using YEX::Bookmark;
using YEX::BookmarkList;
using YEX::ContentItem;

namespace {

// The text of the messages logged, one a line; the manager's threads may log
// while the test reads.
class CapturedLog : public Poco::Channel {
public:
    void log(const Poco::Message& message) override {
        std::lock_guard<std::mutex> lock(_mutex);
        _text += message.getText() + "\n";
    }
    std::string str() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _text;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(_mutex);
        _text.clear();
    }

private:
    mutable std::mutex _mutex;
    std::string _text;
};

// Points a logger at a channel for a scope and gives it back the one it had,
// also when an assertion ends the test early.
class ScopedLoggerChannel {
public:
    ScopedLoggerChannel(Poco::Logger& logger, Poco::Channel::Ptr channel)
        : _logger(logger), _saved(logger.getChannel()) {
        _logger.setChannel(channel);
    }
    ~ScopedLoggerChannel() { _logger.setChannel(_saved); }
    ScopedLoggerChannel(const ScopedLoggerChannel&) = delete;
    ScopedLoggerChannel& operator=(const ScopedLoggerChannel&) = delete;

private:
    Poco::Logger& _logger;
    Poco::Channel::Ptr _saved;
};

Bookmark bookmark(const std::string& title, int position, int chapter, const std::string& data) {
    Bookmark b(position, chapter);
    b.title = title;
    b.setData(data);
    return b;
}

std::string text(const Bookmark& b) {
    return b.title + "|" + std::to_string(b.position) + "|" + std::to_string(b.chapter) + "|" + b.getDataString();
}

// An item of the type on a file of the library, with a row.
ContentItem* storedItem(ActiveManager& lib, const std::string& file, ContentItem::ContentType type,
                        const std::string& contentId) {
    writeFile(file, "package bytes");
    ContentItem* item = new ContentItem(&lib.manager, fileURI(file), type, false);
    item->setContentId(contentId);
    lib.manager.addItem(item, true);
    EXPECT_NE(item->getId(), 0u);
    return item;
}

std::string userData(ActiveManager& lib, const std::string& name) {
    return query(lib.database, "SELECT content FROM UserData WHERE name='" + name + "'");
}

} // namespace

TEST(ContentItemResumeTest, ResumeBookmarkLivesInTheRowOfAMovieAndInTheUserDataOfOthers) {
    TempDir dir;
    ActiveManager lib;
    const std::string navigation("\x00\x01nav\xFF", 6); // opaque bytes of the disc navigation
    struct Case {
        std::string name;
        ContentItem::ContentType type;
        int chapters;     // of the item when the bookmark is read
        Bookmark stored;
        std::string read; // text() of what getResumeBookmark gives
        std::string columns; // ResumePosition|ResumeChapter|hex(ResumeData) afterwards
        bool inUserData;
    };
    const std::vector<Case> cases = {
        {"dvd", ContentItem::CT_DVD, 0, bookmark("no title", 5400, 7, navigation), "|5400|7|" + navigation,
         "5400|7|00016E6176FF", false},
        {"movie", ContentItem::CT_MOVIE, 0, bookmark("Stopped", 61, 2, "state"), "Stopped|61|2|state", "-1|0|", true},
        {"book", ContentItem::CT_EPUB, 0, bookmark("p", 3, 9, "cfi"), "p|3|9|cfi", "-1|0|", true},
        // Audio chapters count from 1: chapter 3 of 3 is kept, 4 is not.
        {"audio-last", ContentItem::CT_AUDIO_COLLECTION, 3, bookmark("t", 40, 3, "d"), "t|40|3|d", "-1|0|", true},
        {"audio-past", ContentItem::CT_AUDIO_COLLECTION, 3, bookmark("t", 40, 4, "d"), "t|0|0|", "-1|0|", true},
        {"audio-unprepared", ContentItem::CT_AUDIO_COLLECTION, 0, bookmark("t", 40, 1, "d"), "t|0|0|", "-1|0|", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentItem* item = storedItem(lib, dir.file(c.name + ".pkg"), c.type, c.name + "-id");
        const std::string row = " FROM Items WHERE id=" + std::to_string(item->getId());
        // Nothing stored yet: an empty bookmark, but a movie's row has its
        // column defaults.
        const Bookmark before = item->getResumeBookmark();
        EXPECT_EQ(text(before), c.type == ContentItem::CT_DVD ? "|-1|0|" : "|0|0|");

        item->setResumeBookmark(c.stored);
        for (int i = 0; i < c.chapters; ++i) {
            item->getChapters().add(new YEX::ContentChapter(item, "c", 10));
        }
        EXPECT_EQ(text(item->getResumeBookmark()), c.read);
        EXPECT_EQ(query(lib.database, "SELECT ResumePosition, ResumeChapter, hex(ResumeData)" + row), c.columns);
        const std::string stored = userData(lib, c.name + "-id/ResumeBookmark");
        if (c.inUserData) {
            // One bookmark list holding only this bookmark.
            BookmarkList list;
            list.load(stored);
            ASSERT_EQ(list.bookmarks.size(), 1u);
            EXPECT_EQ(text(list.bookmarks[0]), text(c.stored));
        } else {
            EXPECT_EQ(stored, "");
        }
    }
}

TEST(ContentItemResumeTest, ItemWithoutARowNeitherReadsNorStoresAResumeBookmark) {
    TempDir dir;
    ActiveManager lib;
    for (ContentItem::ContentType type : {ContentItem::CT_DVD, ContentItem::CT_MOVIE}) {
        writeFile(dir.file("free.pkg"), "bytes");
        ContentItem item(&lib.manager, fileURI(dir.file("free.pkg")), type, false);
        item.setContentId("free");
        ASSERT_EQ(item.getId(), 0u);
        item.setResumeBookmark(bookmark("x", 1, 1, "y"));
        EXPECT_EQ(text(item.getResumeBookmark()), "|0|0|");
        EXPECT_EQ(query(lib.database, "SELECT count(*) FROM UserData"), "0");
        EXPECT_EQ(query(lib.database, "SELECT count(*) FROM Items"), "0");
    }
}

TEST(ContentItemResumeTest, ReaderBookmarksAreOneListInTheUserData) {
    TempDir dir;
    ActiveManager lib;
    ContentItem* item = storedItem(lib, dir.file("book.epub"), ContentItem::CT_EPUB, "book-1");
    BookmarkList none;
    item->loadBookmarks(none);
    EXPECT_TRUE(none.bookmarks.empty());

    BookmarkList saved;
    saved.bookmarks = {bookmark("Chapter <1> & more", 12, 1, "epubcfi(/6/2)"), bookmark("", 0, 4, "")};
    item->saveBookmarks(saved);
    std::string xml = saved.toString();
    while (!xml.empty() && xml.back() == '\n') {
        xml.pop_back(); // as the query gives it
    }
    EXPECT_EQ(userData(lib, "book-1/bookmarks"), xml);

    // Loading appends to what the list holds.
    BookmarkList loaded;
    loaded.bookmarks.push_back(bookmark("kept", 1, 1, ""));
    item->loadBookmarks(loaded);
    ASSERT_EQ(loaded.bookmarks.size(), 3u);
    EXPECT_EQ(text(loaded.bookmarks[0]), "kept|1|1|");
    EXPECT_EQ(text(loaded.bookmarks[1]), "Chapter <1> & more|12|1|epubcfi(/6/2)");
    EXPECT_EQ(text(loaded.bookmarks[2]), "|0|4|");
}

// A bookmark list whose text is no XML, as an interrupted write or a damaged
// value of the account leaves it, reads as none with a warning and is
// replaced by the next write, whatever the item's type; the reader's
// bookmark list the same.
TEST(ContentItemResumeTest, ADamagedBookmarkListReadsAsNoneWithAWarningAndTheNextWriteReplacesIt) {
    TempDir dir;
    ActiveManager lib;
    Poco::AutoPtr<CapturedLog> warnings(new CapturedLog);
    ScopedLoggerChannel capture(Poco::Logger::get("YEX.ContentItem"), warnings);
    const std::string damaged = "<Bookmarks><Bookmark><Data>c=1";
    for (ContentItem::ContentType type : {ContentItem::CT_MOVIE, ContentItem::CT_AUDIO_COLLECTION,
                                          ContentItem::CT_PACKAGE, ContentItem::CT_EPUB, ContentItem::CT_VR}) {
        const std::string name = "item" + std::to_string(static_cast<int>(type));
        SCOPED_TRACE(name);
        ContentItem* item = storedItem(lib, dir.file(name + ".pkg"), type, name);
        item->getChapters().add(new YEX::ContentChapter(item, "c", 10));
        item->writeUserData("ResumeBookmark", damaged);
        warnings->clear();
        EXPECT_EQ(text(item->getResumeBookmark()), "|0|0|");
        EXPECT_NE(warnings->str().find("ResumeBookmark of " + name), std::string::npos) << warnings->str();
        EXPECT_NE(warnings->str().find("XML Error"), std::string::npos) << warnings->str();
        item->setResumeBookmark(bookmark("", 7, 1, "d"));
        EXPECT_EQ(text(item->getResumeBookmark()), "|7|1|d");
        BookmarkList stored;
        stored.load(userData(lib, name + "/ResumeBookmark"));
        ASSERT_EQ(stored.bookmarks.size(), 1u);

        item->writeUserData("bookmarks", damaged);
        warnings->clear();
        BookmarkList reader;
        reader.bookmarks.push_back(bookmark("kept", 1, 0, ""));
        item->loadBookmarks(reader);
        ASSERT_EQ(reader.bookmarks.size(), 1u);
        EXPECT_EQ(text(reader.bookmarks[0]), "kept|1|0|");
        EXPECT_NE(warnings->str().find("bookmarks of " + name), std::string::npos) << warnings->str();
        item->saveBookmarks(reader);
        BookmarkList again;
        item->loadBookmarks(again);
        ASSERT_EQ(again.bookmarks.size(), 1u);
    }
}

TEST(ContentItemResumeTest, MetadataValuesAndDocumentIds) {
    TempDir dir;
    YEX::ContentManager manager;
    const std::string file = dir.file("pages.vellpackage");
    pythonZip(dir.file("work"), file,
              {{"VellPackage.xml", packageXml("1")},
               {"INFO/content.xml", contentXml("utf-8", "Pages", "", "", "",
                                               "<data identifier=\"WindowWidth\">1,024</data>"
                                               "<data identifier=\"WindowHeight\">768</data>"
                                               "<data identifier=\"BackButtonType\">-2</data>"
                                               "<data identifier=\"WindowType\">wide</data>")}});
    ContentItem item(&manager, fileURI(file), ContentItem::CT_UNKNOWN, true);
    struct Case {
        std::string key;
        std::string text;
        int number;
    };
    for (const Case& c : std::vector<Case>{{"WindowWidth", "1,024", 1024},
                                           {"WindowHeight", "768", 768},
                                           {"BackButtonType", "-2", -2},
                                           {"WindowType", "wide", -1},
                                           {"Missing", "", -1}}) {
        EXPECT_EQ(item.getMetadataStr(c.key), c.text) << c.key;
        EXPECT_EQ(item.getMetadataInt(c.key), c.number) << c.key;
    }

    // Document ids: MD5 of content id, "/" and the name, as python says.
    item.setContentId("0b1c-\xC3\xA9");
    const CommandResult r = runPython(dir.path(),
                                      "import hashlib, sys\n"
                                      "for n in sys.argv[2:]:\n"
                                      "    print(hashlib.md5((sys.argv[1] + '/' + n).encode()).hexdigest())\n",
                                      {item.getContentId(), "bookmarks", ""});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, item.getDocumentId("bookmarks") + "\n" + item.getDocumentId("") + "\n");
}

TEST(ContentItemResumeTest, DataSizeIsTheStoredFilesOrNothing) {
    TempDir dir;
    YEX::ContentManager manager;
    writeFile(dir.file("seven.pkg"), "1234567");
    ContentItem local(&manager, fileURI(dir.file("seven.pkg")), ContentItem::CT_PACKAGE, false);
    EXPECT_EQ(local.dataSize(), 7u);
    local.setStorageStatus(ContentItem::SS_DISC);
    EXPECT_EQ(local.dataSize(), 7u);
    ContentItem gone(&manager, fileURI(dir.file("gone.pkg")), ContentItem::CT_PACKAGE, false);
    EXPECT_EQ(gone.dataSize(), 0u);
    // A title only in the cloud has no data here, whatever its location said.
    ContentItem cloud(&manager, fileURI(dir.file("seven.pkg")), ContentItem::CT_PACKAGE, false);
    cloud.setStorageStatus(ContentItem::SS_CLOUD);
    EXPECT_EQ(cloud.dataSize(), 0u);
}

TEST(ContentItemResumeTest, FinishedPlaybackOfATemporaryDownloadRemovesItsCopy) {
    ActiveManager lib;
    // Nothing listens on port 9: the downloads are made but never run.
    ContentItem* temporary =
        lib.manager.requestItemForURL(YEX::URI("http://127.0.0.1:9/t.vellmobile"), "temp-1", "", true, true);
    ContentItem* kept =
        lib.manager.requestItemForURL(YEX::URI("http://127.0.0.1:9/k.vellmobile"), "kept-1", "", false, true);
    ASSERT_NE(temporary, nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(temporary->getDownload(), nullptr);
    ASSERT_TRUE(temporary->getDownload()->temporary());
    ASSERT_FALSE(kept->getDownload()->temporary());

    temporary->finishPlayback();
    EXPECT_EQ(temporary->getDownload(), nullptr);
    EXPECT_TRUE(temporary->isInvalid()); // a link, not a title of the account

    kept->finishPlayback();
    EXPECT_NE(kept->getDownload(), nullptr);
    EXPECT_FALSE(kept->isInvalid());
    // A stored item has nothing to finish.
    TempDir dir;
    ContentItem* stored = storedItem(lib, dir.file("s.pkg"), ContentItem::CT_PACKAGE, "stored-1");
    stored->finishPlayback();
    EXPECT_TRUE(Poco::File(dir.file("s.pkg")).exists());
}

TEST(ContentItemResumeTest, ShareTextsComeFromTheServiceForTitlesOfTheAccount) {
    ServiceLibrary lib;
    lib.service.withState([](QeraFake::ServiceState& s) {
        s.shareInformation.add("URL", "https://example.org/t/1")
            .add("ImageURL", "https://example.org/t/1.jpg")
            .add("DefaultText", "Watch this")
            .add("DefaultSubject", "A film")
            .add("PostURL", "https://example.org/post");
    });
    writeFile(lib.dir.file("film.vellmobile"), "bytes");
    ContentItem* item = new ContentItem(&lib.manager, fileURI(lib.dir.file("film.vellmobile")), ContentItem::CT_MOVIE, false);
    lib.manager.addItem(item, true);

    // Not a title of the account: nothing is asked.
    lib.service.clearCalls();
    EXPECT_EQ(item->getShareInformation(), nullptr);
    // Signed out: no client to ask with.
    item->setProjectId(5000000000ULL);
    item->setServerRecord("<server/>");
    EXPECT_EQ(item->getShareInformation(), nullptr);
    EXPECT_TRUE(lib.service.callsTo("GetShareInformation").empty());

    lib.signIn();
    item->setUserRating(3.7);
    std::unique_ptr<YEX::ShareInformation> share(item->getShareInformation());
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->url, "https://example.org/t/1");
    EXPECT_EQ(share->defaultText, "Watch this");
    const std::vector<QeraFake::ReceivedCall> calls = lib.service.callsTo("GetShareInformation");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].params.value("shareType"), YEX::ContentHelperSOAP::ShareSocial);
    EXPECT_EQ(calls[0].params.value("iProjectID"), "5000000000");
    EXPECT_EQ(calls[0].params.value("sServerXML"), "<server/>");
    EXPECT_EQ(calls[0].params.value("iRating"), "3"); // truncated
}
