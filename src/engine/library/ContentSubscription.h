// One subscription of the account with the service (a recurring purchase
// with its billing date, charge and state), as the service lists it and as
// the library database keeps it in the table "Subscriptions".
#pragma once

#include "base/EpochSeconds.h"

#include <Poco/Data/TypeHandler.h>
#include <Poco/Timestamp.h>
#include <Poco/Types.h>

#include <string>

namespace YEX {

class XMLEnum;

class ContentSubscription {
public:
    // Id 0, empty texts, the three dates now, charge 0, not active.
    ContentSubscription() = default;
    // Filled from the service record the enumeration stands on.
    explicit ContentSubscription(const XMLEnum& record);

    // Overwrites every field from the record's elements: "Title",
    // "Description", "ID" (-1 when missing or no integer), "NextBillingDate",
    // "ChargeForNextBillingDate" (hundredths of the currency unit, -1 when
    // missing or no integer), "Currency", "NextRenewalDue",
    // "CancelationDate", "Status", "Active" (true only for "true"). A date
    // that is missing or no ISO 8601 text is the moment of reading.
    void updateServerData(const XMLEnum& record);
    // Id, charge and active back to 0, 0 and false; texts and dates stay.
    void init();

    int id = 0;
    std::string title;
    std::string description;
    Poco::Timestamp nextBillingDate;
    double chargeForNextBillingDate = 0; // in units of the currency
    std::string currency;
    Poco::Timestamp nextRenewalDue;
    Poco::Timestamp cancelationDate;
    std::string status; // as the service delivers it
    bool active = false;
};

} // namespace YEX

namespace Poco {
namespace Data {

// A subscription as the ten columns of "Subscriptions": id, Title,
// Description, NextBillingDate, ChargeForNextBillingDate, Currency,
// NextRenewalDue, CancelationDate, Status, Active. The dates are whole
// seconds since the epoch (fractions are lost); a NULL column reads as the
// default record's field.
template <>
class TypeHandler<YEX::ContentSubscription> {
public:
    static std::size_t size() { return 10; }

    // The SQLite binder hands each value to the statement as it is bound,
    // so the seconds may live on this stack frame only.
    static void bind(std::size_t pos, const YEX::ContentSubscription& obj, AbstractBinder::Ptr binder,
                     AbstractBinder::Direction dir) {
        const Poco::Int64 nextBilling = YEX::toEpochSeconds(obj.nextBillingDate);
        const Poco::Int64 nextRenewal = YEX::toEpochSeconds(obj.nextRenewalDue);
        const Poco::Int64 cancelation = YEX::toEpochSeconds(obj.cancelationDate);
        TypeHandler<int>::bind(pos++, obj.id, binder, dir);
        TypeHandler<std::string>::bind(pos++, obj.title, binder, dir);
        TypeHandler<std::string>::bind(pos++, obj.description, binder, dir);
        TypeHandler<Poco::Int64>::bind(pos++, nextBilling, binder, dir);
        TypeHandler<double>::bind(pos++, obj.chargeForNextBillingDate, binder, dir);
        TypeHandler<std::string>::bind(pos++, obj.currency, binder, dir);
        TypeHandler<Poco::Int64>::bind(pos++, nextRenewal, binder, dir);
        TypeHandler<Poco::Int64>::bind(pos++, cancelation, binder, dir);
        TypeHandler<std::string>::bind(pos++, obj.status, binder, dir);
        TypeHandler<bool>::bind(pos++, obj.active, binder, dir);
    }

    static void prepare(std::size_t pos, const YEX::ContentSubscription& obj, AbstractPreparator::Ptr preparator) {
        const Poco::Int64 anySeconds = 0;
        TypeHandler<int>::prepare(pos++, obj.id, preparator);
        TypeHandler<std::string>::prepare(pos++, obj.title, preparator);
        TypeHandler<std::string>::prepare(pos++, obj.description, preparator);
        TypeHandler<Poco::Int64>::prepare(pos++, anySeconds, preparator);
        TypeHandler<double>::prepare(pos++, obj.chargeForNextBillingDate, preparator);
        TypeHandler<std::string>::prepare(pos++, obj.currency, preparator);
        TypeHandler<Poco::Int64>::prepare(pos++, anySeconds, preparator);
        TypeHandler<Poco::Int64>::prepare(pos++, anySeconds, preparator);
        TypeHandler<std::string>::prepare(pos++, obj.status, preparator);
        TypeHandler<bool>::prepare(pos++, obj.active, preparator);
    }

    static void extract(std::size_t pos, YEX::ContentSubscription& obj, const YEX::ContentSubscription& defVal,
                        AbstractExtractor::Ptr extractor) {
        YEX::ContentSubscription row(defVal);
        Poco::Int64 nextBilling = 0;
        Poco::Int64 nextRenewal = 0;
        Poco::Int64 cancelation = 0;
        Poco::Int64 active = 0;
        TypeHandler<int>::extract(pos++, row.id, defVal.id, extractor);
        TypeHandler<std::string>::extract(pos++, row.title, defVal.title, extractor);
        TypeHandler<std::string>::extract(pos++, row.description, defVal.description, extractor);
        TypeHandler<Poco::Int64>::extract(pos++, nextBilling, YEX::toEpochSeconds(defVal.nextBillingDate), extractor);
        TypeHandler<double>::extract(pos++, row.chargeForNextBillingDate, defVal.chargeForNextBillingDate, extractor);
        TypeHandler<std::string>::extract(pos++, row.currency, defVal.currency, extractor);
        TypeHandler<Poco::Int64>::extract(pos++, nextRenewal, YEX::toEpochSeconds(defVal.nextRenewalDue), extractor);
        TypeHandler<Poco::Int64>::extract(pos++, cancelation, YEX::toEpochSeconds(defVal.cancelationDate), extractor);
        TypeHandler<std::string>::extract(pos++, row.status, defVal.status, extractor);
        TypeHandler<Poco::Int64>::extract(pos++, active, defVal.active ? 1 : 0, extractor);
        row.nextBillingDate = YEX::fromEpochSeconds(nextBilling);
        row.nextRenewalDue = YEX::fromEpochSeconds(nextRenewal);
        row.cancelationDate = YEX::fromEpochSeconds(cancelation);
        row.active = active != 0;
        obj = row;
    }

private:
    TypeHandler() = delete;
};

} // namespace Data
} // namespace Poco
