#include "ui/common/ResourceImages.h"

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <cmath>

wxString GetResourcesFolder() { return wxStandardPaths::Get().GetResourcesDir(); }

wxSize ResourceBitmapPixelSize(const wxSize& pixels, int size, double screenScale) {
    const double s = screenScale * 0.5;
    const int ws = static_cast<int>(pixels.x * s);
    const int hs = static_cast<int>(pixels.y * s);
    const int t = static_cast<int>(size / s);
    int w;
    int h;
    if (t <= 0 || (ws <= t && hs <= t)) {
        w = ws;
        h = hs;
    } else if (hs > ws) {
        w = static_cast<int>(std::floor(static_cast<double>(t) * ws / hs));
        h = t;
    } else {
        w = t;
        h = static_cast<int>(std::floor(static_cast<double>(t) * hs / ws));
    }
    if (w == pixels.x && h == pixels.y) {
        return pixels;
    }
    return wxSize(2 * w, 2 * h);
}

wxBitmap GetBitmapFromResource(const wxString& name, int size) {
    wxImage image;
    if (!image.LoadFile(wxFileName(GetResourcesFolder(), name + ".png").GetFullPath(), wxBITMAP_TYPE_ANY)) {
        return wxBitmap();
    }
    double screenScale = 1.0;
    if (wxDisplay::GetCount() > 0) {
        screenScale = wxDisplay(0u).GetScaleFactor();
    }
    const wxSize pixels(image.GetWidth(), image.GetHeight());
    const wxSize target = ResourceBitmapPixelSize(pixels, size, screenScale);
    if (target != pixels) {
        // An extreme aspect ratio may round a side to nothing: keep a pixel.
        image.Rescale(std::max(target.x, 1), std::max(target.y, 1), wxIMAGE_QUALITY_HIGH);
    }
    return wxBitmap(image, wxBITMAP_SCREEN_DEPTH, 2.0);
}

wxAnimation GetAnimationFromResource(const wxString& name) {
    wxAnimation animation;
    const wxString path = wxFileName(GetResourcesFolder(), name + ".gif").GetFullPath();
    if (wxFileName::FileExists(path)) {
        animation.LoadFile(path, wxANIMATION_TYPE_GIF);
    }
    return animation;
}

wxImage wxGetImageFromMemory(const unsigned char* data, int length) {
    if (data == nullptr || length <= 0) {
        return wxImage();
    }
    wxMemoryInputStream stream(data, static_cast<size_t>(length));
    wxImage image;
    image.LoadFile(stream, wxBITMAP_TYPE_ANY);
    return image;
}

wxSize MemoryBitmapPixelSize(const wxSize& pixels, int size, double scale) {
    const int g = static_cast<int>((size == -1 ? 0 : size) * scale);
    if (g == 0) {
        return pixels;
    }
    const int w = static_cast<int>(pixels.x * scale);
    const int h = static_cast<int>(pixels.y * scale);
    if (w < h) {
        return wxSize(static_cast<int>(std::floor(static_cast<double>(w) / h * g)), g);
    }
    return wxSize(g, static_cast<int>(std::floor(static_cast<double>(h) / w * g)));
}

wxBitmap wxGetBitmapFromMemory(const unsigned char* data, int length, int size, double scale) {
    wxLogNull quiet;
    wxImage image = wxGetImageFromMemory(data, length);
    if (!image.IsOk()) {
        return wxNullBitmap;
    }
    const wxSize pixels(image.GetWidth(), image.GetHeight());
    if (static_cast<int>((size == -1 ? 0 : size) * scale) == 0) {
        return wxBitmap(image, wxBITMAP_SCREEN_DEPTH, 1.0);
    }
    wxSize target = MemoryBitmapPixelSize(pixels, size, scale);
    const int whole = static_cast<int>(std::floor(scale));
    if (whole >= 2) {
        target.x += target.x % whole;
        target.y += target.y % whole;
    }
    // An extreme aspect ratio may round a side to nothing: keep a pixel.
    target.x = std::max(target.x, 1);
    target.y = std::max(target.y, 1);
    return wxBitmap(image.Scale(target.x, target.y, wxIMAGE_QUALITY_HIGH), wxBITMAP_SCREEN_DEPTH, scale);
}
