// What the audio view's metadata panel shows: the blurred cover over the
// whole panel with the cover itself fitted into it (4 pixels from every
// side, aspect ratio kept, centred), or black without a cover; over that
// the item's title and its "year, director" line in white at the top left.
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxGraphicsContext;

class MetaDataPanelPainter {
public:
    static constexpr int MARGIN = 4;

    struct Texts {
        bool shown = false; // no item action: no texts
        wxString title;
        int year = 0;
        wxString director;
    };

    // The rectangle of the panel that the cover takes.
    static wxRect CoverRect(const wxSize& panel, const wxSize& cover);
    // The second line: "%d, %s" with the year and the director when both
    // are known, else empty.
    static wxString SecondLine(int year, const wxString& director);

    static void Paint(wxGraphicsContext& gc, const wxSize& panel, const wxBitmap& cover, const wxBitmap& blurred,
                      const Texts& texts);
};
