#include "ui/export/ContentItemExporter.h"

#include "library/item/ContentItem.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

ContentItemExporter::ContentItemExporter(YEX::ContentItem* item, wxWindow* parent)
    : ActionProgressHelper(parent), m_item(item) {
    m_title = _("Export");
    m_message = _("Exporting content...");
    m_resultMessage = _("Export finished");
}

bool ContentItemExporter::ShowTargetDialog() {
    if (!DoShowTargetDialog()) {
        delete this;
        return false;
    }
    return true;
}

bool ContentItemExporter::StartExport() {
    m_exportedPath.clear();
    return StartAction();
}

void ContentItemExporter::ShowResult() {
    if (!m_exportedPath.empty() && !m_noLaunchPrompt) {
        const wxString text =
            wxString::Format(_("Your exported content is now available in:\n%s"), wxFileName(m_exportedPath).GetPath());
        const YEX::ContentItem::ContentType type = m_item->getContentType();
        wxString question;
        wxString button;
        if (type == YEX::ContentItem::CT_SOFTWARE || type == YEX::ContentItem::CT_EXECUTABLE) {
            if (m_item->getMediaKind() == YEX::ContentItem::MK_ARCHIVE) {
                question = _("Do you wish to view the content now?");
                button = _("Open");
            } else {
                question = _("Do you wish to start the application now?");
                button = _("Start");
            }
        } else {
            question = _("Do you wish to play it now in your media playback software?");
            button = _("Play");
        }
        wxMessageDialog box(m_parent, text + "\n\n" + question, _("Information"), wxYES_NO | wxICON_INFORMATION);
        if (m_icon.IsOk()) {
            box.SetIcon(m_icon);
        }
        box.SetYesNoLabels(button, wxMessageDialog::ButtonLabel(wxID_CLOSE));
        if (box.ShowModal() == wxID_YES) {
            wxLaunchDefaultApplication(m_exportedPath);
        }
        return;
    }
    wxMessageBox(m_resultMessage, _("Information"), wxOK | wxICON_INFORMATION, m_parent);
}
