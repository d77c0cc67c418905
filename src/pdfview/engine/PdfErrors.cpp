/*
 * Gives the engine's error codes readable messages, empty for success and with the number kept for
 * a code it doesn't know, and reduces a quad to an upright rectangle.
 */
#include "pdfview/engine/PdfTypes.h"

#include <algorithm>

namespace QeraPdf {

std::string pdfErrorMessage(int code)
{
    switch (code) {
    case PDF_ERR_SUCCESS: return std::string();
    case PDF_ERR_UNKNOWN: return "Unknown Error";
    case PDF_ERR_FILE: return "File not found or could not be opened.";
    case PDF_ERR_FORMAT: return "File not in PDF format or corrupted.";
    case PDF_ERR_PASSWORD: return "Password required or incorrect password.";
    case PDF_ERR_SECURITY: return "Unsupported security scheme.";
    case PDF_ERR_PAGE: return "Page not found or content error.";
    default: return "Unknown Error (" + std::to_string(code) + ")";
    }
}

PdfRect PdfQuad::bounds() const
{
    PdfRect r;
    // A slanted quad can have its extremes at any corner: (10,20), (30,10), (15,40), (35,30) give
    // left 10, right 35, top 10, bottom 40.
    r.left = std::min({upperLeft.x, upperRight.x, lowerLeft.x, lowerRight.x});
    r.right = std::max({upperLeft.x, upperRight.x, lowerLeft.x, lowerRight.x});
    r.top = std::min({upperLeft.y, upperRight.y, lowerLeft.y, lowerRight.y});
    r.bottom = std::max({upperLeft.y, upperRight.y, lowerLeft.y, lowerRight.y});
    return r;
}

} // namespace QeraPdf
