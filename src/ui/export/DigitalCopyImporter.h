// The background action that copies a list of files into one folder: the
// content folder for the digital copy of a content disc and for an import
// of files, a new content folder when the user moves the library. Each file
// goes through a temporary file in the folder that takes its name only
// when complete and checked, and keeps its source's times. At the end the
// library scans the content folder or, for a move, the moved sources are
// deleted and the application switches to the new folder.
#pragma once

#include "ui/export/ActionProgressHelper.h"

#include <wx/arrstr.h>

#include <functional>
#include <istream>
#include <memory>
#include <vector>

namespace YEX {
class ContentManager;
}

class DigitalCopyImporter : public ActionProgressHelper {
public:
    enum CopyType {
        COPY_DIGITAL_COPY = 0,
        COPY_IMPORT = 1, // also any value but the other two
        COPY_MOVE = 2,
    };

    DigitalCopyImporter(wxWindow* parent, const wxArrayString& files, CopyType copyType,
                        YEX::ContentManager& manager);
    ~DigitalCopyImporter() override;

    // The destination of a move; before StartAction.
    void SetTargetPath(const wxString& path) { m_targetPath = path; }
    // What a completed move runs on the user-interface thread to switch the
    // application to the new folder (its content path, library update and
    // setting); before StartAction.
    void SetContentPathActivator(std::function<void(const wxString&)> activate) { m_activate = std::move(activate); }

    // A symbolic link named after the title in the user's desktop folder
    // (xdg-user-dir DESKTOP) pointing at the path; a failure is ignored.
    static void CreateContentShortCut(const wxString& path, const wxString& title, bool unused);
    // The user's desktop folder as xdg-user-dir names it.
    static wxString DesktopFolder();

    const wxArrayString& GetCopiedFiles() const { return m_copiedFiles; }

protected:
    void DoAction() override;
    void ShowResult() override;
    // The source's bytes (a stream double in the tests).
    virtual std::istream* OpenSource(const wxString& path);

private:
    // Copies one file; false when it was cancelled. Throws on any failure
    // of a read, a write, the close, the sync of a move or the rename; the
    // temporary file (or the copy, when the sync of its folder failed) is
    // gone then.
    bool copyFile(const wxString& source, const wxString& destination, unsigned long long size,
                  unsigned long long& copied, unsigned long long total);
    // Deletes what this run wrote.
    void removeCopies();

    CopyType m_copyType;
    wxArrayString m_files;
    wxArrayString m_copiedFiles;
    wxArrayString m_copiedSources; // the sources of m_copiedFiles, in order
    // Copies that replaced a file of the same name: each is complete, and
    // the file it replaced is gone, so a failure later in the run keeps it.
    wxArrayString m_replacingCopies;
    wxString m_targetPath;
    wxString m_destination; // the folder of this run
    YEX::ContentManager& m_manager;
    std::function<void(const wxString&)> m_activate;
};
