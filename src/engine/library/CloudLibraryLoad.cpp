#include "library/CloudLibraryLoad.h"

#include "base/XMLDoc.h"
#include "library/ContentManager.h"
#include "library/RevokedFiles.h"
#include "library/database/DBTransaction.h"
#include "net/ContentHelperSOAP.h"
#include "net/SOAPRequest.h"

#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include <algorithm>
#include <map>

using namespace Poco::Data::Keywords;

namespace YEX {

namespace {

struct TypeMapping {
    const std::string& serverType;
    ContentItem::ContentType itemType;
};

const std::vector<TypeMapping>& mappings() {
    static const std::vector<TypeMapping> table = {
        {ContentHelperSOAP::ContentTypevellDVD, ContentItem::CT_DVD},
        {ContentHelperSOAP::ContentTypeAudioCollection, ContentItem::CT_AUDIO_COLLECTION},
        {ContentHelperSOAP::ContentTypevellPackage, ContentItem::CT_PACKAGE},
        {ContentHelperSOAP::ContentTypevellDVD_HD, ContentItem::CT_MOVIE},
        {ContentHelperSOAP::ContentTypeeBook, ContentItem::CT_EPUB},
        {ContentHelperSOAP::ContentTypeVR, ContentItem::CT_VR},
    };
    return table;
}

} // namespace

const std::vector<std::string>& CloudLibraryLoad::contentTypes() {
    static const std::vector<std::string> types = [] {
        std::vector<std::string> list;
        for (const TypeMapping& mapping : mappings()) {
            list.push_back(mapping.serverType);
        }
        return list;
    }();
    return types;
}

ContentItem::ContentType CloudLibraryLoad::itemType(const std::string& serverType) {
    for (const TypeMapping& mapping : mappings()) {
        if (mapping.serverType == serverType) {
            return mapping.itemType;
        }
    }
    return ContentItem::CT_MOVIE;
}

CloudLibraryLoad::CloudLibraryLoad(ContentManager& manager) : _manager(manager) {}

CloudLibraryLoad::~CloudLibraryLoad() = default;

Poco::Int64 CloudLibraryLoad::invalidProjectId(const XMLEnum& record) {
    // 64 bits, as project ids are kept. A record without one names no
    // title (the -1 of an unreadable id would name a title whose own
    // record had none).
    Poco::Int64 id = 0;
    if (!Poco::NumberParser::tryParse64(Poco::trim(record.get("ProjectID")), id)) {
        return 0;
    }
    return id;
}

void CloudLibraryLoad::fetch(ContentHelperSOAP& client) {
    // From the start of the load: a title changed on the service while the
    // pages come is asked for again next time.
    _start = _manager.clock().now();
    Poco::Timestamp since(0);
    _version = 0;
    _manager.getSyncTime(ACCOUNT_QUORVANE, _version, since);
    const int picture = _manager.getPictureSize();
    for (int from = 0;; from += PAGE_SIZE) {
        std::unique_ptr<SOAPRequest> page(
            client.GetContent(contentTypes(), from, from + PAGE_SIZE, since, picture, picture, _version));
        std::size_t records = 0;
        for (XMLEnum e = page->getResultEnum(); !e.done(); e.next()) {
            ++records;
        }
        _pages.push_back(std::move(page));
        if (records < static_cast<std::size_t>(PAGE_SIZE)) {
            break;
        }
    }
    _invalid.reset(client.GetInvalidContent(contentTypes(), since));
}

std::vector<ContentItem*> CloudLibraryLoad::revokedItems(const std::map<std::string, ContentItem*>& made) const {
    std::vector<ContentItem*> items;
    for (XMLEnum record = _invalid->getResultEnum(); !record.done(); record.next()) {
        const Poco::Int64 projectId = invalidProjectId(record);
        if (projectId == 0) {
            continue;
        }
        const Poco::UInt64 wanted = static_cast<Poco::UInt64>(projectId);
        ContentItem* item = _manager.findItemByProjectId(wanted);
        // The titles made by this load have not joined the library yet, but
        // a title refunded between the two calls is in both lists. Of the
        // library's and this load's items together, the first by content id
        // goes, as when each joined the library as soon as it was made.
        for (const auto& entry : made) {
            if (entry.second->getProjectId() == wanted) {
                if (item == nullptr || entry.first < item->getContentId()) {
                    item = entry.second;
                }
                break;
            }
        }
        if (item != nullptr && std::find(items.begin(), items.end(), item) == items.end()) {
            items.push_back(item);
        }
    }
    return items;
}

void CloudLibraryLoad::forgetRevoked(const std::vector<ContentItem*>& revoked) {
    LibraryDatabase::Access session(_manager.database());
    for (ContentItem* item : revoked) {
        // A download deletes its own files when it is cancelled; a title on
        // the content disc keeps its files.
        if (item->getDownload() == nullptr && item->getStorageStatus() == ContentItem::SS_LOCAL) {
            RevokedFiles::add(_manager.database(), item->localFileName());
            RevokedFiles::add(_manager.database(), item->getMetadataFilename());
        }
        const Poco::UInt32 id = item->getId();
        if (id != 0) {
            session << "DELETE FROM Items WHERE id=:id", bind(id), now;
            session << "DELETE FROM ItemChapters WHERE item=:item", bind(id), now;
        }
    }
}

bool CloudLibraryLoad::store() {
    bool recordsCame = false;
    // New titles by content id: a later record of the same title (in a later
    // page) updates the one made from the first.
    std::vector<ContentItem*> made;
    std::map<std::string, ContentItem*> madeById;
    std::vector<ContentItem*> revoked;
    try {
        DBTransaction transaction(_manager.database());
        for (const auto& page : _pages) {
            for (XMLEnum record = page->getResultEnum(); !record.done(); record.next()) {
                recordsCame = true;
                const std::string id = record.get("LongProjectID");
                ContentItem* item = _manager.findItemByID(id);
                if (item == nullptr) {
                    auto it = madeById.find(id);
                    item = it != madeById.end() ? it->second : nullptr;
                }
                if (item != nullptr) {
                    item->updateWithServerData(record);
                    continue;
                }
                std::unique_ptr<ContentItem> created(
                    new ContentItem(&_manager, itemType(record.get("ContentType")), record));
                made.push_back(created.get());
                madeById[created->getContentId()] = created.get();
                created.release();
            }
        }
        // The titles that left the account go with the sync time that
        // stops the service from naming them again: both or neither.
        revoked = revokedItems(madeById);
        forgetRevoked(revoked);
        _manager.updateSyncTime(ACCOUNT_QUORVANE, _version, _start);
        transaction.commit();
    } catch (...) {
        // Their rows were rolled back: the items never join the library.
        for (ContentItem* item : made) {
            delete item;
        }
        throw;
    }
    for (ContentItem* item : made) {
        auto it = std::find(revoked.begin(), revoked.end(), item);
        if (it != revoked.end()) {
            // Revoked by the same load: its rows went in the transaction,
            // and it never joins the library (nor lists its categories).
            revoked.erase(it);
            delete item;
            continue;
        }
        _manager.addItem(item, false);
        _manager.addCategoryIds(item->getCategories());
    }

    // Leaving may cancel a download, which is never done while the
    // library's lock is held.
    for (ContentItem* item : revoked) {
        try {
            item->remove(false);
        } catch (const Poco::Exception&) {
            // A file that cannot be deleted stays listed for the next start.
        }
        item->invalidate(false);
    }
    if (!revoked.empty()) {
        try {
            RevokedFiles::deleteListed(_manager);
        } catch (const Poco::Exception&) {
            // The list stays as it is: the next start deletes them.
        }
        _manager.clean();
        _manager.notifyItemChange(nullptr, ContentItemChange::CHANGE_ALL, std::string());
    }
    return recordsCame;
}

} // namespace YEX
