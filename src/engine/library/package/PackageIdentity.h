// What package identification learns about a package file: its kind and
// what its marker, its description and an EPUB's package document say.
#pragma once

#include "library/item/ContentItem.h"
#include "library/package/PackageDescription.h"
#include "library/package/PackageDocument.h"

#include <optional>
#include <string>

namespace YEX {

struct PackageIdentity {
    // The content type the identification started from when it had one,
    // else the type of the marker; CT_DVD for a movie whose video format
    // is not "QT", CT_SOFTWARE for an archive without a marker and
    // CT_EXECUTABLE for a file that starts with "MZ", whatever the start.
    ContentItem::ContentType contentType = ContentItem::CT_UNKNOWN;
    // MK_UNKNOWN when the package does not tell (HTML/PDF packages,
    // executables). The description's music flag is not part of it.
    ContentItem::MediaKind mediaKind = ContentItem::MK_UNKNOWN;
    // A DVD-structured movie whose audio format is not "AAC".
    bool legacyAudio = false;
    // The marker file found, as the archive names it; "" without one.
    std::string marker;
    // A software archive's installer package, as the archive names it.
    std::string installerPackage;
    // Set once the package is checked as an EPUB book: the package path of
    // its package document ("" when the container names none).
    std::optional<std::string> packageDocumentPath;
    // The package document's title metadata, when it was read.
    std::optional<PackageDocument> packageDocument;
    // The description "INFO/content.xml", when the package has one.
    std::optional<PackageDescription> description;
};

} // namespace YEX
