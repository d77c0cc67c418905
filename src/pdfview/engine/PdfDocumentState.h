// The engine handles behind a PdfDocument, shared by its pages. Only the
// bridge's own sources use this header; it names the engine's types by
// forward declaration and includes none of its headers.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

typedef struct fz_context fz_context;
typedef struct fz_document fz_document;
typedef struct fz_page fz_page;
typedef struct fz_stream fz_stream;
typedef struct pdf_document pdf_document;
typedef struct pdf_obj pdf_obj;
typedef struct pdf_page pdf_page;
typedef struct pdf_annot pdf_annot;

namespace QeraPdf {

// Bytes of the caller's stream as the engine reads them.
struct PdfStreamSource {
    std::shared_ptr<std::istream> stream;
    int64_t length = 0;
    bool* readFailed = nullptr; // set when a read ends short of what the length promised; outlives the source
    unsigned char buffer[16384];
};

class PdfScriptHost;

struct PdfDocumentState {
    fz_context* ctx = nullptr;
    fz_document* doc = nullptr;
    pdf_document* pdf = nullptr;   // the same document, PDF-specific view
    bool readFailed = false;       // a read of the caller's stream failed
    PdfScriptHost* scriptHost = nullptr;
    bool scriptsStarted = false;
    int scriptDepth = 0;           // scripts running now (a host call may start another)
    std::string scriptKey;         // marks the viewer's own calls among the scripts' menu items
    std::vector<int> pages;        // object numbers of the pages, read from the tree once at load
    bool pageMap = false;          // the engine's page look-ups answer from `pages`
    ~PdfDocumentState();
};

// Counts the scripts running while an engine call that may run one is made.
struct PdfScriptScope {
    explicit PdfScriptScope(PdfDocumentState& s) : state(s) { ++state.scriptDepth; }
    ~PdfScriptScope();
    PdfScriptScope(const PdfScriptScope&) = delete;
    PdfScriptScope& operator=(const PdfScriptScope&) = delete;
    PdfDocumentState& state;
};

} // namespace QeraPdf

#include "pdfview/engine/PdfDocument.h"

namespace QeraPdf {

struct PdfPage::Handle {
    fz_page* page = nullptr;
    std::vector<PdfRect> changed; // appearances changed since updateAppearances
};

// The widget of that index among the page's widgets, null when none.
pdf_annot* pdfWidgetAtIndex(fz_context* ctx, pdf_page* page, int index);

// Opens an engine stream over the source (which it then owns); null with
// the source deleted when the engine cannot allocate it.
fz_stream* pdfOpenSourceStream(fz_context* ctx, PdfStreamSource* source);

// Engine calls that may raise an engine error, each caught in a frame of
// its own that owns no C++ object: the answer is null / -1 on an error.
pdf_obj* pdfDictGet(fz_context* ctx, pdf_obj* dict, const char* key);
pdf_obj* pdfArrayGet(fz_context* ctx, pdf_obj* array, int index);
// An object of the document with a reference of the caller's own (drop it).
pdf_obj* pdfLoadObject(fz_context* ctx, pdf_document* pdf, int number);
int pdfArrayLength(fz_context* ctx, pdf_obj* array);
const char* pdfText(fz_context* ctx, pdf_obj* obj); // UTF-8 of a string or name, "" when neither
const char* pdfName(fz_context* ctx, pdf_obj* obj); // a name's text, "" when none
int pdfPageNumberOf(fz_context* ctx, pdf_document* pdf, pdf_obj* pageObj);
pdf_obj* pdfLookupDest(fz_context* ctx, pdf_document* pdf, pdf_obj* name);
// The page a destination (array, name or string) points at, -1 when none.
int pdfDestPage(fz_context* ctx, pdf_document* pdf, pdf_obj* dest, bool remote);

// One page load through the page map as the engine's page look-up sees it
// (PdfEngineCalls.cpp, loadMappedPage in PdfPage.cpp).
struct PdfPageLoadWatch {
    pdf_obj* dict = nullptr;      // the page's dictionary, held across the load
    int refsBefore = 0;           // its count as the load began
    int lookups = 0;              // look-ups made during the load
};
// Watches this thread's page load; null ends the watch.
void pdfWatchPageLoad(PdfPageLoadWatch* watch);

} // namespace QeraPdf
