#include "pdfview/control/PDFViewPrintJob.h"

#include <wx/dc.h>
#include <wx/gtk/print.h>

#include <gtk/gtk.h>

namespace {

// GTK asks for the page count once the job has begun (after the toolkit's
// begin-print handler) and reads it before it picks the pages to print.
gboolean onPaginate(GtkPrintOperation* operation, GtkPrintContext*, gpointer pageCount)
{
    GtkPrintSettings* settings = gtk_print_operation_get_print_settings(operation);
    // Only a range was counted short; "all pages" and "current page" keep
    // the toolkit's count.
    if (settings && gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_RANGES)
        gtk_print_operation_set_n_pages(operation, GPOINTER_TO_INT(pageCount));
    return TRUE;
}

// The print data of a GTK printer DC, whose accessor the toolkit keeps
// for its own classes: reached through a member pointer taken in a
// derived class, which may name it.
struct PrinterDCAccess : wxGtkPrinterDCImpl {
    static wxPrintData& printData(wxGtkPrinterDCImpl& impl)
    {
        wxPrintData& (wxGtkPrinterDCImpl::*get)() = &PrinterDCAccess::GetPrintData;
        return (impl.*get)();
    }
};

} // namespace

void wxPDFViewKeepPrintJobPageCount(wxDC* dc, int pageCount)
{
    if (!dc || pageCount <= 0)
        return;
    auto* impl = wxDynamicCast(dc->GetImpl(), wxGtkPrinterDCImpl);
    if (!impl)
        return;
    auto* native = wxDynamicCast(PrinterDCAccess::printData(*impl).GetNativeData(), wxGtkPrintNativeData);
    GtkPrintOperation* operation = native ? native->GetPrintJob() : nullptr;
    if (!operation)
        return;
    g_signal_handlers_disconnect_by_func(operation, reinterpret_cast<gpointer>(onPaginate), nullptr);
    g_signal_connect(operation, "paginate", G_CALLBACK(onPaginate), GINT_TO_POINTER(pageCount));
}
