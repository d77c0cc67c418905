/*
 * Rebuilds the posts from the service and marks each by comparing its publish date with the stored
 * time of the last fetch, which then moves forward. The marks live only in the posts, where
 * markAsRead clears them and newCount counts them.
 */
#include "library/BlogPostList.h"

#include "base/XMLDoc.h"
#include "library/ContentManager.h"
#include "net/ContentHelperSOAP.h"
#include "net/SOAPRequest.h"

#include <memory>

namespace YEX {

const std::string SYNC_BLOG_POST = "BlogPost";

namespace {

const int ARTICLES = 10;

} // namespace

void BlogPostList::update(ContentManager& manager) {
    if (!manager.hasUserCredentials()) {
        return;
    }
    // Cleared only after the credentials check: without credentials the earlier posts stay.
    _posts.clear();
    std::unique_ptr<ContentHelperSOAP> client(manager.createContentHelper(ContentManager::LOGIN_ACCOUNT_REQUIRED));
    if (!client) {
        return;
    }
    int version = 0;
    Poco::Timestamp lastFetch(0);
    manager.getSyncTime(SYNC_BLOG_POST, version, lastFetch);
    std::unique_ptr<SOAPRequest> request(client->GetBlogArticles(0, Poco::Timestamp(0), ARTICLES));
    for (XMLEnum article = request->getResultEnum(); !article.done(); article.next()) {
        const Poco::Timestamp published = article.getTimestamp("PublishDate");
        // Strictly later: an article published exactly at the last fetch is not new.
        _posts.emplace_back(article.get("Title"), article.get("InternalURL"), article.get("WebURL"), published,
                            published > lastFetch);
    }
    // Reached only when the articles were read without an exception, so a failed fetch keeps the
    // old time.
    manager.updateSyncTime(SYNC_BLOG_POST, version, manager.clock().now());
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
