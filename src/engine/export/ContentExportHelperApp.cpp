#include "export/ContentExportHelperApp.h"

#include "library/package/InstallerPackage.h"

#include <Poco/Exception.h>

namespace YEX {

const char* const ContentExportHelperApp::exeFileNames[5] = {INSTALLER_BASE_NAMES[0], INSTALLER_BASE_NAMES[1],
                                                             INSTALLER_BASE_NAMES[2], INSTALLER_BASE_NAMES[3],
                                                             INSTALLER_BASE_NAMES[4]};

ContentExportHelperApp::ContentExportHelperApp(ContentItem& item) : ContentExportHelper(item) {}

ContentExportHelperApp::~ContentExportHelperApp() = default;

std::string ContentExportHelperApp::findApplicationFileName(const ZipArchive& archive) {
    return findInstallerPackage(archive);
}

void ContentExportHelperApp::exportContentImpl(const std::string& folder) {
    (void)folder;
    throw Poco::NotImplementedException("Exporting a software item is not there yet");
}

} // namespace YEX
