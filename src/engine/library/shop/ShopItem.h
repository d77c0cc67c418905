// The records of one catalogue page: categories, their titles and each
// title's offers, built from the service's records. Offers of the shop's
// web pages carry their price at once; others ask the page's vendor.
#pragma once

#include "base/XMLDoc.h"
#include "library/shop/ShopItemVendor.h"

#include <Poco/AutoPtr.h>
#include <Poco/RefCountedObject.h>

#include <string>
#include <vector>

namespace YEX {

// The price of an offer sold on the shop's web pages, from its "Price".
class ShopItemWebPurchaseInformation : public ShopItemVendorPurchaseInformation {
public:
    explicit ShopItemWebPurchaseInformation(const std::string& price)
        : ShopItemVendorPurchaseInformation(price, std::string()) {}
};

class ShopItemLicenseInfo : public Poco::RefCountedObject {
public:
    ShopItemLicenseInfo(const XMLValues& record, ShopItemVendor& vendor);
    void load(const XMLValues& record, ShopItemVendor& vendor);
    // Takes the vendor's purchase information when there is none yet.
    void updatePurchaseInformation(const ShopItemVendor& vendor);

    std::string description;
    int licenseId = -1;
    std::string vendorId;
    std::string type;
    Poco::AutoPtr<ShopItemVendorPurchaseInformation> purchaseInformation; // null until known
};

class ShopItem : public Poco::RefCountedObject {
public:
    ShopItem(const XMLValues& record, ShopItemVendor& vendor);
    void load(const XMLValues& record, ShopItemVendor& vendor);
    // Completes the offers, drops those without purchase information and
    // recomputes the price range: the lowest price text, " - " and the
    // highest, compared by their decimal digits only.
    void updatePurchaseInformation(const ShopItemVendor& vendor);
    // The image URL with "SizeX" and "SizeY" set to the size; "" without one.
    std::string getImageURLForSize(int size) const;

    std::string title;
    std::string projectId;
    std::vector<Poco::AutoPtr<ShopItemLicenseInfo>> licenses;
    std::string imageURL;
    std::string detailURL;
    std::string trailerURL;
    std::string priceRange;
    double rating = 0;
};

class ShopItemCategory : public Poco::RefCountedObject {
public:
    enum DisplayType { DISPLAY_DEFAULT = 0, DISPLAY_FEATURED = 1, DISPLAY_WEB = 2 };

    ShopItemCategory(const XMLValues& record, ShopItemVendor& vendor);
    void load(const XMLValues& record, ShopItemVendor& vendor);
    // Completes the titles and drops those left without offers.
    void updatePurchaseInformation(const ShopItemVendor& vendor);

    std::string title;
    std::string description;
    int id = -1;
    DisplayType displayType = DISPLAY_DEFAULT;
    std::string bannerURL;
    std::string displayURL;
    bool hasMoreItems = false;
    std::vector<Poco::AutoPtr<ShopItem>> items;
};

} // namespace YEX
