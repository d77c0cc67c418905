// A support report: one ZIP of deflated entries (files, streams and the
// content manager's summary "ContentManager.txt"), written to a temporary
// file beside the target and renamed into place only by close(), so that an
// interrupted report leaves nothing behind. Used by one thread at a time.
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
    // An unclosed report's temporary file is removed; nothing is placed at
    // the report path.
    ~SupportReportCreator();

    SupportReportCreator(const SupportReportCreator&) = delete;
    SupportReportCreator& operator=(const SupportReportCreator&) = delete;

    // An empty entry name is the file-name part of the path. A file that
    // cannot be opened throws Poco's file exception; no entry is started.
    void add(const std::string& filePath, const std::string& entryName = std::string());
    // The stream's content from its start to its end.
    void add(std::istream& in, const std::string& entryName);
    // The manager's summary in CR LF lines. The first four locally stored
    // packages of the "recent" list are read and CRC-checked; a damaged or
    // unreadable one gets the error's text on its line in place of "CRC
    // Checked", and the report goes on. The proxy password is never written.
    void addContentManager(const ContentManager& manager);
    // Finishes the archive and moves it to the report path (replacing a file
    // there).
    void close();
    const std::string& getReportPath() const { return reportPath; }

    static std::string getTempFilePath(const std::string& path);
    // Opens the stream as a ZIP and checks every entry's CRC-32; a damaged
    // or unreadable package throws ("CRC Error in <name>", "Invalid Zip
    // Archive", ...).
    static void checkLocalContentData(std::istream& in);

private:
    std::string reportPath;
    Poco::TemporaryFile tempFile;
    Poco::FileOutputStream tempStream;
    ZipCreator zip;
};

} // namespace YEX
