#include "library/SupportReportCreator.h"

#include "base/FileManager.h"
#include "library/ContentManager.h"
#include "library/item/ContentItem.h"
#include "library/lists/ContentItemList.h"
#include "net/Download.h"
#include "net/NetworkSettings.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/LineEndingConverter.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>

#include <memory>
#include <sstream>

namespace YEX {

namespace {

const int CHECKED_PACKAGES = 4;

std::string networkTypeText(NetworkSettings::NetworkType type) {
    switch (static_cast<int>(type)) {
    case 0:
        return "Online (WiFi, Ethernet)";
    case 1:
        return "Online (Mobile)";
    case 2:
        return "Offline";
    default:
        return std::string();
    }
}

std::string cloudStatusText(ContentManager::CloudStatus status) {
    switch (status) {
    case ContentManager::CLOUD_UNAVAILABLE:
        return "Unavailable";
    case ContentManager::CLOUD_REJECTED:
        return "ReAuth";
    case ContentManager::CLOUD_OFFLINE:
        return "Offline";
    case ContentManager::CLOUD_AVAILABLE:
        return "Available";
    default:
        return "Unknown";
    }
}

} // namespace

SupportReportCreator::SupportReportCreator(const std::string& reportPath)
    : reportPath(reportPath),
      tempFile(getTempFilePath(reportPath)),
      tempStream(tempFile.path(), std::ios::out | std::ios::trunc),
      zip(tempStream, true) {}

SupportReportCreator::~SupportReportCreator() = default;

std::string SupportReportCreator::getTempFilePath(const std::string& path) {
    return Poco::Path(path).parent().toString();
}

void SupportReportCreator::add(const std::string& filePath, const std::string& entryName) {
    Poco::FileInputStream in(filePath);
    add(in, entryName.empty() ? Poco::Path(filePath).getFileName() : entryName);
}

void SupportReportCreator::add(std::istream& in, const std::string& entryName) {
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in) {
        throw Poco::ReadFileException("The entry's content cannot be read", entryName);
    }
    zip.addEntry(entryName, static_cast<Poco::UInt64>(size), ZipArchiveFile::COMPRESSION_DEFLATE);
    Poco::StreamCopier::copyStream(in, zip, 8192);
}

void SupportReportCreator::checkLocalContentData(std::istream& in) {
    ZipArchive archive(in);
    archive.verify();
}

void SupportReportCreator::addContentManager(const ContentManager& manager) {
    std::ostringstream text;
    {
        Poco::OutputLineEndingConverter out(text, Poco::LineEnding::NEWLINE_CRLF);
        NetworkSettings& settings = NetworkSettings::defaultSettings();
        bool useProxy = false;
        std::string proxyHost, proxyLogin, language;
        NetworkSettings::NetworkType networkType;
        {
            Poco::FastMutex::ScopedLock lock(settings.mutex);
            useProxy = settings.useProxy;
            proxyHost = settings.proxyHost;
            proxyLogin = settings.proxyLogin;
            language = settings.language;
            networkType = settings.networkType;
        }
        out << "Account: " << manager.getDisplayUserCredentials() << "\n";
        out << "Content Path: " << manager.getContentPath() << "\n";
        out << "Available Storage Space: " << getAvailableStorageSize(manager.getContentPath().c_str()) / 1048576
            << " MB\n";
        out << "Resource Path: " << manager.getResourcePath() << "\n";
        out << "Service URL: " << manager.getServiceURL() << "\n";
        out << "Language: " << language << "\n";
        // The proxy password stays out of the report.
        out << "Proxy: " << (useProxy ? "1" : "0") << ", " << proxyHost << ", " << proxyLogin << "\n";
        out << "Network Type: " << networkTypeText(networkType) << "\n";
        out << "AppID: " << settings.getAppId() << "\n";
        out << "AppVersion: " << settings.getAppVersion() << "\n";
        out << "Cloud Status: " << cloudStatusText(manager.getCloudStatus()) << "\n";

        ContentItemList items;
        manager.getItemList("", "/recent", 0, items);
        out << "\n" << items.size() << " Items:\n================\n";
        int checked = 0;
        for (ContentItem* item : items) {
            out << "Title: " << item->getTitle() << "\n";
            out << "CID: " << item->getContentId() << "\n";
            out << "Storage Status: ";
            const ContentItem::StorageStatus status = item->getStorageStatus();
            Download* download = item->getDownload();
            if (status == ContentItem::SS_DOWNLOADING && download != nullptr) {
                out << "Download (" << download->progress() << "%, " << download->bytesDone() << ", "
                    << download->dataSize() << ", " << download->transferRate() << " KB/s, "
                    << download->url().toString() << ")";
            } else if (status == ContentItem::SS_CLOUD) {
                out << "Cloud";
            } else if (status == ContentItem::SS_LOCAL || status == ContentItem::SS_DISC) {
                std::string check = "CRC Skipped";
                if (checked < CHECKED_PACKAGES) {
                    ++checked;
                    try {
                        std::unique_ptr<std::istream> data(item->open(CIDAT_FILE));
                        checkLocalContentData(*data);
                        check = "CRC Checked";
                    } catch (const Poco::Exception& e) {
                        // One damaged or unreadable package is what the
                        // report is for: it says so and goes on.
                        check = e.message();
                    } catch (const std::exception& e) {
                        check = e.what();
                    }
                }
                out << "Local (" << check << ", " << item->localFileName() << ")";
            } else {
                out << "Unknown";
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
    std::istringstream in(text.str());
    add(in, "ContentManager.txt");
}

void SupportReportCreator::close() {
    zip.close();
    tempFile.keep();
    tempStream.close();
    Poco::File target(reportPath);
    if (target.exists()) {
        target.remove();
    }
    Poco::File(tempFile.path()).renameTo(reportPath);
}

} // namespace YEX
