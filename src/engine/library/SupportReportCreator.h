// A support report: one ZIP file of deflated entries, written to a
// temporary file beside the target and put at the target path only when
// it is closed, so that an interrupted report leaves nothing behind. The
// content manager adds a text summary of its state ("ContentManager.txt"),
// in which the first few locally stored packages are also checked.
#pragma once

#include "base/ZipCreator.h"

#include <Poco/FileStream.h>
#include <Poco/TemporaryFile.h>

#include <istream>
#include <string>

namespace YEX {

class ContentManager;

class SupportReportCreator {
public:
    explicit SupportReportCreator(const std::string& reportPath);
    // An unclosed report's temporary file goes; nothing is put at the path.
    ~SupportReportCreator();

    SupportReportCreator(const SupportReportCreator&) = delete;
    SupportReportCreator& operator=(const SupportReportCreator&) = delete;

    // An empty entry name means the file-name part of the path.
    void add(const std::string& filePath, const std::string& entryName = std::string());
    void add(std::istream& in, const std::string& entryName);
    // A damaged package of the library throws ("CRC Error in ..."); the
    // summary is then not added.
    void addContentManager(const ContentManager& manager);
    // Finishes the archive and puts it at the report path (replacing a file
    // there).
    void close();

    const std::string& getReportPath() const { return reportPath; }

    // The folder of the path.
    static std::string getTempFilePath(const std::string& path);
    // Reads the stream as a ZIP archive and checks every entry's CRC-32.
    static void checkLocalContentData(std::istream& in);

private:
    // How many local packages one summary reads in full.
    static const int CHECKED_PACKAGES = 4;

    std::string reportPath;
    Poco::TemporaryFile tempFile;
    Poco::FileOutputStream tempStream;
    ZipCreator zip;
};

} // namespace YEX
