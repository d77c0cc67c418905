// One shop of the account's service. It is itself a category node (a shop
// node, identifier the shop id in decimal, display name the title), so
// that it can stand in the category tree as it is. Copies share the icon
// bytes.
#pragma once

#include "library/lists/ContentCategory.h"

#include <Poco/Data/LOB.h>
#include <Poco/Data/TypeHandler.h>

#include <string>
#include <vector>

namespace YEX {

class ShopInformation : public ContentCategory {
public:
    // A shop node with id 0, empty texts and no icon.
    ShopInformation();
    ShopInformation(int id, const std::string& title, const std::string& description, const std::string& url,
                    int categoryId, const std::string& categoryDescription, bool inAppPurchase);

    // "" when the shop has no URL; else the entry URL with the
    // application's id and version (NetworkSettings::buildEntryURL).
    std::string url() const;
    const std::string& rawURL() const { return _url; }
    // A new copy of the bytes; copies made earlier keep theirs.
    void setIconData(const std::vector<unsigned char>& bytes);
    const std::vector<unsigned char>& iconData() const { return _icon.content(); }

    int id = 0;
    std::string description;
    int categoryId = 0;
    std::string categoryDescription;
    bool inAppPurchase = false;

private:
    friend class Poco::Data::TypeHandler<ShopInformation>;
    std::string _url;
    // Copies of a LOB share its bytes; the statement binds them in place,
    // so they must live in the record, not in a temporary.
    Poco::Data::BLOB _icon;
};

} // namespace YEX

namespace Poco {
namespace Data {

// A shop as the eight columns of "Shops": id, Title, Description, URL,
// Category, CategoryDesc, Icon (BLOB), InAppPurchase.
template <>
class TypeHandler<YEX::ShopInformation> {
public:
    static std::size_t size() { return 8; }

    static void bind(std::size_t pos, const YEX::ShopInformation& obj, AbstractBinder::Ptr binder,
                     AbstractBinder::Direction dir) {
        TypeHandler<int>::bind(pos++, obj.id, binder, dir);
        TypeHandler<std::string>::bind(pos++, obj.displayName, binder, dir);
        TypeHandler<std::string>::bind(pos++, obj.description, binder, dir);
        TypeHandler<std::string>::bind(pos++, obj._url, binder, dir);
        TypeHandler<int>::bind(pos++, obj.categoryId, binder, dir);
        TypeHandler<std::string>::bind(pos++, obj.categoryDescription, binder, dir);
        TypeHandler<BLOB>::bind(pos++, obj._icon, binder, dir);
        TypeHandler<bool>::bind(pos++, obj.inAppPurchase, binder, dir);
    }

    static void prepare(std::size_t pos, const YEX::ShopInformation& obj, AbstractPreparator::Ptr preparator) {
        TypeHandler<int>::prepare(pos++, obj.id, preparator);
        TypeHandler<std::string>::prepare(pos++, obj.displayName, preparator);
        TypeHandler<std::string>::prepare(pos++, obj.description, preparator);
        TypeHandler<std::string>::prepare(pos++, obj._url, preparator);
        TypeHandler<int>::prepare(pos++, obj.categoryId, preparator);
        TypeHandler<std::string>::prepare(pos++, obj.categoryDescription, preparator);
        const BLOB icon;
        TypeHandler<BLOB>::prepare(pos++, icon, preparator);
        TypeHandler<bool>::prepare(pos++, obj.inAppPurchase, preparator);
    }

    static void extract(std::size_t pos, YEX::ShopInformation& obj, const YEX::ShopInformation& defVal,
                        AbstractExtractor::Ptr extractor) {
        int id = 0;
        std::string title, description, url, categoryDescription;
        int categoryId = 0;
        BLOB icon;
        Poco::Int64 inApp = 0;
        TypeHandler<int>::extract(pos++, id, defVal.id, extractor);
        TypeHandler<std::string>::extract(pos++, title, std::string(), extractor);
        TypeHandler<std::string>::extract(pos++, description, std::string(), extractor);
        TypeHandler<std::string>::extract(pos++, url, std::string(), extractor);
        TypeHandler<int>::extract(pos++, categoryId, 0, extractor);
        TypeHandler<std::string>::extract(pos++, categoryDescription, std::string(), extractor);
        TypeHandler<BLOB>::extract(pos++, icon, BLOB(), extractor);
        TypeHandler<Poco::Int64>::extract(pos++, inApp, 0, extractor);
        YEX::ShopInformation row(id, title, description, url, categoryId, categoryDescription, inApp != 0);
        row.setIconData(icon.content());
        obj = row;
    }

private:
    TypeHandler() = delete;
};

} // namespace Data
} // namespace Poco
