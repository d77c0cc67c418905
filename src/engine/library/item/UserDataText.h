// The text forms of the values an item keeps in the user-data store (and
// that the account synchronisation exchanges): integers in decimal,
// booleans as 1 and 0, floating point in the shortest form that reads back
// to the same double ("." as decimal point), dates in ISO 8601 as
// "%Y-%m-%dT%H:%M:%S%z" in UTC (the zone written "Z"). Text that does not
// parse reads as 0, false, 0.0 or the epoch.
#pragma once

#include <Poco/Timestamp.h>

#include <string>

namespace YEX {

class UserDataText {
public:
    static std::string formatInt(int value);
    static std::string formatBool(bool value);
    static std::string formatFloat(double value);
    static std::string formatDate(const Poco::Timestamp& value);

    // Accepts "," as thousands separator.
    static int parseInt(const std::string& text);
    // An integer; true when it is not 0.
    static bool parseBool(const std::string& text);
    // Accepts "," as thousands separator and "." as decimal point.
    static double parseFloat(const std::string& text);
    // The ISO 8601 form with any zone ("Z", "+HH:MM", "+HHMM", "+HH" or
    // "-"), converted to UTC.
    static Poco::Timestamp parseDate(const std::string& text);
};

} // namespace YEX
