// Export of software items (content types 4, 5 and 6): unpacks a software
// archive into the target folder or copies the single application file.
// Finding the installer package inside an archive is package
// identification's (library/package/InstallerPackage.h).
#pragma once

#include "export/ContentExportHelper.h"

#include <string>

namespace YEX {

class ZipArchive;

class ContentExportHelperApp : public ContentExportHelper {
public:
    explicit ContentExportHelperApp(ContentItem& item);
    ~ContentExportHelperApp() override;

    // Base names of installer packages, in the order they are looked for,
    // each with the extension ".pkg".
    static const char* const exeFileNames[5];

    // The name (as stored) of the first entry among "setup.pkg",
    // "install.pkg", "autorun.pkg", "start.pkg" and "update.pkg", looked up
    // in that order without regard to letter case; "" when none is there
    // (findInstallerPackage).
    static std::string findApplicationFileName(const ZipArchive& archive);

protected:
    // A software archive (CT_SOFTWARE) is unpacked into the folder, any
    // other item copied into it as its one package file.
    void exportContentImpl(const std::string& folder) override;

private:
    // Every entry, stored ones only ("Unsupported compression method"
    // otherwise), into the folder; an entry whose name would leave the
    // folder fails the export before anything is written. resultPath: the
    // installer package found, if any.
    void extractArchive(const std::string& folder);
    // Through a temporary file in the folder, which takes the package's
    // file name only when complete; a cancel leaves the target untouched.
    void copySingleFile(const std::string& folder);
};

} // namespace YEX
