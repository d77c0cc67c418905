// The main window's ways of writing an item elsewhere and of taking files
// in: Save As, the export of a prepared item to a folder, the local file
// actions of the command line and of a second instance, and files dropped
// on the window.
#include "ui/mainwindow/VellMoviesContentList.h"

#include "library/ContentManager.h"
#include "library/item/ContentItem.h"
#include "library/item/ContentItemData.h"
#include "ui/common/StringHelpers.h"
#include "ui/controls/ContentItemsListBox.h"
#include "ui/export/ContentItemExporterAudio.h"
#include "ui/export/ContentItemExporterDevice.h"
#include "ui/export/DigitalCopyImporter.h"
#include "ui/export/PackageFileSaver.h"
#include "ui/mainwindow/ContentListEvents.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <wx/busyinfo.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <exception>

namespace {

// Files dropped anywhere on the main window: those the engine takes join
// the window's import list, and one queued event imports them.
class ContentListFileDropTarget : public wxFileDropTarget {
public:
    explicit ContentListFileDropTarget(VellMoviesContentList* window) : m_window(window) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        return m_window->takeDroppedFiles(files);
    }

private:
    VellMoviesContentList* m_window; // not owned
};

} // namespace

void VellMoviesContentList::bindFileActions() {
    Bind(wxEVT_START_ITEM_EXPORT, &VellMoviesContentList::OnStartItemExport, this);
    Bind(wxEVT_IMPORT_TO_LIBRARY, &VellMoviesContentList::OnImportToLibrary, this);
    SetDropTarget(new ContentListFileDropTarget(this));
}

// --- Save As ------------------------------------------------------------------

void VellMoviesContentList::SaveItemAs(YEX::ContentItem* item) {
    const wxFileName local(wxString::FromUTF8(item->localFileName()));
    wxFileDialog dialog(this, _("Save As"), wxEmptyString, local.GetFullName(), "*." + local.GetExt(),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    wxString path = dialog.GetPath();
    if (path.empty()) {
        // The native chooser reports only what the user picked in it; a
        // path set by the program (a dialog hook answering for the user)
        // is kept by the toolkit's common part.
        path = dialog.wxFileDialogBase::GetPath();
    }
    if (path.empty()) {
        return;
    }
    bool saved = false;
    {
        wxBusyInfo busy(_("Saving file..."));
        wxBusyCursor cursor;
        try {
            PackageFileSaver::Save(*item, path.utf8_string());
            saved = true;
        } catch (const Poco::Exception& e) {
            wxLogError("%s", wxString::FromUTF8(e.displayText()));
        } catch (const std::exception& e) {
            wxLogError("%s", wxString::FromUTF8(e.what()));
        }
    }
    if (saved) {
        wxMessageBox(wxString::Format(_("Saved file to %s"), path), _("Information"), wxOK | wxICON_INFORMATION,
                     this);
    }
}

// --- export of a prepared item ----------------------------------------------------

void VellMoviesContentList::startItemExportAsync(bool device) {
    ContentItemEvent event(wxEVT_START_ITEM_EXPORT, wxID_ANY,
                           YEX::ContentItemChange(nullptr, YEX::ContentItemChange::CHANGE_DATA, std::string()),
                           device ? 1 : 0);
    AddPendingEvent(event);
}

void VellMoviesContentList::OnStartItemExport(ContentItemEvent& event) { startItemExport(event.GetValue() != 0); }

void VellMoviesContentList::startItemExport(bool device) {
    wxLogDebug("Starting item export...");
    YEX::ContentItemData* action = m_itemAction.get();
    YEX::ContentItem* item = action != nullptr ? action->getItem() : m_contentItemsListBox->getSelectedItem();
    if (item == nullptr) {
        stopPlayback();
        return;
    }
    if (!device && !ContentItemExporterAudio::Supports(*item)) {
        wxLogError("%s", _("Export for this file is not supported."));
        stopPlayback();
        return;
    }
    // One owner at a time: the window until the target dialog or the start
    // take the exporter over, the exporter itself from then on (a declined
    // dialog and a failed start both delete it).
    ContentItemExporter* exporter = nullptr;
    wxString error;
    try {
        if (device)
            exporter = new ContentItemExporterDevice(item, this);
        else
            exporter = new ContentItemExporterAudio(item, this);
        wxLogDebug("Showing target dialog ...");
        ContentItemExporter* owned = exporter;
        exporter = nullptr;
        if (!owned->ShowTargetDialog()) {
            stopPlayback();
            return;
        }
        owned->Bind(wxEVT_COMMAND_ACTION_FINISHED, &VellMoviesContentList::OnExportFinished, this);
        wxLogDebug("Starting export...");
        if (!owned->StartExport()) {
            wxLogError("%s", _("Could not start export"));
            stopPlayback();
        }
        return;
    } catch (const Poco::Exception& e) {
        error = wxString::FromUTF8(e.message());
    } catch (const std::exception& e) {
        error = wxString::FromUTF8(e.what());
    }
    delete exporter; // only one that no step took over yet
    if (!error.empty()) {
        stopPlayback();
        wxLogError("%s", error);
    }
}

void VellMoviesContentList::OnExportFinished(wxThreadEvent& event) {
    stopPlayback();
    event.Skip();
}

// --- local file actions ---------------------------------------------------------------

YEX::ContentItemData::AccessType VellMoviesContentList::stringToAction(const wxString& action) {
    const wxString word = action.Lower();
    if (word == "export") {
        return YEX::ContentItemData::ACCESS_EXPORT;
    }
    if (word == "burn") {
        return YEX::ContentItemData::ACCESS_BURN;
    }
    if (word == "download") {
        return YEX::ContentItemData::ACCESS_DOWNLOAD;
    }
    return YEX::ContentItemData::ACCESS_PLAY;
}

void VellMoviesContentList::localFileAction(const wxString& action, const wxString& file) {
    // At the info level: the application's log shows what reached the
    // window, also for a request forwarded by a second start.
    wxLogInfo("Local file action \"%s\" on \"%s\"", action, file);
    if (m_waitingForEngine) {
        m_pendingFileAction = action;
        m_pendingFilePath = file;
        return;
    }
    try {
        const YEX::ContentItem* item = m_manager.requestItemForFileName(file.utf8_string(), false);
        localFileAction(action, item);
    } catch (const Poco::Exception& e) {
        wxLogError("%s", wxString::FromUTF8(e.displayText()));
    }
}

void VellMoviesContentList::localFileAction(const wxString& action, const YEX::ContentItem* item) {
    ContentItemEvent event(wxEVT_START_ITEM_ACTION, -1,
                           YEX::ContentItemChange(const_cast<YEX::ContentItem*>(item),
                                                  YEX::ContentItemChange::CHANGE_DATA, std::string()),
                           stringToAction(action));
    AddPendingEvent(event);
}

// --- import of dropped files ---------------------------------------------------------------

bool VellMoviesContentList::takeDroppedFiles(const wxArrayString& files) {
    bool taken = false;
    for (const wxString& file : files) {
        if (m_manager.isSupportedContentFile(file.utf8_string())) {
            m_importList.Add(file);
            taken = true;
        }
    }
    if (taken) {
        wxCommandEvent event(wxEVT_IMPORT_TO_LIBRARY, 0);
        AddPendingEvent(event);
    }
    return taken;
}

void VellMoviesContentList::OnImportToLibrary(wxCommandEvent&) {
    auto* importer = new DigitalCopyImporter(this, m_importList, DigitalCopyImporter::COPY_IMPORT, m_manager);
    wxLogDebug("Starting import...");
    // A failed start has deleted the importer already.
    if (!importer->StartAction()) {
        wxLogError("%s", _("Could not start import"));
    }
    m_importList.Clear();
}
