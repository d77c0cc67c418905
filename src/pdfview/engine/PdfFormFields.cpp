// Form fields of a page: reading widgets, typing into text fields and
// ticking check boxes through the engine, and saving the changed document.
#include "pdfview/engine/PdfDocument.h"

#include "pdfview/engine/PdfDocumentState.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <ostream>

namespace QeraPdf {

// Walks the page's widget list from its start on each call, so index is a position in that list,
// the same one widgets() gives its entries. Null when the list ends before index, when index is
// negative or when the engine throws.
pdf_annot* pdfWidgetAtIndex(fz_context* ctx, pdf_page* page, int index)
{
    pdf_annot* w = nullptr;
    // fz_try is built on setjmp: a local changed inside the block has a dependable value after an
    // engine error only when fz_var marked it.
    fz_var(w);
    fz_try(ctx)
    {
        w = pdf_first_widget(ctx, page);
        for (int i = 0; w && i < index; ++i)
            w = pdf_next_widget(ctx, w);
    }
    fz_catch(ctx) w = nullptr;
    // A negative index skips the loop above and leaves w at the first widget, so it has to be
    // turned away here.
    return index < 0 ? nullptr : w;
}

namespace {

PdfWidget::Type widgetType(enum pdf_widget_type type)
{
    switch (type) {
    case PDF_WIDGET_TYPE_TEXT: return PdfWidget::WIDGET_TEXT;
    case PDF_WIDGET_TYPE_CHECKBOX: return PdfWidget::WIDGET_CHECKBOX;
    case PDF_WIDGET_TYPE_RADIOBUTTON: return PdfWidget::WIDGET_RADIO;
    case PDF_WIDGET_TYPE_BUTTON: return PdfWidget::WIDGET_BUTTON;
    case PDF_WIDGET_TYPE_COMBOBOX:
    case PDF_WIDGET_TYPE_LISTBOX: return PdfWidget::WIDGET_CHOICE;
    case PDF_WIDGET_TYPE_SIGNATURE: return PdfWidget::WIDGET_SIGNATURE;
    default: return PdfWidget::WIDGET_OTHER;
    }
}

// Reads one widget; false when the engine fails on it. name is allocated
// by the engine and freed by the caller.
bool readWidget(fz_context* ctx, pdf_annot* w, int* type, fz_rect* rect, char** name, const char** value)
{
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        *type = pdf_widget_type(ctx, w);
        *rect = pdf_bound_widget(ctx, w);
        *name = pdf_field_name(ctx, pdf_annot_obj(ctx, w));
        *value = pdf_field_value(ctx, pdf_annot_obj(ctx, w));
    }
    fz_catch(ctx) ok = false;
    return ok;
}

// An engine error counts as a refusal, so the caller gets 0 either way and no engine exception
// leaves this function.
int setText(fz_context* ctx, pdf_annot* w, const char* text)
{
    int accepted = 0;
    fz_var(accepted);
    fz_try(ctx)
    {
        accepted = pdf_set_text_field_value(ctx, w, text);
    }
    fz_catch(ctx) accepted = 0;
    return accepted;
}

int setTextUncommitted(fz_context* ctx, pdf_document* pdf, pdf_annot* w, const char* text)
{
    int accepted = 0;
    fz_var(accepted);
    fz_try(ctx)
    {
        // The final 1 tells the engine to ignore the field's trigger events, so the text is stored
        // without the keystroke and validate scripts that setText lets run.
        accepted = pdf_set_annot_field_value(ctx, pdf, w, text, 1);
    }
    fz_catch(ctx) accepted = 0;
    return accepted;
}

// Runs the calculations a change asked for and updates every annotation's appearance; the changed ones' rectangles go
// into out (at most max of them), and the answer is how many changed.
int updateAnnotations(fz_context* ctx, pdf_document* pdf, pdf_page* page, fz_rect* out, int max)
{
    int changed = 0;
    fz_var(changed);
    fz_try(ctx)
    {
        // A changed field asks for the calculation order's scripts.
        if (pdf->recalculate)
            pdf_calculate_form(ctx, pdf);
        // The engine keeps widgets in a list apart from the other annotations, hence two loops.
        // pdf_update_annot stands before the test of max so that appearances are still updated
        // once out is full; the count then stays at max, which therefore means "max or more".
        for (pdf_annot* a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a))
            if (pdf_update_annot(ctx, a) && changed < max)
                out[changed++] = pdf_bound_annot(ctx, a);
        for (pdf_annot* w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w))
            if (pdf_update_annot(ctx, w) && changed < max)
                out[changed++] = pdf_bound_widget(ctx, w);
    }
    // An error part way ends the updating, but the rectangles collected until then are still
    // reported through changed.
    fz_catch(ctx) {}
    return changed;
}

int toggle(fz_context* ctx, pdf_annot* w)
{
    int changed = 0;
    fz_var(changed);
    fz_try(ctx)
    {
        changed = pdf_toggle_widget(ctx, w);
    }
    fz_catch(ctx) changed = 0;
    return changed;
}

} // namespace

// Lists the page's widgets so that an entry's position is the index the other widget methods take.
// A page that is no PDF page gives an empty list. The name is copied and then freed, while the
// value is copied from memory the engine keeps.
std::vector<PdfWidget> PdfPage::widgets() const
{
    fz_context* ctx = m_state->ctx;
    std::vector<PdfWidget> out;
    pdf_page* pp = pdf_page_from_fz_page(ctx, m_handle->page);
    if (!pp)
        return out;
    for (int i = 0;; ++i) {
        pdf_annot* w = pdfWidgetAtIndex(ctx, pp, i);
        if (!w)
            break;
        int type = PDF_WIDGET_TYPE_UNKNOWN;
        fz_rect r = fz_empty_rect;
        char* name = nullptr;
        const char* value = nullptr;
        const bool ok = readWidget(ctx, w, &type, &r, &name, &value);
        PdfWidget widget;
        if (ok) {
            widget.type = widgetType(static_cast<enum pdf_widget_type>(type));
            widget.name = name ? name : "";
            widget.value = value ? value : "";
            widget.rect = PdfRect{r.x0, r.y0, r.x1, r.y1};
        }
        fz_free(ctx, name);
        // A widget that could not be read still gets a default entry. Leaving it out would shift
        // the later ones: with widget 1 of 0 to 3 missing, position 1 would stand for widget 2 and
        // typing would reach the wrong field.
        out.push_back(widget);
    }
    return out;
}

// Where widgets overlap, the first in list order wins; -1 means that none contains the point.
int PdfPage::widgetAt(PdfPoint point) const
{
    const std::vector<PdfWidget> all = widgets();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].rect.contains(point))
            return static_cast<int>(i);
    return -1;
}

// Sets the text as a finished entry, with the field's scripts. False for a widget that is missing
// or no text field, and when the engine refuses the text.
bool PdfPage::setWidgetText(int index, const std::string& text)
{
    fz_context* ctx = m_state->ctx;
    pdf_page* pp = pdf_page_from_fz_page(ctx, m_handle->page);
    pdf_annot* w = pp ? pdfWidgetAtIndex(ctx, pp, index) : nullptr;
    if (!w || pdf_widget_type(ctx, w) != PDF_WIDGET_TYPE_TEXT)
        return false;
    // The field's keystroke, validate and calculate scripts may run.
    PdfScriptScope scope(*m_state);
    const bool accepted = setText(ctx, w, text.c_str()) != 0;
    // Needed after a refusal too, since scripts that ran meanwhile may have changed other fields.
    noteChangedAppearances();
    return accepted;
}

// The same checks as setWidgetText, but the field's triggers are skipped. PdfFormFocus uses it for
// each keystroke and to put the old value back before a commit.
bool PdfPage::setWidgetTextUncommitted(int index, const std::string& text)
{
    fz_context* ctx = m_state->ctx;
    pdf_page* pp = pdf_page_from_fz_page(ctx, m_handle->page);
    pdf_annot* w = pp ? pdfWidgetAtIndex(ctx, pp, index) : nullptr;
    if (!w || pdf_widget_type(ctx, w) != PDF_WIDGET_TYPE_TEXT)
        return false;
    PdfScriptScope scope(*m_state); // the appearance's format script
    const bool accepted = setTextUncommitted(ctx, m_state->pdf, w, text.c_str()) != 0;
    noteChangedAppearances();
    return accepted;
}

// Adds the changed areas to the list in the page's handle, where they gather over several edits
// until updateAppearances() takes them.
void PdfPage::noteChangedAppearances()
{
    fz_context* ctx = m_state->ctx;
    pdf_page* pp = pdf_page_from_fz_page(ctx, m_handle->page);
    if (!pp)
        return;
    fz_rect changed[64];
    PdfScriptScope scope(*m_state);
    const int n = updateAnnotations(ctx, m_state->pdf, pp, changed, 64);
    // The count stops at 64, so a full array can't tell exactly 64 changes from more. The page
    // rectangle then covers whatever was not listed.
    if (n >= 64) { // too many to list: the whole page
        const PdfSize s = size();
        m_handle->changed.push_back(PdfRect{0, 0, s.width, s.height});
    }
    for (int i = 0; i < n && i < 64; ++i)
        m_handle->changed.push_back(PdfRect{changed[i].x0, changed[i].y0, changed[i].x1, changed[i].y1});
}

std::vector<PdfRect> PdfPage::updateAppearances()
{
    noteChangedAppearances();
    std::vector<PdfRect> rects;
    // The swap empties the handle's list, so each area is handed out once.
    rects.swap(m_handle->changed);
    return rects;
}

// Only check boxes and radio buttons can be toggled; any other type returns false before a script
// scope is opened.
bool PdfPage::toggleWidget(int index)
{
    fz_context* ctx = m_state->ctx;
    pdf_page* pp = pdf_page_from_fz_page(ctx, m_handle->page);
    pdf_annot* w = pp ? pdfWidgetAtIndex(ctx, pp, index) : nullptr;
    if (!w)
        return false;
    const enum pdf_widget_type type = pdf_widget_type(ctx, w);
    if (type != PDF_WIDGET_TYPE_CHECKBOX && type != PDF_WIDGET_TYPE_RADIOBUTTON)
        return false;
    PdfScriptScope scope(*m_state);
    const bool changed = toggle(ctx, w) != 0;
    noteChangedAppearances();
    return changed;
}

namespace {

// Writes the whole document into memory. The caller owns the buffer returned; on an error the
// partly filled one is dropped and the result is null.
fz_buffer* writeToBuffer(fz_context* ctx, pdf_document* pdf)
{
    fz_buffer* buf = nullptr;
    fz_output* out = nullptr;
    fz_var(buf);
    fz_var(out);
    fz_try(ctx)
    {
        buf = fz_new_buffer(ctx, 1 << 16);
        out = fz_new_output_with_buffer(ctx, buf);
        pdf_write_options opts = pdf_default_write_options;
        pdf_write_document(ctx, pdf, out, &opts);
        // Closing flushes what the output still holds into the buffer, so it must come before the
        // buffer is read. Dropping the output alone doesn't finish it.
        fz_close_output(ctx, out);
    }
    fz_always(ctx) fz_drop_output(ctx, out);
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, buf);
        buf = nullptr;
    }
    return buf;
}

} // namespace

// The document is built in memory first, so an engine failure leaves the stream untouched. False
// also when the stream ends up in a failed state.
bool PdfDocument::save(std::ostream& out) const
{
    fz_context* ctx = m_state->ctx;
    fz_buffer* buf = writeToBuffer(ctx, m_state->pdf);
    if (!buf)
        return false;
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, buf, &data);
    bool ok = false;
    try {
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        ok = static_cast<bool>(out);
    } catch (...) {
        ok = false;
    }
    fz_drop_buffer(ctx, buf);
    return ok;
}

} // namespace QeraPdf
