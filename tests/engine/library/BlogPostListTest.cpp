#include "support/LibraryFixture.h"

#include "library/BlogPostList.h"

using namespace QeraTest;
using YEX::BlogPost;
using YEX::BlogPostList;

TEST(BlogPostListTest, NewMarks) {
    BlogPostList list;
    list.add(BlogPost("One", "http://in/1", "http://web/1", Poco::Timestamp(1000), true));
    list.add(BlogPost("Two", "http://in/2", "http://web/2", Poco::Timestamp(2000), false));
    list.add(BlogPost("Three", "http://in/3", "http://web/3", Poco::Timestamp(3000), true));
    EXPECT_EQ(list.newCount(), 2);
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
    list.update(temp.manager);
    EXPECT_EQ(list.size(), 1u);

    // With an account the articles come from the service client, which is
    // not there yet.
    sqlite(temp.database, "INSERT INTO Accounts (type, login) VALUES ('quorvane', 'me@example.com')");
    EXPECT_THROW(list.update(temp.manager), Poco::NotImplementedException);
}
