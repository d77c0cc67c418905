/*
 * Converts values to text and back through Poco's number and date classes. The functions keep no
 * state; the two date directions share DATE_FORMAT, so parseDate can read what formatDate writes.
 * A failed parse returns a fixed fallback instead of throwing, so a caller cannot tell bad text
 * from a stored 0 or epoch.
 */
#include "library/item/UserDataText.h"

#include <Poco/Ascii.h>
#include <Poco/DateTime.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>

namespace YEX {

namespace {

const char* const DATE_FORMAT = "%Y-%m-%dT%H:%M:%S%z";

// "YYYY-MM-DDTHH:MM:SS" followed by "Z" or a zone "+HH:MM", "+HHMM" or
// "+HH" (or "-"). Poco's parser alone takes almost any text for a date.
bool looksLikeDate(const std::string& text) {
    static const char pattern[] = "dddd-dd-ddTdd:dd:dd";
    const std::size_t length = sizeof(pattern) - 1;
    // Asks for one character more than the pattern's 19, so that zone below is never empty and
    // zone[0] exists; a date without a zone fails here.
    if (text.size() < length + 1) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (pattern[i] == 'd' ? !Poco::Ascii::isDigit(text[i]) : text[i] != pattern[i]) {
            return false;
        }
    }
    const std::string zone = text.substr(length);
    if (zone == "Z") {
        return true;
    }
    if (zone[0] != '+' && zone[0] != '-') {
        return false;
    }
    // Drops the sign, and a colon at index 3: "+05:30" and "+0530" both give "0530", "+05" gives
    // "05".
    const std::string digits = zone.size() == 6 && zone[3] == ':' ? zone.substr(1, 2) + zone.substr(4) : zone.substr(1);
    if (digits.size() != 2 && digits.size() != 4) {
        return false;
    }
    for (char c : digits) {
        if (!Poco::Ascii::isDigit(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string UserDataText::formatInt(int value) { return Poco::NumberFormatter::format(value); }

std::string UserDataText::formatBool(bool value) { return value ? "1" : "0"; }

std::string UserDataText::formatFloat(double value) { return Poco::NumberFormatter::format(value); }

// The format has no fraction, so a value read back is cut to whole seconds.
std::string UserDataText::formatDate(const Poco::Timestamp& value) {
    return Poco::DateTimeFormatter::format(value, DATE_FORMAT);
}

int UserDataText::parseInt(const std::string& text) {
    int value = 0;
    if (!Poco::NumberParser::tryParse(text, value, ',')) {
        return 0;
    }
    return value;
}

bool UserDataText::parseBool(const std::string& text) { return parseInt(text) != 0; }

double UserDataText::parseFloat(const std::string& text) {
    double value = 0.0;
    if (!Poco::NumberParser::tryParseFloat(text, value, '.', ',')) {
        return 0.0;
    }
    return value;
}

Poco::Timestamp UserDataText::parseDate(const std::string& text) {
    if (!looksLikeDate(text)) {
        return Poco::Timestamp(0);
    }
    Poco::DateTime dateTime;
    int zone = 0;
    if (!Poco::DateTimeParser::tryParse(DATE_FORMAT, text, dateTime, zone)) {
        return Poco::Timestamp(0);
    }
    // Takes the zone's offset, in seconds, off the local time: 12:00:00+02:00 has zone 7200 and
    // becomes 10:00:00 UTC.
    dateTime.makeUTC(zone);
    return dateTime.timestamp();
}

} // namespace YEX
