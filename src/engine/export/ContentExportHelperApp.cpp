#include "export/ContentExportHelperApp.h"

#include "content/ZipArchive.h"

#include <Poco/Exception.h>

namespace YEX {

const char* const ContentExportHelperApp::exeFileNames[5] = {"setup", "install", "autorun", "start", "update"};

ContentExportHelperApp::ContentExportHelperApp(ContentItem& item) : ContentExportHelper(item) {}

ContentExportHelperApp::~ContentExportHelperApp() = default;

std::string ContentExportHelperApp::findApplicationFileName(const ZipArchive& archive) {
    for (const char* name : exeFileNames) {
        const ZipArchiveFile* entry = archive.findFile(std::string(name) + ".pkg");
        if (entry != nullptr) {
            return entry->name;
        }
    }
    return std::string();
}

void ContentExportHelperApp::exportContentImpl(const std::string& folder) {
    (void)folder;
    throw Poco::NotImplementedException("Exporting a software item is not there yet");
}

} // namespace YEX
