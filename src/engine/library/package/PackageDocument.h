// What the OPF package document of an EPUB book says about its title.
#pragma once

#include <optional>
#include <string>

namespace YEX {

struct PackageDocument {
    std::string title;   // "dc:title"
    std::string creator; // "dc:creator", the author
    // "dc:date" is not empty; the year is then that text as a decimal
    // number, or the year of the date Poco's parser recognises in it, or 0.
    bool hasDate = false;
    int year = 0;
    // The package path of the cover picture: the manifest item that the
    // "cover" meta names, its href resolved against the folder of the
    // package document (an absolute href stands for itself), with "/"
    // separators. None when the document names no cover or its item has
    // no href.
    std::optional<std::string> coverFileName;
};

} // namespace YEX
