// Document JavaScript through the engine's own interpreter. The engine
// reports what a script asks of the viewer as document events; this file
// turns the events of the calls the viewer binds (alerts, printing, menu
// items, and app.openDoc and this.pageNum, which the engine lacks and which
// a prelude adds) into calls of the PdfScriptHost, and drops the rest: a
// script's URL launches, mails and form submissions go nowhere.
#include "pdfview/engine/PdfDocument.h"

#include "pdfview/engine/PdfDocumentState.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstdlib>
#include <cstring>
#include <random>

namespace QeraPdf {

namespace {

// Action chains (/Next) are followed at most this deep.
const int MAX_ACTION_CHAIN = 32;

// The viewer's calls travel as menu items and alerts whose name starts with
// the document's key; a script cannot learn the key (the prelude's closure
// keeps it), and one that guessed it could do no more than call
// app.openDoc or set this.pageNum itself.
std::string newScriptKey()
{
    std::random_device random;
    static const char hex[] = "0123456789abcdef";
    std::string key = "\x1fqera-";
    for (int i = 0; i < 32; ++i)
        key += hex[random() % 16];
    return key + ":";
}

bool startsWith(const char* text, const std::string& prefix)
{
    return text && std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// Runs inside the engine's interpreter, so it must neither throw nor
// longjmp: every host call is wrapped.
void onDocumentEvent(fz_context* ctx, pdf_document*, pdf_doc_event* event, void* data)
{
    auto* state = static_cast<PdfDocumentState*>(data);
    PdfScriptHost* host = state->scriptHost;
    const std::string& key = state->scriptKey;
    try {
        switch (event->type) {
        case PDF_DOCUMENT_EVENT_ALERT: {
            pdf_alert_event* a = pdf_access_alert_event(ctx, event);
            a->button_pressed = PDF_ALERT_BUTTON_NONE;
            if (startsWith(a->message, key)) {
                // The prelude's reading of this.pageNum.
                if (host && std::strcmp(a->message + key.size(), "pageNum") == 0)
                    a->button_pressed = host->currentPage();
                break;
            }
            if (!host)
                break;
            PdfAlert alert;
            alert.message = a->message ? a->message : "";
            alert.title = a->title ? a->title : "";
            alert.buttons = a->button_group_type;
            alert.icon = a->icon_type;
            a->button_pressed = host->alert(alert);
            break;
        }
        case PDF_DOCUMENT_EVENT_PRINT:
            if (host)
                host->print();
            break;
        case PDF_DOCUMENT_EVENT_EXEC_MENU_ITEM: {
            const char* item = pdf_access_exec_menu_item_event(ctx, event);
            if (!host || !item)
                break;
            if (startsWith(item, key)) {
                const char* call = item + key.size();
                if (std::strncmp(call, "openDoc:", 8) == 0)
                    host->openDocument(call + 8);
                else if (std::strncmp(call, "pageNum:", 8) == 0)
                    host->goToPage(std::atoi(call + 8));
            } else {
                host->executeMenuItem(item);
            }
            break;
        }
        // app.launchURL, this.mailDoc and form submission would reach the
        // network or another program: a document's script gets neither.
        case PDF_DOCUMENT_EVENT_LAUNCH_URL:
        case PDF_DOCUMENT_EVENT_MAIL_DOC:
        case PDF_DOCUMENT_EVENT_SUBMIT:
        default: break;
        }
    } catch (...) {
        // A host that fails leaves the script to go on.
    }
}

// Adds to the document's scripting what the engine lacks. app.openDoc
// fails (throws in the script) without a path or with an object; any other
// first argument is turned into text. this.pageNum reads and sets the page
// shown.
std::string prelude(const std::string& key)
{
    std::string quoted;
    for (char c : key)
        if (c == '\x1f')
            quoted += "\\x1f";
        else
            quoted += c;
    return "(function(doc, app, menu, ask) {\n"
           "  var key = \"" + quoted + "\";\n"
           "  app.openDoc = function(path) {\n"
           "    if (arguments.length == 0 || (path !== null && (typeof path == 'object' || typeof path == 'function')))\n"
           "      throw new TypeError('app.openDoc: a path is needed');\n"
           "    menu.call(app, key + 'openDoc:' + String(path));\n"
           "  };\n"
           "  Object.defineProperty(doc, 'pageNum', {\n"
           "    get: function() { return ask.call(app, {cMsg: key + 'pageNum'}); },\n"
           "    set: function(page) {\n"
           "      page = Math.floor(Number(page));\n"
           "      if (isFinite(page)) menu.call(app, key + 'pageNum:' + page);\n"
           "    },\n"
           "    configurable: false\n"
           "  });\n"
           "})(this, app, app.execMenuItem, app.alert);\n";
}

// Runs code in the document's interpreter; a script's own error stays there.
void runScript(fz_context* ctx, pdf_document* pdf, const char* name, const char* code)
{
    char* result = nullptr;
    fz_var(result);
    fz_try(ctx) pdf_js_execute(pdf->js, name, code, &result);
    fz_always(ctx) fz_free(ctx, result);
    fz_catch(ctx) {}
}

// Turns the interpreter on with the document-level scripts held back, so
// that the prelude runs before them; answers whether scripts can run.
bool enableWithoutDocumentScripts(fz_context* ctx, pdf_document* pdf)
{
    pdf_obj* names = nullptr;
    pdf_obj* scripts = nullptr;
    bool ok = false;
    fz_var(names);
    fz_var(scripts);
    fz_var(ok);
    fz_try(ctx)
    {
        names = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root)), PDF_NAME(Names));
        scripts = pdf_keep_obj(ctx, pdf_dict_get(ctx, names, PDF_NAME(JavaScript)));
        if (scripts)
            pdf_dict_del(ctx, names, PDF_NAME(JavaScript));
        pdf_enable_js(ctx, pdf);
        ok = pdf_js_supported(ctx, pdf) != 0;
    }
    fz_always(ctx)
    {
        if (scripts) {
            fz_try(ctx) pdf_dict_put(ctx, names, PDF_NAME(JavaScript), scripts);
            fz_catch(ctx) {}
        }
        pdf_drop_obj(ctx, scripts);
    }
    fz_catch(ctx) ok = false;
    return ok;
}

// The code of a JavaScript action (string or stream), null when it is none.
char* actionScript(fz_context* ctx, pdf_obj* action)
{
    char* code = nullptr;
    fz_var(code);
    fz_try(ctx)
    {
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(JavaScript)))
            code = pdf_load_stream_or_string_as_utf8(ctx, pdf_dict_get(ctx, action, PDF_NAME(JS)));
    }
    fz_catch(ctx) code = nullptr;
    return code;
}

void runAction(fz_context* ctx, pdf_document* pdf, pdf_obj* action, const char* name, int depth)
{
    if (!action || depth > MAX_ACTION_CHAIN)
        return;
    if (pdf_is_array(ctx, action)) {
        const int n = pdfArrayLength(ctx, action);
        for (int i = 0; i < n; ++i)
            runAction(ctx, pdf, pdfArrayGet(ctx, action, i), name, depth + 1);
        return;
    }
    if (!pdf_is_dict(ctx, action))
        return;
    if (char* code = actionScript(ctx, action)) {
        runScript(ctx, pdf, name, code);
        fz_free(ctx, code);
    }
    runAction(ctx, pdf, pdfDictGet(ctx, action, "Next"), name, depth + 1);
}

void runDocumentScripts(fz_context* ctx, pdf_document* pdf)
{
    pdf_obj* tree = nullptr;
    fz_var(tree);
    fz_try(ctx) tree = pdf_load_name_tree(ctx, pdf, PDF_NAME(JavaScript));
    fz_catch(ctx) tree = nullptr;
    const int n = tree ? pdf_dict_len(ctx, tree) : 0;
    for (int i = 0; i < n; ++i) {
        pdf_obj* action = pdf_dict_get_val(ctx, tree, i);
        const std::string name = std::string("Document/") + pdfName(ctx, pdf_dict_get_key(ctx, tree, i));
        runAction(ctx, pdf, action, name.c_str(), 0);
    }
    pdf_drop_obj(ctx, tree);
}

void runWillClose(fz_context* ctx, pdf_document* pdf)
{
    fz_try(ctx) pdf_document_event_will_close(ctx, pdf);
    fz_catch(ctx) {}
}

} // namespace

PdfScriptScope::~PdfScriptScope()
{
    if (--state.scriptDepth == 0 && state.scriptsStarted && state.scriptHost) {
        try {
            state.scriptHost->scriptsFinished();
        } catch (...) {
        }
    }
}

bool PdfDocument::startScripts(PdfScriptHost* host)
{
    PdfDocumentState& s = *m_state;
    s.scriptHost = host;
    if (s.scriptsStarted)
        return true;
    s.scriptKey = newScriptKey();
    pdf_set_doc_event_callback(s.ctx, s.pdf, onDocumentEvent, nullptr, &s);
    if (!enableWithoutDocumentScripts(s.ctx, s.pdf))
        return false;
    s.scriptsStarted = true;
    PdfScriptScope scope(s);
    runScript(s.ctx, s.pdf, "Viewer", prelude(s.scriptKey).c_str());
    runDocumentScripts(s.ctx, s.pdf);
    return true;
}

bool PdfDocument::scriptsStarted() const
{
    return m_state->scriptsStarted;
}

void PdfDocument::setScriptHost(PdfScriptHost* host)
{
    m_state->scriptHost = host;
}

bool PdfDocument::scriptRunning() const
{
    return m_state->scriptDepth > 0;
}

void PdfDocument::runOpenAction()
{
    PdfDocumentState& s = *m_state;
    if (!s.scriptsStarted)
        return;
    PdfScriptScope scope(s);
    pdf_obj* root = pdfDictGet(s.ctx, pdf_trailer(s.ctx, s.pdf), "Root");
    runAction(s.ctx, s.pdf, pdfDictGet(s.ctx, root, "OpenAction"), "Document/OpenAction", 0);
}

void PdfDocument::runWillCloseAction()
{
    PdfDocumentState& s = *m_state;
    if (!s.scriptsStarted)
        return;
    PdfScriptScope scope(s);
    runWillClose(s.ctx, s.pdf);
}

namespace {

void pageEvent(fz_context* ctx, pdf_page* page, bool open)
{
    fz_try(ctx)
    {
        if (open)
            pdf_page_event_open(ctx, page);
        else
            pdf_page_event_close(ctx, page);
    }
    fz_catch(ctx) {}
}

void widgetEvent(fz_context* ctx, pdf_annot* widget, bool focus)
{
    fz_try(ctx)
    {
        if (focus)
            pdf_annot_event_focus(ctx, widget);
        else
            pdf_annot_event_blur(ctx, widget);
    }
    fz_catch(ctx) {}
}

void widgetPress(fz_context* ctx, pdf_annot* widget)
{
    fz_try(ctx)
    {
        pdf_annot_event_down(ctx, widget);
        pdf_annot_event_up(ctx, widget);
    }
    fz_catch(ctx) {}
}

} // namespace

void PdfPage::pressWidget(int index)
{
    pdf_page* pp = pdf_page_from_fz_page(m_state->ctx, m_handle->page);
    pdf_annot* w = pp ? pdfWidgetAtIndex(m_state->ctx, pp, index) : nullptr;
    if (!w || !m_state->scriptsStarted)
        return;
    PdfScriptScope scope(*m_state);
    widgetPress(m_state->ctx, w);
}

void PdfPage::runPageAction(bool open)
{
    if (!m_state->scriptsStarted)
        return;
    pdf_page* pp = pdf_page_from_fz_page(m_state->ctx, m_handle->page);
    if (!pp)
        return;
    PdfScriptScope scope(*m_state);
    pageEvent(m_state->ctx, pp, open);
}

void PdfPage::focusWidget(int index)
{
    pdf_page* pp = pdf_page_from_fz_page(m_state->ctx, m_handle->page);
    pdf_annot* w = pp ? pdfWidgetAtIndex(m_state->ctx, pp, index) : nullptr;
    if (!w || !m_state->scriptsStarted)
        return;
    PdfScriptScope scope(*m_state);
    widgetEvent(m_state->ctx, w, true);
}

void PdfPage::blurWidget(int index)
{
    pdf_page* pp = pdf_page_from_fz_page(m_state->ctx, m_handle->page);
    pdf_annot* w = pp ? pdfWidgetAtIndex(m_state->ctx, pp, index) : nullptr;
    if (!w || !m_state->scriptsStarted)
        return;
    PdfScriptScope scope(*m_state);
    widgetEvent(m_state->ctx, w, false);
}

} // namespace QeraPdf
