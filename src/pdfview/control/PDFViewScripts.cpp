// What the document's JavaScript asks of the view: alerts shown through the
// alert handler (a message box by default) with the button pressed as the
// script's answer, printing, the page shown, menu items as named actions,
// and app.openDoc as a remote go-to; plus the page open and close actions
// and printing through the print handler.
#include "pdfview/control/PDFViewImpl.h"

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/print.h>

using namespace QeraPdf;

long AlertStyle(int buttons, int icon)
{
    long style = wxCENTRE;
    switch (icon) {
    case PDF_ALERT_ICON_ERROR: style |= wxICON_ERROR; break;
    case PDF_ALERT_ICON_WARNING: style |= wxICON_WARNING; break;
    case PDF_ALERT_ICON_QUESTION: style |= wxICON_QUESTION; break;
    case PDF_ALERT_ICON_STATUS: style |= wxICON_INFORMATION; break;
    default: break;
    }
    switch (buttons) {
    case PDF_ALERT_BUTTONS_OK: style |= wxOK; break;
    case PDF_ALERT_BUTTONS_OK_CANCEL: style |= wxOK | wxCANCEL; break;
    case PDF_ALERT_BUTTONS_YES_NO: style |= wxYES_NO; break;
    case PDF_ALERT_BUTTONS_YES_NO_CANCEL: style |= wxYES_NO | wxCANCEL; break;
    default: break;
    }
    return style;
}

int AlertAnswer(int pressed)
{
    switch (pressed) {
    case wxOK: return PDF_ALERT_ANSWER_OK;
    case wxCANCEL: return PDF_ALERT_ANSWER_CANCEL;
    case wxNO: return PDF_ALERT_ANSWER_NO;
    case wxYES: return PDF_ALERT_ANSWER_YES;
    default: return PDF_ALERT_ANSWER_NONE;
    }
}

int wxPDFViewImpl::ShowAlert(const wxString& message, const wxString& title, int buttons, int icon)
{
    if (m_alertHandler)
        return m_alertHandler(message, title, buttons, icon);
    return AlertAnswer(wxMessageBox(message, title, AlertStyle(buttons, icon)));
}

int wxPDFViewScriptHost::alert(const PdfAlert& alert)
{
    return m_impl.ShowAlert(wxString::FromUTF8(alert.message), wxString::FromUTF8(alert.title), alert.buttons,
                            alert.icon);
}

void wxPDFViewScriptHost::print()
{
    m_impl.Print();
}

int wxPDFViewScriptHost::currentPage()
{
    return m_impl.GetMostVisiblePage();
}

void wxPDFViewScriptHost::goToPage(int page)
{
    m_impl.GoToPage(page);
}

void wxPDFViewScriptHost::executeMenuItem(const std::string& name)
{
    m_impl.ExecuteNamedAction(wxString::FromUTF8(name));
}

void wxPDFViewScriptHost::openDocument(const std::string& path)
{
    wxLogDebug("openDoc: %s", wxString::FromUTF8(path));
    m_impl.GoToRemote(wxString::FromUTF8(path));
}

void wxPDFViewImpl::GoToRemote(const wxString& path)
{
    RaiseEvent(wxEVT_PDFVIEW_REMOTE_GOTO, 0, path, true);
}

void wxPDFViewScriptHost::scriptsFinished()
{
    m_impl.OnScriptsFinished();
}

void wxPDFViewImpl::OnScriptsFinished()
{
    if (!m_pageActionsPending)
        return;
    m_pageActionsPending = false;
    // After the engine call that ran the script has returned.
    const unsigned serial = m_documentSerial;
    CallAfter([this, serial] {
        if (m_documentSerial == serial)
            SyncPageActions();
    });
}

void wxPDFViewImpl::SyncPageActions()
{
    if (!m_document || !m_document->scriptsStarted() || m_openedPage == m_mostVisiblePage)
        return;
    // A page change made by a script (this.pageNum) must not start another
    // script inside it: the actions run once it has returned.
    if (m_document->scriptRunning()) {
        m_pageActionsPending = true;
        return;
    }
    const int left = m_openedPage;
    m_openedPage = m_mostVisiblePage;
    if (left >= 0)
        if (PdfPage* p = m_pages.GetPage(left))
            p->runPageAction(false);
    // A close action that moved the view on leaves the opening to the
    // deferred run for the page shown now.
    if (!m_document || m_openedPage != m_mostVisiblePage) {
        m_openedPage = -1;
        return;
    }
    if (m_openedPage >= 0)
        if (PdfPage* p = m_pages.GetPage(m_openedPage))
            p->runPageAction(true);
}

void wxPDFViewImpl::Print()
{
    if (!IsPrintAllowed()) {
        wxLogError(_("Document could not be printed"));
        return;
    }
    const wxPrintDialogData data = m_ctrl->GetPrintDialogData();
    std::unique_ptr<wxPrintout> printout(m_ctrl->CreatePrintout());
    if (m_printHandler) {
        if (!m_printHandler(printout.get(), data))
            wxLogError(_("Document could not be printed"));
        return;
    }
    wxPrintDialogData dialogData(data);
    wxPrinter printer(&dialogData);
    if (!printer.Print(m_ctrl, printout.get(), true) && wxPrinter::GetLastError() == wxPRINTER_ERROR)
        wxLogError(_("Document could not be printed"));
}
