// What a package's description "INFO/content.xml" says about its title.
#pragma once

#include <map>
#include <string>

namespace YEX {

struct PackageDescription {
    // "/Movie/Titles/Original" and "/Movie/Director" in UTF-8: converted
    // from windows-1252 unless "/Movie/Info/TextEncoding" is "utf-8" (in
    // any letter case) or the description is UTF-16 or UTF-32 text.
    std::string title;
    std::string director;
    int year = 0; // "/Movie/Year"; 0 when missing or not a number
    // "INFO/" followed by "/Movie/Picture"; "" without a picture.
    std::string coverFileName;
    // The custom data value "IsMusic" is 1.
    bool music = false;
    // The custom data values ("/Movie/CustomData/data") by identifier, for
    // example "PresentationFileName"; elements without an identifier or a
    // text are left out, and a later element of an identifier wins.
    std::map<std::string, std::string> metadata;
};

} // namespace YEX
