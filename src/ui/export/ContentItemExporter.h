// The background action that exports one library item: the user picks a
// target (ShowTargetDialog), the export runs on the worker (DoExport), and
// the end tells where the content now is, offering to play, open or start
// it. ContentItemExporterAudio exports to a folder or file on this computer.
#pragma once

#include "ui/export/ActionProgressHelper.h"

namespace YEX {
class ContentItem;
}

class ContentItemExporter : public ActionProgressHelper {
public:
    ContentItemExporter(YEX::ContentItem* item, wxWindow* parent);

    // DoShowTargetDialog; when the user declines, the exporter deletes
    // itself and false comes back (the caller must not touch it again).
    virtual bool ShowTargetDialog();
    // Clears the exported path and starts the action (StartAction: false
    // means the exporter is gone).
    virtual bool StartExport();

    YEX::ContentItem* GetItem() const { return m_item; }
    const wxString& GetExportedPath() const { return m_exportedPath; }
    const wxString& GetResultMessage() const { return m_resultMessage; }

protected:
    virtual bool DoShowTargetDialog() = 0;
    virtual void DoExport() = 0;
    void DoAction() override { DoExport(); }
    void ShowResult() override;

    YEX::ContentItem* m_item; // not owned: the content manager's
    wxString m_exportedPath;  // what to offer at the end; "" for nothing
    bool m_noLaunchPrompt = false;
};
