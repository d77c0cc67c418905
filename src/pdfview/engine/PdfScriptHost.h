// What a document's JavaScript may ask of the viewer that shows it. The
// engine runs the document's scripts; the few calls below are the only
// ones that leave the script: a document's JavaScript reaches no file, no
// network and no other program (app.launchURL, mail and form submission
// are dropped by the bridge).
#pragma once

#include <string>

namespace QeraPdf {

// app.alert's button groups and icons, and the answers a script receives.
enum PdfAlertButtons {
    PDF_ALERT_BUTTONS_OK = 0,
    PDF_ALERT_BUTTONS_OK_CANCEL = 1,
    PDF_ALERT_BUTTONS_YES_NO = 2,
    PDF_ALERT_BUTTONS_YES_NO_CANCEL = 3,
};
enum PdfAlertIcon {
    PDF_ALERT_ICON_ERROR = 0,
    PDF_ALERT_ICON_WARNING = 1,
    PDF_ALERT_ICON_QUESTION = 2,
    PDF_ALERT_ICON_STATUS = 3,
};
enum PdfAlertAnswer {
    PDF_ALERT_ANSWER_NONE = 0,
    PDF_ALERT_ANSWER_OK = 1,
    PDF_ALERT_ANSWER_CANCEL = 2,
    PDF_ALERT_ANSWER_NO = 3,
    PDF_ALERT_ANSWER_YES = 4,
};

struct PdfAlert {
    std::string message; // UTF-8
    std::string title;   // UTF-8; the engine's default title when the script gave none
    int buttons = PDF_ALERT_BUTTONS_OK;
    int icon = PDF_ALERT_ICON_ERROR;
};

// Called on the thread that called into the document, while the script
// runs; a host must not call back into the document's scripts from these
// (defer such work until the call has returned).
class PdfScriptHost {
public:
    virtual ~PdfScriptHost() = default;
    // app.alert: shows the alert; answers a PdfAlertAnswer.
    virtual int alert(const PdfAlert& alert) = 0;
    // this.print().
    virtual void print() = 0;
    // Reading this.pageNum: the page shown, 0-based (-1 when none).
    virtual int currentPage() = 0;
    // Setting this.pageNum: go to a 0-based page (not clamped here).
    virtual void goToPage(int page) = 0;
    // app.execMenuItem with the item's name ("NextPage", "Print", ...).
    virtual void executeMenuItem(const std::string& name) = 0;
    // app.openDoc with a path (UTF-8), as the script gave it.
    virtual void openDocument(const std::string& path) = 0;
    // The document's scripts have returned (none runs now): work held back
    // while they ran may start. Called inside the engine call that ran them.
    virtual void scriptsFinished() {}
};

} // namespace QeraPdf
