// The printout of a PDF view's document: one printed page per document
// page, each rendered in printing mode (annotations and form fields, the
// optional content meant for print) and scaled to the printable page with
// its aspect ratio kept, centred.
#pragma once

#include <wx/print.h>

class wxPDFView;

class wxPDFViewPrintout : public wxPrintout {
public:
    // lowQuality: the document does not permit high-quality printing; the
    // output does not depend on it.
    wxPDFViewPrintout(wxPDFView* view, bool lowQuality);

    static wxString GetDocTitle(wxPDFView* view);
    bool IsLowQuality() const { return m_lowQuality; }

    bool OnBeginDocument(int startPage, int endPage) override;
    // Keeps the GTK print job counting every page of the document, so that
    // a range chosen in the print dialog prints exactly its pages.
    void OnPreparePrinting() override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;

    // Draws document page `index` into the target rectangle (device
    // pixels) of the DC, scaled to fit and centred. Pixels per inch of the
    // rendering: at most 300.
    void RenderPage(wxDC& dc, int index, const wxRect& target);

private:
    wxPDFView* m_view;
    bool m_lowQuality;
    bool m_printingEnabled = true;
};
