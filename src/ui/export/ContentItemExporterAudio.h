// Export of an item to a folder or a file on this computer, done by the
// item's engine export helper: audio collections (MP3 files and a
// playlist), DVD-structured movies (a copy of the package), software
// archives and executables (unpacked or copied), EPUB books (one file).
#pragma once

#include "ui/export/ContentItemExporter.h"

#include <memory>

namespace YEX {
class ContentExportHelper;
}

class ContentItemExporterAudio : public ContentItemExporter {
public:
    // Prepares the item for export (YEX::ContentExportHelper::prepareExport,
    // whose errors reach the caller); the helper lives as long as the
    // exporter.
    ContentItemExporterAudio(YEX::ContentItem* item, wxWindow* parent);
    ~ContentItemExporterAudio() override;

    // True for the content types this exporter takes.
    static bool Supports(const YEX::ContentItem& item);

    // A folder path ending with the separator, or a file path (EPUB); set
    // beforehand, it is used without asking.
    void SetTargetPath(const wxString& path) { m_targetPath = path; }
    const wxString& GetTargetPath() const { return m_targetPath; }

protected:
    bool DoShowTargetDialog() override;
    void DoExport() override;

private:
    bool chooseFolder(const wxString& prompt);

    wxString m_targetPath;
    std::unique_ptr<YEX::ContentExportHelper> m_exportHelper;
};
