// The account's cloud library against the fake distribution service (held
// to the service's parameter rules) and packages served by nginx: titles
// coming in pages with their chapters, titles leaving the account, a cloud
// title downloaded and reported, and the speed report that moves a download
// to a new URL, driven by the manual clock.
#include "support/PackageFixtures.h"
#include "support/ServiceLibrary.h"

#include "library/CloudLibraryLoad.h"
#include "library/item/ContentItem.h"
#include "library/lists/ContentCategory.h"
#include "library/lists/ContentItemList.h"
#include "net/ContentHelperSOAP.h"
#include "net/Download.h"
#include "support/NginxServer.h"

#include <Poco/File.h>

#include <algorithm>
#include <memory>

using namespace QeraTest;
using QeraFake::ServiceState;
using QeraFake::SoapNode;
using QeraFake::TitleRecord;
using YEX::CloudLibraryLoad;
using YEX::ContentHelperSOAP;
using YEX::ContentItem;
using YEX::ContentManager;

namespace {

const std::size_t CHUNK = 524288;

TitleRecord title(const std::string& id, const std::string& projectId, const std::string& name,
                  const std::string& type = ContentHelperSOAP::ContentTypevellPackage) {
    TitleRecord record;
    record.longProjectId = id;
    record.projectId = projectId;
    record.contentType = type;
    record.title = name;
    record.serverXML = "<srv id=\"" + projectId + "\"/>";
    return record;
}

// nginx over a folder of packages; "slow/" is served at 512 KiB/s.
struct PackagePeer {
    TempDir dir;
    std::unique_ptr<NginxServer> nginx;

    PackagePeer() {
        for (const char* folder : {"www/fast", "www/slow", "nginx", "work"}) {
            Poco::File(dir.file(folder)).createDirectories();
        }
        NginxServer::Options options;
        options.root = dir.file("www");
        options.serverConfig = "location /slow/ { limit_rate 512k; }\n";
        nginx.reset(new NginxServer(dir.file("nginx"), options));
    }

    // An HTML package with its description and a stored entry of that size.
    std::string package(const std::string& path, std::size_t dataSize) {
        const std::string file = dir.file("www/" + path);
        pythonZip(dir.file("work"), file,
                  {{"VellPackage.xml", packageXml("1")},
                   {"INFO/content.xml", contentXml("utf-8", "Package Title", "2020", "Ann", "")},
                   {"CONTENT/data.bin", std::string(dataSize, 'q')}},
                  false);
        return file;
    }
    std::string url(const std::string& path) const { return nginx->url("/" + path); }
    std::size_t requestsFor(const std::string& path) const {
        std::size_t count = 0;
        for (const NginxLogEntry& entry : nginx->log()) {
            count += entry["uri"] == "/" + path ? 1 : 0;
        }
        return count;
    }
};

// The reports the service received, as their "Status" texts.
std::vector<std::string> reportStatuses(ServiceLibrary& lib) {
    std::vector<std::string> statuses;
    lib.service.withState([&](ServiceState& s) {
        for (const SoapNode& report : s.reports) {
            statuses.push_back(report.value("Status"));
        }
    });
    return statuses;
}

void offerDownload(ServiceLibrary& lib, const std::string& projectId, const std::string& url) {
    lib.service.withState([&](ServiceState& s) {
        s.downloads[projectId] = {url, ContentHelperSOAP::lutVellPackage};
    });
}

} // namespace

TEST(CloudLibraryTest, SignedInTitlesAppearWithChaptersAndDownloadFromTheirURL) {
    PackagePeer peer;
    const std::string served = peer.package("fast/film.vellpackage", 2 * CHUNK + 77);
    const std::string cut = peer.package("fast/cut.vellpackage", 2 * CHUNK);
    // Cut short: the end of the archive is missing.
    ASSERT_EQ(runShell("truncate -s -200 " + shellQuote(cut)).exitCode, 0);

    ServiceLibrary lib;
    lib.service.withState([](ServiceState& s) {
        TitleRecord film = title("lp-1", "11", "Film");
        film.chapters = {{"Opening", "60000"}, {"Middle", "90000"}, {"Credits", ""}};
        film.categories = {"12", "x", "1,000"};
        s.titles.push_back(film.cloudTitle());
        s.titles.push_back(title("lp-2", "12", "Cut").cloudTitle());
        s.reportResults["Complete"] = "1";
    });
    offerDownload(lib, "11", peer.url("fast/film.vellpackage"));
    offerDownload(lib, "12", peer.url("fast/cut.vellpackage"));
    lib.signIn();

    ContentItem* film = lib.manager.findItemByID("lp-1");
    ASSERT_NE(film, nullptr);
    EXPECT_EQ(film->getStorageStatus(), ContentItem::SS_CLOUD);
    EXPECT_EQ(film->getContentType(), ContentItem::CT_PACKAGE);
    EXPECT_EQ(film->getProjectId(), 11u);
    EXPECT_EQ(film->getCategories(), (std::vector<Poco::UInt32>{12, 1000}));
    // The rows, read back with sqlite3: a missing runtime is -1.
    const std::string id = std::to_string(film->getId());
    EXPECT_EQ(query(lib.database, "SELECT title, runtime FROM ItemChapters WHERE item=" + id + " ORDER BY id"),
              "Opening|60000\nMiddle|90000\nCredits|-1");
    EXPECT_EQ(query(lib.database, "SELECT ContentId, ProjectId, StorageStatus, Type, Title, ServerXML FROM Items "
                                  "WHERE id=" + id),
              "lp-1|11|2|3|Film|<srv id=\"11\"/>");

    // The package comes from nginx; the item becomes local and identified.
    film->startDownload();
    ASSERT_TRUE(waitUntil([&] { return film->getStorageStatus() == ContentItem::SS_LOCAL; }));
    ASSERT_TRUE(waitUntil([&] { return reportStatuses(lib).size() == 1; }));
    ASSERT_NE(film->getDownload(), nullptr); // the package is read through it
    EXPECT_EQ(film->getDownload()->bytesDone(), Poco::File(served).getSize());
    EXPECT_EQ(query(lib.database, "SELECT StorageStatus, MetaDataValid FROM Items WHERE id=" + id), "0|1");
    EXPECT_EQ(film->getTitle(), "Film"); // the service's title stays
    const auto download = lib.service.callsTo("GetDownloadURL").back();
    EXPECT_EQ(download.params.value("iProjectID"), "11");
    EXPECT_EQ(download.params.value("LocalUploadType"), ContentHelperSOAP::lutVellPackage);
    EXPECT_EQ(download.params.value("sServerXML"), "<srv id=\"11\"/>");
    EXPECT_EQ(download.params.value("LicenseType"), "Play");
    const auto complete = lib.service.callsTo("ReportEx2").back();
    EXPECT_EQ(complete.params.value("Status"), "Complete");
    EXPECT_EQ(complete.params.value("iProjectID"), "11");
    EXPECT_EQ(complete.params.value("lDownloadSize"), std::to_string(Poco::File(served).getSize()));
    EXPECT_EQ(complete.params.value("sGUID"), lib.manager.getUniqueMachineId());
    EXPECT_EQ(complete.account, ServiceLibrary::EMAIL);

    // The cut package fails its check once all of it is there: "Failed".
    ContentItem* other = lib.manager.findItemByID("lp-2");
    ASSERT_NE(other, nullptr);
    other->startDownload();
    ASSERT_TRUE(waitUntil([&] { return reportStatuses(lib).size() == 2; }));
    EXPECT_EQ(reportStatuses(lib), (std::vector<std::string>{"Complete", "Failed"}));
    ASSERT_NE(other->getDownload(), nullptr);
    EXPECT_EQ(other->getDownload()->status(), YEX::Download::STATUS_FAILED);
    EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
}

TEST(CloudLibraryTest, PagesOf1500AndTheSyncTimeOfTheNextLoad) {
    ServiceLibrary lib(false);
    const Poco::Timestamp past = lib.clock.now() - Poco::Timestamp::TimeDiff(3600) * 1000000;
    lib.service.withState([&](ServiceState& s) {
        s.libraryVersion = 7;
        for (int i = 0; i < 1503; ++i) {
            const std::string n = std::to_string(i + 1);
            s.titles.push_back(title("lp-" + n, n, "Title " + n, ContentHelperSOAP::ContentTypevellDVD).cloudTitle(past));
        }
    });
    lib.start();
    lib.signIn();
    const auto pages = lib.service.callsTo("GetContent");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].params.childNames(), (std::vector<std::string>{"ContentTypes", "iStartIndex", "iEndIndex",
                                                                      "dtNewerThen", "iPicWidth", "iPicHeight",
                                                                      "iVersion"}));
    EXPECT_EQ(pages[0].params.value("iStartIndex") + "-" + pages[0].params.value("iEndIndex"), "0-1500");
    EXPECT_EQ(pages[1].params.value("iStartIndex") + "-" + pages[1].params.value("iEndIndex"), "1500-3000");
    EXPECT_EQ(pages[0].params.value("iPicWidth"), "128");
    // The version the service gave goes with the next page.
    EXPECT_EQ(pages[1].params.value("iVersion"), "7");
    std::vector<std::string> types;
    for (const SoapNode* type : pages[0].params.child("ContentTypes")->all("eContentType")) {
        types.push_back(type->text);
    }
    EXPECT_EQ(types, CloudLibraryLoad::contentTypes());
    EXPECT_EQ(query(lib.database, "SELECT COUNT(*) FROM Items WHERE StorageStatus=2 AND Type=4"), "1503");
    EXPECT_EQ(lib.manager.itemCount(), 1503u);
    const std::string stored = query(lib.database, "SELECT version, lastSync FROM Sync WHERE type='quorvane'");
    EXPECT_EQ(stored.substr(0, 2), "7|");

    // The next load asks only for what changed since, and a title that
    // changed comes back as an update of the same item.
    ContentItem* first = lib.manager.findItemByID("lp-1");
    lib.clock.advanceSeconds(60);
    lib.service.withState([&](ServiceState& s) {
        TitleRecord renamed = title("lp-1", "1", "Renamed", ContentHelperSOAP::ContentTypevellDVD);
        s.titles[0] = renamed.cloudTitle(Poco::Timestamp());
    });
    lib.service.clearCalls();
    ASSERT_EQ(lib.update(), std::vector<std::string>());
    ASSERT_EQ(lib.service.callsTo("GetContent").size(), 1u);
    EXPECT_NE(lib.service.callsTo("GetContent")[0].params.value("dtNewerThen"), pages[0].params.value("dtNewerThen"));
    EXPECT_EQ(lib.manager.findItemByID("lp-1"), first);
    EXPECT_EQ(first->getTitle(), "Renamed");
    EXPECT_EQ(lib.manager.itemCount(), 1503u);
}

TEST(CloudLibraryTest, ServerTypesMapToItemTypes) {
    const std::pair<std::string, ContentItem::ContentType> table[] = {
        {"vellDVD", ContentItem::CT_DVD},        {"AudioCollection", ContentItem::CT_AUDIO_COLLECTION},
        {"vellPackage", ContentItem::CT_PACKAGE}, {"vellDVD_HD", ContentItem::CT_MOVIE},
        {"eBook", ContentItem::CT_EPUB},          {"vellDVD_VR", ContentItem::CT_VR},
        {"Something new", ContentItem::CT_MOVIE}, {"", ContentItem::CT_MOVIE},
    };
    for (const auto& row : table) {
        EXPECT_EQ(CloudLibraryLoad::itemType(row.first), row.second) << row.first;
    }
    EXPECT_EQ(CloudLibraryLoad::contentTypes(),
              (std::vector<std::string>{"vellDVD", "AudioCollection", "vellPackage", "vellDVD_HD", "eBook",
                                        "vellDVD_VR"}));
}

TEST(CloudLibraryTest, InvalidTitlesLeaveByTheirProjectIdOnly) {
    ServiceLibrary lib;
    lib.service.withState([](ServiceState& s) {
        s.titles.push_back(title("lp-a", "21", "Stays").cloudTitle());
        s.titles.push_back(title("lp-b", "5000000000", "Beyond 32 bits").cloudTitle());
        s.titles.push_back(title("lp-c", "22", "Goes").cloudTitle());
    });
    lib.signIn();
    ASSERT_EQ(lib.manager.itemCount(), 3u);
    EXPECT_EQ(lib.manager.findItemByID("lp-b")->getProjectId(), 5000000000u);

    lib.clock.advanceSeconds(60);
    lib.service.withState([](ServiceState& s) {
        s.titles.clear();
        // No project id, 0, and two that name titles.
        s.titles.push_back(title("x", "", "").cloudTitle(Poco::Timestamp(), true));
        s.titles.push_back(title("y", "0", "").cloudTitle(Poco::Timestamp(), true));
        s.titles.push_back(title("z", "22", "").cloudTitle(Poco::Timestamp(), true));
        s.titles.push_back(title("w", "5000000000", "").cloudTitle(Poco::Timestamp(), true));
    });
    ASSERT_EQ(lib.update(), std::vector<std::string>());
    // They go from the library when it is next listed.
    YEX::ContentItemList list;
    lib.manager.getItemList("", 0, list);
    ASSERT_EQ(lib.manager.itemCount(), 1u);
    EXPECT_NE(lib.manager.findItemByID("lp-a"), nullptr);
    EXPECT_EQ(query(lib.database, "SELECT ContentId FROM Items"), "lp-a");
}

// A title refunded between the two calls (or one that the service lists in
// both) is named by GetContent and by GetInvalidContent of the same load: it
// never joins the library, on the first load into an empty library as on a
// later one, and neither its rows nor its categories stay. The other titles
// of the load stay, and a title of the library that left the account still
// leaves.
TEST(CloudLibraryTest, ATitleRevokedByTheLoadThatListsItNeverJoins) {
    const auto categorised = [](const std::string& id, const std::string& projectId, const std::string& category) {
        TitleRecord record = title(id, projectId, "Title " + id);
        record.chapters = {{"One", "1000"}, {"Two", "2000"}};
        record.categories = {category};
        return record.cloudTitle();
    };
    const auto revoked = [](const std::string& projectId) {
        return title("gone-" + projectId, projectId, "").cloudTitle(Poco::Timestamp(), true);
    };
    for (const bool firstLoad : {true, false}) {
        SCOPED_TRACE(firstLoad ? "first load" : "later load");
        ServiceLibrary lib;
        lib.service.withState([&](ServiceState& s) {
            SoapNode categories("Categories");
            for (const char* id : {"12", "13"}) {
                categories.add(SoapNode("stCategory").add("ID", id).add("Name", std::string("Category ") + id));
            }
            s.lists["stShops"] = {SoapNode("stShops").add("iShopID", "3").add("sShopTitle", "Films").add(categories)};
            s.titles.push_back(categorised("lp-a", "21", "12"));
        });
        if (!firstLoad) {
            lib.service.withState([&](ServiceState& s) { s.titles.push_back(categorised("lp-b", "22", "12")); });
            lib.signIn();
            ASSERT_EQ(lib.manager.itemCount(), 2u);
            lib.clock.advanceSeconds(60);
        }
        lib.service.withState([&](ServiceState& s) {
            s.titles.push_back(categorised("lp-n", "23", "12"));
            s.titles.push_back(categorised("lp-r", "31", "13"));
            s.titles.push_back(revoked("31"));
            if (!firstLoad) {
                s.titles.push_back(revoked("22"));
            }
        });
        if (firstLoad) {
            lib.signIn();
        } else {
            ASSERT_EQ(lib.update(), std::vector<std::string>());
        }
        const std::vector<std::string> events = lib.recorder.events();

        EXPECT_EQ(lib.manager.findItemByID("lp-r"), nullptr);
        EXPECT_EQ(lib.manager.findItemByProjectId(31), nullptr);
        YEX::ContentItemList list;
        lib.manager.getItemList("", 0, list);
        std::vector<std::string> listed;
        for (const ContentItem* item : list) {
            listed.push_back(item->getContentId());
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, (std::vector<std::string>{"lp-a", "lp-n"}));
        EXPECT_EQ(lib.manager.itemCount(), 2u);
        EXPECT_EQ(query(lib.database, "SELECT ContentId FROM Items ORDER BY ContentId"), "lp-a\nlp-n");
        EXPECT_EQ(query(lib.database, "SELECT Items.ContentId, ItemChapters.title FROM ItemChapters "
                                      "LEFT JOIN Items ON Items.id=ItemChapters.item ORDER BY 1, ItemChapters.id"),
                  "lp-a|One\nlp-a|Two\nlp-n|One\nlp-n|Two");
        // A window lists the library again at the whole-library change; no
        // announcement names the revoked title.
        for (const std::string& event : events) {
            EXPECT_EQ(event.find("lp-r"), std::string::npos) << event;
        }
        std::vector<std::string> shown;
        const YEX::ContentCategory tree = lib.manager.getCategories();
        for (const YEX::ContentCategory& node : tree.children) {
            if (node.getType() == YEX::ContentCategory::CATEGORY_CATEGORIES) {
                for (const YEX::ContentCategory& category : node.children) {
                    shown.push_back(category.getIdentifier());
                }
            }
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"12"}));
    }
}

// Titles that leave the account go in the transaction of the new sync time:
// a load that fails on the way keeps them and the sync time, and the next
// load asks for the same range again. Their files go after the commit; one
// that cannot be deleted (a folder with something in it, which fails even
// for root) is deleted at the next start, before a scan could take it for
// a local title.
TEST(CloudLibraryTest, RevokedTitlesLeaveWithTheSyncTimeAndTheirFilesAfterIt) {
    TempDir kept; // the folders of both runs
    const auto open = [&](std::unique_ptr<QeraTest::ServiceLibrary>& lib) {
        lib.reset(new QeraTest::ServiceLibrary(false));
        lib->statusPath = kept.file("status");
        lib->contentPath = kept.file("content");
        lib->database = lib->statusPath + "/content.db";
        lib->manager.setStatusPath(lib->statusPath);
        lib->manager.setContentPath(lib->contentPath);
        lib->start();
    };
    std::unique_ptr<QeraTest::ServiceLibrary> lib;
    open(lib);
    lib->service.withState([](ServiceState& s) {
        s.titles.push_back(title("lp-a", "21", "Stays").cloudTitle());
        s.titles.push_back(title("lp-c", "22", "Goes").cloudTitle());
        s.titles.push_back(title("lp-d", "23", "Goes, held").cloudTitle());
    });
    lib->signIn();
    // Both stored locally, as a finished download leaves them.
    const std::string goes = kept.file("content/goes.vellpackage");
    const std::string held = kept.file("content/held.vellpackage");
    Poco::File(held).createDirectories();
    writeFile(held + "/in use", "x");
    writeFile(goes, "package");
    writeFile(goes + ".fmd", "<metadata/>");
    for (const auto& local : {std::make_pair("lp-c", goes), std::make_pair("lp-d", held)}) {
        ContentItem* item = lib->manager.findItemByID(local.first);
        ASSERT_NE(item, nullptr);
        item->setLocalFileName(local.second);
        item->setStorageStatus(ContentItem::SS_LOCAL);
    }
    const std::string syncTime = "SELECT lastSync FROM Sync WHERE type='quorvane'";
    const std::string before = query(lib->database, syncTime);

    // The row of one title cannot be deleted: the load fails whole.
    query(lib->database, "CREATE TRIGGER held BEFORE DELETE ON Items WHEN old.ContentId='lp-d' "
                         "BEGIN SELECT RAISE(ABORT, 'held'); END;");
    lib->clock.advanceSeconds(60);
    lib->service.withState([](ServiceState& s) {
        s.titles.clear();
        s.titles.push_back(title("c", "22", "").cloudTitle(Poco::Timestamp(), true));
        s.titles.push_back(title("d", "23", "").cloudTitle(Poco::Timestamp(), true));
    });
    lib->service.clearCalls();
    EXPECT_EQ(lib->update().size(), 1u);
    EXPECT_EQ(query(lib->database, syncTime), before);
    EXPECT_EQ(query(lib->database, "SELECT ContentId FROM Items ORDER BY ContentId"), "lp-a\nlp-c\nlp-d");
    EXPECT_TRUE(Poco::File(goes).exists());
    EXPECT_EQ(lib->manager.findItemByID("lp-c")->getStorageStatus(), ContentItem::SS_LOCAL);
    const std::string failedSince = lib->service.callsTo("GetInvalidContent").at(0).params.value("dtNewerThen");

    query(lib->database, "DROP TRIGGER held;");
    lib->service.clearCalls();
    ASSERT_EQ(lib->update(), std::vector<std::string>());
    EXPECT_EQ(lib->service.callsTo("GetInvalidContent").at(0).params.value("dtNewerThen"), failedSince);
    EXPECT_NE(query(lib->database, syncTime), before);
    EXPECT_EQ(query(lib->database, "SELECT ContentId FROM Items"), "lp-a");
    EXPECT_FALSE(Poco::File(goes).exists());
    EXPECT_FALSE(Poco::File(goes + ".fmd").exists());
    EXPECT_TRUE(Poco::File(held).exists());
    EXPECT_EQ(query(lib->database, "SELECT path FROM RevokedFiles"), held);

    // Once the folder can go, the next start deletes it.
    lib.reset();
    Poco::File(held + "/in use").remove();
    open(lib);
    EXPECT_FALSE(Poco::File(held).exists());
    EXPECT_EQ(query(lib->database, "SELECT COUNT(*) FROM RevokedFiles"), "0");
    EXPECT_EQ(lib->manager.itemCount(), 1u);
}

// The service answers a speed report with 1: the download goes on from a
// new URL. When the new URL cannot be had, it goes on from the old one
// instead of staying suspended.
TEST(CloudLibraryTest, SpeedReportAfter120SecondsMovesTheDownloadToANewURL) {
    struct Case {
        const char* name;
        bool newURL; // the service gives one; else GetDownloadURL fails
    };
    for (const Case c : {Case{"new URL", true}, Case{"no new URL", false}}) {
        SCOPED_TRACE(c.name);
        PackagePeer peer;
        // Long enough (about 10 s) that most of it is still to come at the report.
        const std::string served = peer.package("slow/a.vellpackage", 10 * CHUNK);
        ASSERT_EQ(runShell("mkdir -p " + shellQuote(peer.dir.file("www/fast")) + " && cp " + shellQuote(served) + " " +
                           shellQuote(peer.dir.file("www/fast/b.vellpackage")))
                      .exitCode,
                  0);
        ServiceLibrary lib;
        lib.service.withState([](ServiceState& s) {
            s.titles.push_back(title("lp-1", "11", "Film").cloudTitle());
            s.reportResults["Speed"] = "1";
        });
        offerDownload(lib, "11", peer.url("slow/a.vellpackage"));
        lib.signIn();
        ContentItem* item = lib.manager.findItemByID("lp-1");
        ASSERT_NE(item, nullptr);
        item->startDownload();
        ASSERT_TRUE(waitUntil([&] { return item->getDownload() != nullptr && item->getDownload()->bytesDone() > 0; }));
        if (c.newURL) {
            offerDownload(lib, "11", peer.url("fast/b.vellpackage"));
        } else {
            lib.service.failAction("GetDownloadURL", "Try later");
        }
        // Not yet: 119 s into the download, while a further chunk comes.
        lib.clock.advanceSeconds(119);
        const Poco::UInt64 done = item->getDownload()->bytesDone();
        ASSERT_TRUE(waitUntil([&] { return item->getDownload()->bytesDone() > done + CHUNK; }));
        EXPECT_TRUE(reportStatuses(lib).empty());
        lib.clock.advanceSeconds(1);
        ASSERT_TRUE(waitUntil([&] { return item->getStorageStatus() == ContentItem::SS_LOCAL; }));
        EXPECT_EQ(item->getDownload()->bytesDone(), Poco::File(served).getSize());
        EXPECT_EQ(query(lib.database, "SELECT StorageStatus, MetaDataValid FROM Items"), "0|1");
        std::vector<std::string> statuses = reportStatuses(lib);
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.front(), "Speed");
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Speed"), 1); // the period began anew
        EXPECT_EQ(lib.service.callsTo("GetDownloadURL").size(), 2u);
        EXPECT_EQ(peer.requestsFor("fast/b.vellpackage") > 0, c.newURL);
        EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());
    }
}
