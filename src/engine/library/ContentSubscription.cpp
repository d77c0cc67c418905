/*
 * Copies a service record's elements into the subscription's fields; the constructor uses the same
 * method as a later refresh, so both read a record alike.
 */
#include "library/ContentSubscription.h"

#include "base/XMLDoc.h"

namespace YEX {

ContentSubscription::ContentSubscription(const XMLEnum& record) { updateServerData(record); }

void ContentSubscription::updateServerData(const XMLEnum& record) {
    title = record.get("Title");
    description = record.get("Description");
    id = record.getInt("ID", -1);
    nextBillingDate = record.getTimestamp("NextBillingDate");
    // Dividing by 100.0 keeps the fraction: 1999 becomes 19.99, and a missing charge becomes
    // -0.01, not -1.
    chargeForNextBillingDate = record.getInt("ChargeForNextBillingDate", -1) / 100.0;
    currency = record.get("Currency");
    nextRenewalDue = record.getTimestamp("NextRenewalDue");
    cancelationDate = record.getTimestamp("CancelationDate");
    status = record.get("Status");
    active = record.getBool("Active");
}

void ContentSubscription::init() {
    id = 0;
    chargeForNextBillingDate = 0;
    active = false;
}

} // namespace YEX
