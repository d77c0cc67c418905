// Images and animations from the application's resources folder (PNG and
// GIF files named after the resource, drawn for 2x screens: a file of W x H
// pixels has the natural logical size W/2 x H/2) or from bytes in memory.
#pragma once

#include <wx/animate.h>
#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

// The resources folder (the toolkit's resources folder of the application).
wxString GetResourcesFolder();

// The PNG resource fitted so that its longer side is `size` logical pixels
// (within the file's pixel length), at scale factor 2; `size` 0 or less
// gives the natural size. Invalid when the file is missing or unreadable.
wxBitmap GetBitmapFromResource(const wxString& name, int size);
// The pixel size that a W x H resource image is scaled to for `size` on a
// screen of the content scale `screenScale` (1 or 2); `pixels` itself when
// the image stays as it is.
wxSize ResourceBitmapPixelSize(const wxSize& pixels, int size, double screenScale);

// The GIF resource as an animation; invalid when missing or unreadable.
wxAnimation GetAnimationFromResource(const wxString& name);

// The image decoded from the bytes by the installed handlers; invalid when
// none reads it.
wxImage wxGetImageFromMemory(const unsigned char* data, int length);
// The decoded image fitted so that its longer side is `size` logical pixels
// at the content scale `scale` (size -1 or 0: unchanged, at scale 1). No
// log messages; undecodable data gives the null bitmap.
wxBitmap wxGetBitmapFromMemory(const unsigned char* data, int length, int size, double scale);
// The pixel size that wxGetBitmapFromMemory scales a W x H image to (before
// the whole-scale rounding of the sides); pixels when it keeps the image.
wxSize MemoryBitmapPixelSize(const wxSize& pixels, int size, double scale);
