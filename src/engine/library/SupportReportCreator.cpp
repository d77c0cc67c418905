/*
 * Builds a support report as a ZIP of the files and streams it is given, plus a text summary of
 * settings, account and library items. Both the file overload of add and addContentManager end in
 * the stream overload, which measures the input, starts an entry and copies the bytes. The archive
 * grows in a temporary file in the report's own folder, and close() must come last, since it alone
 * puts the result at the report path.
 */
#include "library/SupportReportCreator.h"

#include "base/FileManager.h"
#include "base/ZipArchive.h"
#include "library/ContentManager.h"
#include "library/item/ContentItem.h"
#include "library/lists/ContentItemList.h"
#include "net/Download.h"
#include "net/NetworkSettings.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/File.h>
#include <Poco/LineEndingConverter.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>

#include <sstream>

namespace YEX {

namespace {

// The switch has no default, so a value outside the four named ones falls through to "Unknown".
std::string cloudStatusText(ContentManager::CloudStatus status) {
    switch (status) {
    case ContentManager::CLOUD_UNAVAILABLE: return "Unavailable";
    case ContentManager::CLOUD_REJECTED: return "ReAuth";
    case ContentManager::CLOUD_OFFLINE: return "Offline";
    case ContentManager::CLOUD_AVAILABLE: return "Available";
    }
    return "Unknown";
}

// Takes the network type as a plain number; one outside 0 to 2, such as 3, gives an empty text and
// leaves the summary's line blank after its label.
std::string networkTypeText(int type) {
    switch (type) {
    case 0: return "Online (WiFi, Ethernet)";
    case 1: return "Online (Mobile)";
    case 2: return "Offline";
    default: return std::string();
    }
}

} // namespace

// The initialisers depend on one another in the order in which the header declares the members:
// the stream opens the temporary file's path, and the ZIP writes to that stream.
SupportReportCreator::SupportReportCreator(const std::string& reportPath_)
    : reportPath(reportPath_), tempFile(getTempFilePath(reportPath_)), tempStream(tempFile.path()),
      zip(tempStream, true) {}

SupportReportCreator::~SupportReportCreator() = default;

std::string SupportReportCreator::getTempFilePath(const std::string& path) {
    // Gives a folder, not a file name: "/a/b/report.zip" becomes "/a/b/". Keeping the temporary
    // file there lets close() rename it within one folder.
    return Poco::Path(path).parent().toString();
}

void SupportReportCreator::add(const std::string& filePath, const std::string& entryName) {
    Poco::FileInputStream in(filePath);
    add(in, entryName.empty() ? Poco::Path(filePath).getFileName() : entryName);
}

void SupportReportCreator::add(std::istream& in, const std::string& entryName) {
    // The entry's size is handed over before its data, so it is found by seeking to the end and
    // back; the stream must therefore be seekable.
    in.seekg(0, std::ios::end);
    const Poco::UInt64 size = ZipCreatorStreamBuf::streamposToFileSize(in.tellg());
    in.seekg(0, std::ios::beg);
    zip.addEntry(entryName, size, ZipArchiveFile::COMPRESSION_DEFLATE);
    Poco::StreamCopier::copyStream(in, zip, 8192);
}

void SupportReportCreator::checkLocalContentData(std::istream& in) {
    ZipArchive archive(in);
    archive.verify();
}

void SupportReportCreator::addContentManager(const ContentManager& manager) {
    std::ostringstream text;
    {
        // Turns each "\n" written below into CR LF. The inner block ends the converter before
        // text.str() is read.
        Poco::OutputLineEndingConverter out(text, Poco::LineEnding::NEWLINE_CRLF);
        NetworkSettings& settings = NetworkSettings::defaultSettings();
        std::string language, proxyHost, proxyLogin;
        bool useProxy;
        int networkType;
        {
            // Copies the shared settings under their mutex, so that the slow work below, such as
            // reading packages, does not hold it.
            Poco::FastMutex::ScopedLock lock(settings.mutex);
            language = settings.language;
            proxyHost = settings.proxyHost;
            proxyLogin = settings.proxyLogin;
            useProxy = settings.useProxy;
            networkType = static_cast<int>(settings.networkType);
        }
        out << "Account: " << manager.getDisplayUserCredentials() << "\n";
        out << "Content Path: " << manager.getContentPath() << "\n";
        out << "Available Storage Space: " << getAvailableStorageSize(manager.getContentPath().c_str()) / 1048576
            << " MB\n";
        out << "Resource Path: " << manager.getResourcePath() << "\n";
        out << "Service URL: " << manager.getServiceURL() << "\n";
        out << "Language: " << language << "\n";
        out << "Proxy: " << (useProxy ? "1" : "0") << ", " << proxyHost << ", " << proxyLogin << "\n";
        out << "Network Type: " << networkTypeText(networkType) << "\n";
        out << "AppID: " << settings.getAppId() << "\n";
        out << "AppVersion: " << settings.getAppVersion() << "\n";
        out << "Cloud Status: " << cloudStatusText(manager.getCloudStatus()) << "\n";

        ContentItemList items;
        manager.getItemList(std::string(), "/recent", 0, items);
        out << "\n" << items.size() << " Items:\n================\n";
        // Counts packages read, not items passed: downloading and cloud items use up none of the
        // limit. With a limit of 4, the fifth local package is listed as "CRC Skipped".
        int checked = 0;
        for (ContentItem* item : items) {
            out << "Title: " << item->getTitle() << "\n";
            out << "CID: " << item->getContentId() << "\n";
            out << "Storage Status: ";
            switch (item->getStorageStatus()) {
            case ContentItem::SS_DOWNLOADING: {
                Download* download = item->getDownload();
                if (download != nullptr) {
                    out << "Download (" << download->progress() << "%, " << download->bytesDone() << ", "
                        << download->dataSize() << ", " << download->transferRate() << " KB/s, "
                        << download->url().toString() << ")";
                } else {
                    out << "Download ()";
                }
                break;
            }
            case ContentItem::SS_CLOUD: out << "Cloud"; break;
            case ContentItem::SS_LOCAL:
            case ContentItem::SS_DISC: {
                std::string word = "CRC Skipped";
                if (checked < CHECKED_PACKAGES) {
                    // The package file as stored; a damaged one ends the
                    // summary with the reader's error.
                    Poco::FileInputStream package(item->localFileName());
                    // Reports damage by throwing, so the count and the word change only for a
                    // package that passed.
                    checkLocalContentData(package);
                    ++checked;
                    word = "CRC Checked";
                }
                out << "Local (" << word << ", " << item->localFileName() << ")";
                break;
            }
            default: out << "Unknown"; break;
            }
            if (!item->isCloudAvailable()) {
                out << " (Not cloud available)";
            }
            out << "\n";
            out << "Date: " << Poco::DateTimeFormatter::format(item->mostRecentDate(), "%Y-%m-%dT%H:%M:%SZ") << "\n";
            out << "\n";
        }
        out.flush();
    }
    // The entry is started only once the whole text exists, so an error while gathering it leaves
    // no half-written entry in the ZIP.
    std::istringstream in(text.str());
    add(in, "ContentManager.txt");
}

void SupportReportCreator::close() {
    // The ZIP is finished while its stream is still open, because its closing records go there;
    // the stream is then closed before the rename, which Windows can refuse for an open file.
    zip.close();
    tempFile.keep();
    tempStream.close();
    Poco::File target(reportPath);
    // An older report stays in place until the new archive is complete.
    if (target.exists()) {
        target.remove();
    }
    Poco::File(tempFile.path()).renameTo(reportPath);
}

} // namespace YEX
