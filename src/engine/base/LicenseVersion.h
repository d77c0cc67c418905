// A four-part dotted version number (1.2.0.15), most significant part first.
#pragma once

#include <Poco/Types.h>

#include <string>

namespace YEX {

class LicenseVersion {
public:
    explicit LicenseVersion(const std::string& text);
    explicit LicenseVersion(const Poco::UInt16 parts[4]);

    // tryParse; false throws Poco::ApplicationException "Invalid version string".
    static bool parse(const std::string& text, Poco::UInt16 parts[4]);
    static bool tryParse(const std::string& text, Poco::UInt16 parts[4]);
    static bool isVersion(const std::string& text);
    // 1 when a > b, -1 when a < b, 0 when equal.
    static int compareVersions(const Poco::UInt16 a[4], const Poco::UInt16 b[4]);

    std::string toString() const;
    void toBinary(Poco::UInt16 parts[4]) const;

    bool operator==(const LicenseVersion& o) const { return compareVersions(_parts, o._parts) == 0; }
    bool operator!=(const LicenseVersion& o) const { return !(*this == o); }
    bool operator<(const LicenseVersion& o) const { return compareVersions(_parts, o._parts) < 0; }
    bool operator>(const LicenseVersion& o) const { return compareVersions(_parts, o._parts) > 0; }
    bool operator<=(const LicenseVersion& o) const { return !(*this > o); }
    bool operator>=(const LicenseVersion& o) const { return !(*this < o); }

private:
    Poco::UInt16 _parts[4];
};

} // namespace YEX
