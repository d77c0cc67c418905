/*
 * Exercises a blog post list first on its own, through its count of new posts, and then through
 * updates against a fake service. An update replaces the posts with the fetched ones and marks as
 * new those published since the stored sync time. The clock is moved by hand, so article dates and
 * the sync time can be compared exactly.
 */
#include "support/LibraryFixture.h"
#include "support/ServiceLibrary.h"

#include "library/BlogPostList.h"
#include "net/SOAPException.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>

using namespace QeraTest;
using YEX::BlogPost;
using YEX::BlogPostList;

TEST(BlogPostListTest, NewMarks) {
    BlogPostList list;
    list.add(BlogPost("One", "http://in/1", "http://web/1", Poco::Timestamp(1000), true));
    list.add(BlogPost("Two", "http://in/2", "http://web/2", Poco::Timestamp(2000), false));
    list.add(BlogPost("Three", "http://in/3", "http://web/3", Poco::Timestamp(3000), true));
    EXPECT_EQ(list.newCount(), 2);
    // Marking through the index has to reach the stored post: on a copy the count would stay at 2.
    list[0].markAsRead();
    EXPECT_EQ(list.newCount(), 1);
    list.markAsRead();
    EXPECT_EQ(list.newCount(), 0);
    EXPECT_EQ(list[2].getWebURL(), "http://web/3");
}

TEST(BlogPostListTest, WithoutAnAccountTheListStaysAsItIs) {
    ManagerOnTemp temp;
    temp.manager.initDataBase();
    temp.manager.setStatus(YEX::ContentManager::STATUS_READY);
    BlogPostList list;
    list.add(BlogPost("Kept", "", "", Poco::Timestamp(0), true));
    // The manager is ready but nobody has signed in, so the update must neither clear the list nor
    // throw.
    list.update(temp.manager);
    EXPECT_EQ(list.size(), 1u);
}

namespace {

QeraFake::SoapNode article(const std::string& title, const Poco::Timestamp& published) {
    return QeraFake::SoapNode("BlogArticle")
        .add("Title", title)
        .add("InternalURL", "http://in/" + title)
        .add("WebURL", "http://web/" + title)
        .add("PublishDate", Poco::DateTimeFormatter::format(published, Poco::DateTimeFormat::ISO8601_FORMAT));
}

} // namespace

TEST(BlogPostListTest, TheLatestTenArticlesComeWithThoseSinceTheLastFetchMarkedNew) {
    ServiceLibrary lib;
    lib.signIn();
    const Poco::Timestamp first = lib.clock.now();
    // An hour in microseconds is 3,600,000,000, which overflows a 32-bit int, so the factor is
    // widened before multiplying.
    const Poco::Timestamp::TimeDiff hour = Poco::Timestamp::TimeDiff(3600) * 1000000;
    lib.service.withState([&](QeraFake::ServiceState& s) {
        for (int i = 0; i < 12; ++i) {
            // Dates run from one hour before the first fetch (old0) to twelve hours before
            // (old11), newest first, two more than the ten requested.
            s.lists["BlogArticle"].push_back(article("old" + std::to_string(i), first - (i + 1) * hour));
        }
    });
    BlogPostList list;
    list.add(BlogPost("Gone", "", "", Poco::Timestamp(0), true));
    list.update(lib.manager);
    // Never fetched before: every article is new; the old list went.
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.newCount(), 10);
    EXPECT_EQ(list[0].getTitle(), "old0");
    EXPECT_EQ(list[0].getWebURL(), "http://web/old0");
    EXPECT_EQ(list[0].getInternalURL(), "http://in/old0");
    // Compared in whole seconds because the date format used by article() drops fractions.
    EXPECT_EQ(list[0].getPublishDate().epochTime(), (first - hour).epochTime());
    const auto call = lib.service.callsTo("GetBlogArticles").back();
    EXPECT_EQ(call.params.childNames(), (std::vector<std::string>{"shopID", "dateTime", "numItems"}));
    EXPECT_EQ(call.params.value("shopID"), "0");
    EXPECT_EQ(call.params.value("numItems"), "10");
    EXPECT_EQ(query(lib.database, "SELECT lastSync FROM Sync WHERE type='BlogPost'"),
              std::to_string(first.epochTime()));

    // Two hours later one article is newer than that fetch.
    lib.clock.advanceSeconds(7200);
    lib.service.withState([&](QeraFake::ServiceState& s) {
        auto& articles = s.lists["BlogArticle"];
        // Published at first + 1 h, between the stored sync time and the present first + 2 h;
        // old0, at first - 1 h, is no longer new.
        articles.insert(articles.begin(), article("fresh", first + hour));
    });
    list.update(lib.manager);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.newCount(), 1);
    EXPECT_TRUE(list[0].isNew());
    EXPECT_EQ(list[0].getTitle(), "fresh");
    EXPECT_EQ(lib.service.protocolErrors(), std::vector<std::string>());

    // A failing service reaches the caller.
    lib.service.failAction("GetBlogArticles", "No news");
    EXPECT_THROW(list.update(lib.manager), YEX::SOAPException);
}
