#include "ui/dialogs/VPPrefPanelGeneral.h"

#include "ui/common/StringHelpers.h"
#include "ui/export/DigitalCopyImporter.h"

#include "library/ContentManager.h"
#include "library/database/Preferences.h"

#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/filepicker.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

VPPrefPanelGeneral::VPPrefPanelGeneral(wxWindow* parent, YEX::ContentManager& manager, Activate activate)
    : PrefPanelGeneral(parent, wxID_ANY, wxDefaultPosition, wxSize(500, 300), wxTAB_TRAVERSAL),
      m_manager(manager),
      m_activate(std::move(activate)) {
    // The proxy has its own page here.
    m_connectionSettingsBtn->Hide();
    if (wxTextCtrl* text = m_contentDirPicker->GetTextCtrl()) {
        text->AutoCompleteDirectories();
        // The picker reports each edit that names a folder; the content moves
        // only once the typed folder is confirmed.
        text->SetWindowStyleFlag(text->GetWindowStyleFlag() | wxTE_PROCESS_ENTER);
        text->Bind(wxEVT_TEXT, &VPPrefPanelGeneral::OnContentTextEdited, this);
        text->Bind(wxEVT_TEXT_ENTER, &VPPrefPanelGeneral::OnContentTextEnter, this);
        text->Bind(wxEVT_KILL_FOCUS, &VPPrefPanelGeneral::OnContentTextLeft, this);
    }
    Layout();
}

bool VPPrefPanelGeneral::TransferDataToWindow() {
    m_currentContentPath = wxStrFromStd(m_manager.getContentPath());
    m_contentDirPicker->SetPath(m_currentContentPath);
    m_recommendationsCheckBox->SetValue(m_manager.getRecommendationsEnabled());
    m_usageDataCheckBox->SetValue(m_manager.preferences()->readInt("DisableUsageData") == 0);
    return true;
}

void VPPrefPanelGeneral::OnRecommendationsChecked(wxCommandEvent&) {
    const bool enabled = m_recommendationsCheckBox->GetValue();
    m_manager.setRecommendationsEnabled(enabled);
    wxConfigBase::Get()->Write("RecommendationsEnabled", enabled);
}

void VPPrefPanelGeneral::OnUsageDataClicked(wxCommandEvent&) {
    m_manager.preferences()->write("DisableUsageData", m_usageDataCheckBox->GetValue() ? 0 : 1);
}

void VPPrefPanelGeneral::OnContentDirChanged(wxFileDirPickerEvent& event) {
    wxTextCtrl* text = m_contentDirPicker->GetTextCtrl();
    if (text != nullptr && wxWindow::FindFocus() == text) {
        return; // typing: Enter or leaving the field confirms it
    }
    m_contentTextEdited = false;
    UpdateContentPath(event.GetPath());
}

void VPPrefPanelGeneral::OnContentTextEdited(wxCommandEvent& event) {
    m_contentTextEdited = true;
    event.Skip();
}

void VPPrefPanelGeneral::OnContentTextEnter(wxCommandEvent&) {
    m_contentTextEdited = false;
    UpdateContentPath(m_contentDirPicker->GetTextCtrl()->GetValue());
}

void VPPrefPanelGeneral::OnContentTextLeft(wxFocusEvent& event) {
    event.Skip();
    // A half-typed name is no folder to create: leaving moves only into an
    // existing one (Enter may create it).
    const wxString typed = m_contentDirPicker->GetTextCtrl()->GetValue();
    if (m_contentTextEdited && wxDir::Exists(typed)) {
        m_contentTextEdited = false;
        UpdateContentPath(typed);
    }
}

namespace {

// The regular files directly in the folder, hidden ones too.
std::vector<wxString> filesOf(const wxString& folder) {
    std::vector<wxString> files;
    wxDir dir;
    if (!wxDir::Exists(folder) || !dir.Open(folder)) {
        return files;
    }
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more;
         more = dir.GetNext(&name)) {
        files.push_back(wxFileName(folder, name).GetFullPath());
    }
    return files;
}

// Puts renamed files back under their old names, last first.
void undoRenames(const std::vector<std::pair<std::string, std::string>>& renamed) {
    for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
        std::rename(it->second.c_str(), it->first.c_str());
    }
}

} // namespace

bool VPPrefPanelGeneral::UpdateContentPath(const wxString& folder) {
    if (m_moving) {
        return false; // one move at a time
    }
    // The same folder however written ("/a/b/" and "/a/b"): nothing to do,
    // where a text comparison would refuse it as not empty.
    if (folder == m_currentContentPath ||
        wxFileName::DirName(folder).SameAs(wxFileName::DirName(m_currentContentPath))) {
        return true;
    }
    const std::string target = StdFromWxStr(folder);
    if (wxDir::Exists(folder)) {
        wxDir dir(folder);
        wxString any;
        if (!dir.IsOpened() || dir.GetFirst(&any, wxEmptyString, wxDIR_DEFAULT | wxDIR_HIDDEN)) {
            wxLogError(_("Content path must be empty"));
            return false;
        }
    } else if (::mkdir(target.c_str(), 0777) != 0) {
        wxLogError(_("Could not create content directory"));
        return false;
    }
    const std::string probe = target + "/access.txt";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        wxLogError(_("Can not write to content path"));
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());

    m_manager.closeContentPath();
    // Renamed files keep their inode. What cannot be renamed (another file
    // system) is moved by the importer in the background; when that fails
    // or is cancelled, the renamed files go back and the engine returns to
    // the old folder, so that the library never stays split.
    std::vector<std::pair<std::string, std::string>> renamed;
    wxArrayString remaining;
    for (const wxString& file : filesOf(m_currentContentPath)) {
        const std::string from = StdFromWxStr(file);
        const std::string to = target + "/" + StdFromWxStr(wxFileName(file).GetFullName());
        if (std::rename(from.c_str(), to.c_str()) == 0) {
            renamed.emplace_back(from, to);
        } else {
            const int error = errno;
            wxLogDebug("Renaming %s failed: %s", file, wxSysErrorMsgStr(error));
            remaining.Add(file);
        }
    }
    if (remaining.empty()) {
        m_activate(folder);
        m_currentContentPath = folder;
        return true;
    }

    const wxString old = m_currentContentPath;
    const Activate activate = m_activate;
    wxWeakRef<VPPrefPanelGeneral> self(this);
    // The importer has no parent to hide: the preferences window may be
    // closed while it runs; only this weak reference reaches the page.
    auto* importer = new DigitalCopyImporter(nullptr, remaining, DigitalCopyImporter::COPY_MOVE, m_manager);
    importer->SetTargetPath(folder);
    importer->SetContentPathActivator([activate, self](const wxString& moved) {
        activate(moved);
        if (self) {
            self->MoveEnded(moved);
        }
    });
    importer->Bind(wxEVT_COMMAND_ACTION_FINISHED, [importer, activate, self, renamed, old](wxThreadEvent& event) {
        event.Skip(); // the importer's own handler ends the action
        if (importer->GetErrorMessage().empty() && !importer->isCancelled()) {
            return;
        }
        undoRenames(renamed);
        activate(old);
        if (self) {
            self->MoveEnded(old);
        }
    });
    wxLogDebug("Starting move...");
    m_moving = true;
    m_contentDirPicker->Disable();
    m_currentContentPath = folder;
    if (!importer->StartAction()) {
        // The failed action has already released itself.
        undoRenames(renamed);
        m_activate(old);
        MoveEnded(old);
        wxLogError(_("Could not start move"));
        return false;
    }
    return true;
}

void VPPrefPanelGeneral::MoveEnded(const wxString& folder) {
    m_moving = false;
    m_currentContentPath = folder;
    m_contentDirPicker->SetPath(folder);
    m_contentDirPicker->Enable();
}
