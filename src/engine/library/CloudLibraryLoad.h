// One load of the account's cloud library: the titles changed since the
// last load, asked for page by page (1500 records a page) and the list of
// titles no longer in the account; then stored.
//
// The service is asked before anything is stored: no lock of the library is
// held while it answers. The records, the rows of the titles no longer in
// the account (deleted, their files listed for deletion) and the new sync
// time are stored in one transaction, so a failure stores none of them and
// the next load asks for the same range again. New titles join the library
// after the commit (a new title that the same load names as no longer in
// the account never joins: its rows go in the transaction), and the titles
// no longer in the account leave it after that, their files deleted
// (leaving may cancel a download, which is never done while the library's
// lock is held); a file that cannot be deleted then is deleted at the next
// start.
#pragma once

#include "library/item/ContentItem.h"

#include <Poco/Timestamp.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace YEX {

class ContentHelperSOAP;
class ContentManager;
class SOAPRequest;

class CloudLibraryLoad {
public:
    static const int PAGE_SIZE = 1500;

    // The server's content types asked for, in the order they are sent.
    static const std::vector<std::string>& contentTypes();
    // The item type of a server content type (CT_MOVIE for any other text).
    static ContentItem::ContentType itemType(const std::string& serverType);

    explicit CloudLibraryLoad(ContentManager& manager);
    ~CloudLibraryLoad();

    CloudLibraryLoad(const CloudLibraryLoad&) = delete;
    CloudLibraryLoad& operator=(const CloudLibraryLoad&) = delete;

    // Asks the service; throws what it throws.
    void fetch(ContentHelperSOAP& client);
    // Stores what came; true when the service listed any title.
    bool store();

private:
    // The project id of an invalid-content record; 0 when it has none.
    static Poco::Int64 invalidProjectId(const XMLEnum& record);
    // The items that the invalid-content records name, each once: items of
    // the library and items made by this load (by content id).
    std::vector<ContentItem*> revokedItems(const std::map<std::string, ContentItem*>& made) const;
    // Their rows go and their files are listed for deletion.
    void forgetRevoked(const std::vector<ContentItem*>& revoked);

    ContentManager& _manager;
    int _version = 0;
    Poco::Timestamp _start;
    std::vector<std::unique_ptr<SOAPRequest>> _pages;
    std::unique_ptr<SOAPRequest> _invalid;
};

} // namespace YEX
