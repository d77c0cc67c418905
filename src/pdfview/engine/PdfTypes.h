// Plain values the PDF bridge hands out: error codes, geometry in page
// points (origin at the page's top-left corner, y growing downwards),
// link actions, outline entries and rendered bitmaps. No engine types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QeraPdf {

// Why a document or a page could not be opened, by the stage that failed.
enum PdfError {
    PDF_ERR_SUCCESS = 0,
    PDF_ERR_UNKNOWN = 1,  // anything not named below (out of memory, engine faults)
    PDF_ERR_FILE = 2,     // the stream is missing, cannot be measured or a read failed
    PDF_ERR_FORMAT = 3,   // the bytes are not a PDF document or it is damaged beyond repair
    PDF_ERR_PASSWORD = 4, // a password is needed and none given was right (or the prompt was cancelled)
    PDF_ERR_SECURITY = 5, // the document is encrypted with a scheme that is not supported
    PDF_ERR_PAGE = 6,     // the page does not exist or its content cannot be read
};

// The English text of an error code, e.g. "Password required or incorrect
// password."; "Unknown Error (%d)" with the code for codes outside the
// enumeration. Code 0 answers an empty text.
std::string pdfErrorMessage(int code);

// Permission bits of the document's /P entry that the view looks at.
enum PdfPermission : uint32_t {
    PDF_PERMISSION_PRINT = 1u << 2,
    PDF_PERMISSION_PRINT_HIGH_QUALITY = 1u << 11,
};

struct PdfSize {
    double width = 0;
    double height = 0;
};

struct PdfPoint {
    double x = 0;
    double y = 0;
};

struct PdfRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool contains(PdfPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

// The four corners of a character as drawn (rotated text gives a quad that
// is no rectangle).
struct PdfQuad {
    PdfPoint upperLeft, upperRight, lowerLeft, lowerRight;
    PdfRect bounds() const;
};

// What following a link does.
struct PdfAction {
    enum Type {
        ACTION_NONE,   // an action of a kind the view does not follow
        ACTION_GOTO,   // page: a page of this document
        ACTION_REMOTE, // GoToR: file, and page (or -1) inside it
        ACTION_URI,    // uri: to the browser
        ACTION_LAUNCH, // file: a file or program the document names
        ACTION_NAMED,  // name: "NextPage", "PrevPage", "FirstPage", "LastPage", "Print", "GoBack", ...
    };
    Type type = ACTION_NONE;
    int page = -1;
    std::string uri;
    std::string file;
    std::string name;
};

struct PdfLink {
    PdfRect rect; // the hot zone on the page
    PdfAction action;
};

struct PdfOutlineItem {
    std::string title;
    int page = -1;     // target page of the entry, -1 when it names none
    bool open = false; // its children are shown (positive /Count)
    std::vector<PdfOutlineItem> children;
};

// A form field's widget on a page.
struct PdfWidget {
    enum Type { WIDGET_OTHER, WIDGET_TEXT, WIDGET_CHECKBOX, WIDGET_RADIO, WIDGET_BUTTON, WIDGET_CHOICE, WIDGET_SIGNATURE };
    Type type = WIDGET_OTHER;
    std::string name;  // the field's full name
    std::string value; // its value as text ("Off" for a clear check box)
    PdfRect rect;
};

// Pixels of a rendered page: RGB, 3 bytes a pixel, rows of stride bytes,
// top row first, painted on white.
struct PdfBitmap {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> pixels;
    bool empty() const { return width <= 0 || height <= 0; }
};

} // namespace QeraPdf
