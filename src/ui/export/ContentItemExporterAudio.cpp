#include "ui/export/ContentItemExporterAudio.h"

#include "base/StringUtils.h"
#include "export/ContentExportHelper.h"
#include "export/ContentExportHelperBook.h"
#include "library/item/ContentItem.h"

#include <Poco/ActiveResult.h>
#include <Poco/Exception.h>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/stdpaths.h>

ContentItemExporterAudio::ContentItemExporterAudio(YEX::ContentItem* item, wxWindow* parent)
    : ContentItemExporter(item, parent) {
    if (item->getContentType() == YEX::ContentItem::CT_EPUB) {
        item->prepare();
        m_exportHelper.reset(new YEX::ContentExportHelperBook(*item));
    } else {
        m_exportHelper.reset(YEX::ContentExportHelper::prepareExport(*item));
    }
}

ContentItemExporterAudio::~ContentItemExporterAudio() = default;

bool ContentItemExporterAudio::Supports(const YEX::ContentItem& item) {
    switch (item.getContentType()) {
    case YEX::ContentItem::CT_AUDIO_COLLECTION:
    case YEX::ContentItem::CT_DVD:
    case YEX::ContentItem::CT_SOFTWARE:
    case YEX::ContentItem::CT_EXECUTABLE:
    case YEX::ContentItem::CT_EPUB:
        return true;
    default:
        return false;
    }
}

bool ContentItemExporterAudio::chooseFolder(const wxString& prompt) {
    if (!m_targetPath.empty()) {
        return true;
    }
    wxDirDialog dialog(m_parent, prompt, wxStandardPaths::Get().GetDocumentsDir(), wxDD_DEFAULT_STYLE);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    wxFileName folder = wxFileName::DirName(dialog.GetPath());
    folder.AppendDir(wxString::FromUTF8(YEX::buildFileNameFromStr(m_item->getTitle())));
    m_targetPath = folder.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
    return true;
}

bool ContentItemExporterAudio::DoShowTargetDialog() {
    switch (m_item->getContentType()) {
    case YEX::ContentItem::CT_DVD:
        // A copy for the user, outside the library: put into the content
        // folder it was scanned as a second title, and the original,
        // dropped from the library, lost its row with its resume record.
        // No offer to play the copy either: opening it would add it to the
        // library all the same.
        m_noLaunchPrompt = true;
        m_resultMessage = _("The movie has been copied to your hard drive.");
        return chooseFolder(_("Select destination folder for this content"));
    case YEX::ContentItem::CT_EPUB: {
        if (!m_targetPath.empty()) {
            return true;
        }
        wxFileDialog dialog(m_parent, wxFileSelectorPromptStr, wxStandardPaths::Get().GetDocumentsDir(),
                            wxString::FromUTF8(YEX::buildFileNameFromStr(m_item->getTitle())) + ".epub", "*.epub",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        m_targetPath = dialog.GetPath();
        return true;
    }
    case YEX::ContentItem::CT_AUDIO_COLLECTION:
        return chooseFolder(_("Select export folder for the MP3 files"));
    default:
        return chooseFolder(_("Select destination folder for this content"));
    }
}

void ContentItemExporterAudio::DoExport() {
    try {
        Poco::ActiveResult<void> result = m_exportHelper->exportContent(m_targetPath.utf8_string());
        Poco::UInt64 sent = 0;
        while (!result.tryWait(YEX::ContentExportHelper::POLL_INTERVAL_MS)) {
            const Poco::UInt64 percent = m_exportHelper->progress();
            if (percent != sent) {
                SendProgress(static_cast<int>(percent));
                sent = percent;
            }
            if (m_cancelled) {
                m_exportHelper->cancel();
            }
        }
        if (result.failed()) {
            const Poco::Exception* e = result.exception();
            m_errorMessage = e != nullptr ? wxString::FromUTF8(e->message()) : _("Unknown error during export");
            return;
        }
        const std::string resultPath = m_exportHelper->getResultPath();
        if (resultPath.empty() && m_item->getMediaKind() == YEX::ContentItem::MK_ARCHIVE) {
            m_exportedPath = m_targetPath;
        } else {
            m_exportedPath = wxString::FromUTF8(resultPath);
        }
    } catch (const Poco::Exception& e) {
        m_errorMessage = wxString::FromUTF8(e.message());
    }
}
