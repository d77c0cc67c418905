/*
 * Turns an error into text and offers the user a way to contact support: Describe() makes the
 * detail from an exception, and Show() puts it into both the box and the support request.
 */
#include "ui/app/FatalErrorBox.h"

#include "ui/common/StringHelpers.h"
#include "ui/dialogs/AccountDialogs.h"

#include <Poco/Exception.h>

#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/stockitem.h>

#include <typeinfo>

wxString FatalErrorBox::Message(const wxString& detail) {
    // The detail is passed as an argument and not as part of the format, so a percent sign in it
    // is harmless.
    const wxString inserted = detail.empty() ? wxString() : detail + "\n\n";
    return wxString::Format(
        _("A fatal error has occured.\n\n%sSorry for the inconvenience.\nDo you wish to contact support?"), inserted);
}

wxString FatalErrorBox::SupportText(const wxString& detail) {
    wxString text = _("Application stopped because of an unexpected error");
    if (!detail.empty()) {
        text += ":\n" + detail;
    }
    return text;
}

// Rethrows the exception to sort it by type. Poco::Exception derives from std::exception, so its
// handler must come first or displayText() would never be used. A null pointer throws nothing and
// reaches the last return.
wxString FatalErrorBox::Describe(std::exception_ptr exception) {
    try {
        if (exception) {
            std::rethrow_exception(exception);
        }
    } catch (const Poco::Exception& e) {
        return wxStrFromStd(e.displayText());
    } catch (const std::exception& e) {
        return wxString::Format("std::exception of type \"%s\", what() = \"%s\"", typeid(e).name(),
                                wxStrFromStd(e.what()));
    } catch (...) {
        return "unknown exception";
    }
    return "unknown exception";
}

void FatalErrorBox::Show(YEX::ContentManager& manager, bool crashReport, const wxString& detail) {
    wxMessageDialog box(nullptr, Message(detail), _("Error"), wxOK | wxCANCEL | wxICON_ERROR);
    box.SetOKCancelLabels(_("Contact Support"), wxGetStockLabel(wxID_EXIT));
    if (box.ShowModal() == wxID_OK) {
        ShowSupportRequestDialog(nullptr, manager, SupportText(detail), crashReport);
    }
}
