// The service's news articles, fetched by the content manager's update
// task and read and marked by the main window.
#pragma once

#include "library/BlogPost.h"

#include <string>
#include <vector>

namespace YEX {

class ContentManager;

// The sync type under which the time of the last fetch is kept.
extern const std::string SYNC_BLOG_POST;

class BlogPostList {
public:
    BlogPostList() = default;

    // Only with stored credentials: empties the list and fetches the latest
    // articles (at most 10), marking those published since the last fetch
    // (the sync time "BlogPost") as new. Errors of the service reach the
    // caller; the list may then be left empty.
    void update(ContentManager& manager);

    void markAsRead();
    int newCount() const;

    void add(const BlogPost& post) { _posts.push_back(post); }
    void clear() { _posts.clear(); }
    std::size_t size() const { return _posts.size(); }
    bool empty() const { return _posts.empty(); }
    const BlogPost& operator[](std::size_t index) const { return _posts[index]; }
    BlogPost& operator[](std::size_t index) { return _posts[index]; }
    const std::vector<BlogPost>& posts() const { return _posts; }

private:
    std::vector<BlogPost> _posts;
};

} // namespace YEX
