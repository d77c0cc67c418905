// A content disc handed to the main window: its titles selected, the first
// action its meta files ask for queued, and the redeem step for its digital
// copy, whose files are imported into the content folder afterwards.
#include "ui/mainwindow/VellMoviesContentList.h"

#include "library/ContentManager.h"
#include "library/item/ContentItem.h"
#include "library/package/ProtectedMediaHelper.h"
#include "library/package/VellMetaFile.h"
#include "softwareupdate/SUUpdateChecker.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/dialogs/VPRedeemCodeDialog.h"
#include "ui/export/DigitalCopyImporter.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/taskbar.h>

namespace {

// Meta files that need this player version or a later one are skipped.
const int FIRST_UNSUPPORTED_VERSION = 8;

} // namespace

void VellMoviesContentList::setContentDiscPath(const wxString& path) {
    m_pendingContentDiscPath = path;
    if (m_waitingForEngine) {
        m_contentDiscPending = true;
        return;
    }
    // At the info level: the application's log shows what reached the window.
    wxLogInfo("Content disc: \"%s\"", path);

    const wxFileName icon(path, "content", "icns");
    if (icon.FileExists()) {
        wxIcon dockIcon;
        if (dockIcon.LoadFile(icon.GetFullPath(), wxBITMAP_TYPE_ICON, 256, 256)) {
            if (!m_dockIcon) {
                m_dockIcon.reset(new wxTaskBarIcon(wxTBI_DOCK));
            }
            m_dockIcon->SetIcon(dockIcon, wxEmptyString);
        }
    }

    YEX::ProtectedMediaHelper disc(&m_manager, path.utf8_string());
    if (disc.getMetaFiles().empty()) {
        wxMessageBox(wxString::Format("No media files found at disc path: %s", path), "Error",
                     wxOK | wxICON_ERROR | wxCENTRE, nullptr);
        Close(false);
        return;
    }
    m_discMode = true;
    m_digitalCopyFiles.clear();
    bool queued = false;
    YEX::VellMetaFile meta;
    for (;;) {
        std::string media;
        try {
            media = disc.getNextMetaFile(meta);
        } catch (const Poco::Exception& e) {
            // A meta file that cannot be read is passed over.
            wxLogDebug("Skipped a meta file of the disc: %s", wxString::FromUTF8(e.displayText()));
            continue;
        }
        if (media.empty()) {
            break;
        }
        try {
            if (meta.requiredVersion() >= FIRST_UNSUPPORTED_VERSION) {
                continue;
            }
        } catch (const Poco::SyntaxException&) {
            continue; // a version that is no number is none this player has
        }
        wxLogDebug("Processing content from disc %s...", wxString::FromUTF8(media));
        if (meta.isAction("digitalcopy")) {
            m_digitalCopyFiles.Add(wxString::FromUTF8(media));
            continue;
        }
        YEX::ContentItem* item = nullptr;
        try {
            item = m_manager.requestItemForFileName(media, false);
        } catch (const Poco::Exception& e) {
            wxLogError("%s", wxString::FromUTF8(e.displayText()));
        }
        if (item == nullptr) {
            continue;
        }
        m_contentItemsListBox->setSelectedItem(item, false);
        UpdateItemCommands();
        if (meta.has("HideApplication") && meta.get("HideApplication") == "1") {
            m_hiddenApplication = true;
        }
        if (!queued && meta.action() != YEX::VellMetaFile::ACTION_DOWNLOAD) {
            localFileAction(wxString::FromUTF8(meta.action()), item);
            queued = true;
        }
    }

    if (!m_digitalCopyFiles.empty()) {
        if (m_installRequired) {
            // Installing the application runs only through the software
            // update, which checks the signature of what it installs.
            // Without one that can update, nothing is installed from the
            // disc: the user is told, and the disc's titles stay.
            if (m_updateChecker == nullptr || !m_updateChecker->CanUpdate()) {
                const wxString refusal =
                    _("The player cannot be installed from this disc: no software update that verifies the "
                      "installation is available.");
                wxLogInfo("%s", refusal);
                wxMessageBox(refusal, _("Software Update"), wxOK | wxICON_ERROR | wxCENTRE,
                             IsShown() ? this : nullptr);
                return;
            }
            DoSoftwareUpdate(true);
            return;
        }
        m_importAfterUpdate = false;
        VPRedeemCodeDialog redeem(IsShown() ? this : nullptr, m_manager);
        redeem.SetDigitalCopy(true);
        if (!disc.getDigitalCopyCode().empty()) {
            redeem.SetCode(wxString::FromUTF8(disc.getDigitalCopyCode()));
        }
        const int answer = redeem.ShowModal();
        if (answer == wxID_OK) {
            m_discMode = false;
        } else if (answer == wxID_RETRY) {
            m_importAfterUpdate = true;
            m_discMode = false;
            wxThreadEvent finished(wxEVT_THREAD);
            finished.SetString(wxString::FromUTF8(YEX::ContentManager::TASK_UPDATE));
            OnContentTaskFinished(finished);
        } else {
            m_digitalCopyFiles.clear();
            if (m_discMode) {
                Close(true);
            }
        }
        return;
    }
    if (!queued) {
        m_contentItemsListBox->SetCategory("/disc");
    }
}

void VellMoviesContentList::startDigitalCopyImport() {
    auto* importer =
        new DigitalCopyImporter(this, m_digitalCopyFiles, DigitalCopyImporter::COPY_DIGITAL_COPY, m_manager);
    wxLogDebug("Starting import...");
    // A failed start has deleted the importer already: one owner.
    if (!importer->StartAction()) {
        wxLogError("%s", _("Could not start export"));
    }
}
