#include "library/BlogPostList.h"

#include "library/ContentManager.h"

#include <Poco/Exception.h>

namespace YEX {

const std::string SYNC_BLOG_POST = "BlogPost";

void BlogPostList::update(ContentManager& manager) {
    if (!manager.hasUserCredentials()) {
        return;
    }
    _posts.clear();
    ContentHelperSOAP* client = manager.createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED);
    if (client == nullptr) {
        return;
    }
    // Reached only once the service client exists: the articles request
    // (GetBlogArticles) and the "BlogPost" sync time come with it.
    throw Poco::NotImplementedException("Fetching the news articles is not there yet");
}

void BlogPostList::markAsRead() {
    for (BlogPost& post : _posts) {
        post.markAsRead();
    }
}

int BlogPostList::newCount() const {
    int count = 0;
    for (const BlogPost& post : _posts) {
        if (post.isNew()) {
            ++count;
        }
    }
    return count;
}

} // namespace YEX
