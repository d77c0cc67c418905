// The images of the PDF document panel's tools under the PDF view's own art
// identifiers, each drawn at 16 x 16 and 24 x 24. Pushed behind every other
// provider, so that an application's own provider is asked first.
#pragma once

#include <wx/artprov.h>

#define wxART_PDFVIEW_PAGE_FIT wxART_MAKE_ART_ID(wxART_PDFVIEW_PAGE_FIT)
#define wxART_PDFVIEW_PAGE_WIDTH wxART_MAKE_ART_ID(wxART_PDFVIEW_PAGE_WIDTH)
#define wxART_PDFVIEW_SINGLE_PAGE wxART_MAKE_ART_ID(wxART_PDFVIEW_SINGLE_PAGE)
#define wxART_PDFVIEW_TWO_PAGES wxART_MAKE_ART_ID(wxART_PDFVIEW_TWO_PAGES)
#define wxART_PDFVIEW_TWO_PAGES_COVER wxART_MAKE_ART_ID(wxART_PDFVIEW_TWO_PAGES_COVER)
#define wxART_PDFVIEW_ZOOM_IN wxART_MAKE_ART_ID(wxART_PDFVIEW_ZOOM_IN)
#define wxART_PDFVIEW_ZOOM_OUT wxART_MAKE_ART_ID(wxART_PDFVIEW_ZOOM_OUT)

class wxPDFViewArtProvider : public wxArtProvider {
public:
    // Pushes one provider to the back of the stack, once per process.
    static void Initialize();

protected:
    // An invalid bitmap for an identifier not of the PDF view.
    wxBitmap CreateBitmap(const wxArtID& id, const wxArtClient& client, const wxSize& size) override;

private:
    static bool m_registered;
};
