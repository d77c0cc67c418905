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

namespace {

pdf_annot* widgetAtIndex(fz_context* ctx, pdf_page* page, int index)
{
    pdf_annot* w = nullptr;
    fz_var(w);
    fz_try(ctx)
    {
        w = pdf_first_widget(ctx, page);
        for (int i = 0; w && i < index; ++i)
            w = pdf_next_widget(ctx, w);
    }
    fz_catch(ctx) w = nullptr;
    return index < 0 ? nullptr : w;
}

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

int setText(fz_context* ctx, pdf_page* page, pdf_annot* w, const char* text)
{
    int accepted = 0;
    fz_var(accepted);
    fz_try(ctx)
    {
        accepted = pdf_set_text_field_value(ctx, w, text);
        pdf_update_page(ctx, page);
    }
    fz_catch(ctx) accepted = 0;
    return accepted;
}

int toggle(fz_context* ctx, pdf_page* page, pdf_annot* w)
{
    int changed = 0;
    fz_var(changed);
    fz_try(ctx)
    {
        changed = pdf_toggle_widget(ctx, w);
        pdf_update_page(ctx, page);
    }
    fz_catch(ctx) changed = 0;
    return changed;
}

} // namespace

std::vector<PdfWidget> PdfPage::widgets() const
{
    fz_context* ctx = m_state->ctx;
    std::vector<PdfWidget> out;
    pdf_page* pp = pdf_page_from_fz_page(ctx, m_handle->page);
    if (!pp)
        return out;
    for (int i = 0;; ++i) {
        pdf_annot* w = widgetAtIndex(ctx, pp, i);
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
        out.push_back(widget);
    }
    return out;
}

int PdfPage::widgetAt(PdfPoint point) const
{
    const std::vector<PdfWidget> all = widgets();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].rect.contains(point))
            return static_cast<int>(i);
    return -1;
}

bool PdfPage::setWidgetText(int index, const std::string& text)
{
    fz_context* ctx = m_state->ctx;
    pdf_page* pp = pdf_page_from_fz_page(ctx, m_handle->page);
    pdf_annot* w = pp ? widgetAtIndex(ctx, pp, index) : nullptr;
    if (!w || pdf_widget_type(ctx, w) != PDF_WIDGET_TYPE_TEXT)
        return false;
    return setText(ctx, pp, w, text.c_str()) != 0;
}

bool PdfPage::toggleWidget(int index)
{
    fz_context* ctx = m_state->ctx;
    pdf_page* pp = pdf_page_from_fz_page(ctx, m_handle->page);
    pdf_annot* w = pp ? widgetAtIndex(ctx, pp, index) : nullptr;
    if (!w)
        return false;
    const enum pdf_widget_type type = pdf_widget_type(ctx, w);
    if (type != PDF_WIDGET_TYPE_CHECKBOX && type != PDF_WIDGET_TYPE_RADIOBUTTON)
        return false;
    return toggle(ctx, pp, w) != 0;
}

namespace {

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
