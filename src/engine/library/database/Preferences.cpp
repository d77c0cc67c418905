/*
 * Keeps settings as text rows in the library database and converts numbers on the way in and out.
 * The numeric writes format their value and pass it to the string write; the numeric reads parse
 * what read returns, so a stored type is never recorded or checked.
 */
#include "library/database/Preferences.h"

#include "base/StringUtils.h"
#include "library/ContentManager.h"
#include "library/database/LibraryDatabase.h"

#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>

#include <sstream>

using namespace Poco::Data::Keywords;

namespace YEX {

// The manager's status folder must be set by now: this Access opens the database if nothing has
// yet, and throws without a folder.
Preferences::Preferences(ContentManager* manager) : _manager(manager) {
    LibraryDatabase::Access session(_manager->database());
    session << "CREATE TABLE IF NOT EXISTS Preferences (id INTEGER NOT NULL PRIMARY KEY, name TEXT UNIQUE, value TEXT);",
        now;
}

void Preferences::write(const std::string& name, const std::string& value) {
    LibraryDatabase::Access session(_manager->database());
    // The UNIQUE name makes a second write replace the row under a new id, which moves that name
    // to the end of the row order.
    session << "INSERT OR REPLACE INTO Preferences (name, value) VALUES(?, ?)", useRef(name), useRef(value), now;
}

void Preferences::write(const std::string& name, int value) {
    write(name, Poco::NumberFormatter::format(value));
}

void Preferences::write(const std::string& name, double value) {
    write(name, Poco::NumberFormatter::format(value));
}

std::string Preferences::read(const std::string& name) const {
    LibraryDatabase::Access session(_manager->database());
    std::string value;
    session << "SELECT value FROM Preferences WHERE name=?", useRef(name), into(value), now;
    return value;
}

int Preferences::readInt(const std::string& name) const {
    int value = 0;
    // "1,200" gives 1200, but "1.5", as the double write stores it, fails and gives 0.
    if (!Poco::NumberParser::tryParse(read(name), value, ',')) {
        value = 0;
    }
    return value;
}

double Preferences::readDouble(const std::string& name) const {
    double value = 0.0;
    if (!Poco::NumberParser::tryParseFloat(read(name), value, '.', ',')) {
        value = 0.0;
    }
    return value;
}

std::string Preferences::toJSON() const {
    std::vector<std::string> names;
    std::vector<std::string> values;
    {
        // The inner scope gives the lock back before the text is built, so other threads wait only
        // for the select.
        LibraryDatabase::Access session(_manager->database());
        session << "SELECT name, value FROM Preferences", into(names), into(values), now;
    }
    std::ostringstream out;
    out << '{';
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out << ',';
        }
        writeStringValue(names[i], out);
        out << ':';
        writeStringValue(i < values.size() ? values[i] : std::string(), out);
    }
    out << '}';
    return out.str();
}

} // namespace YEX
