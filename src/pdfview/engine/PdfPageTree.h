// The pages of a document as its page tree holds them, read once when the
// document loads. The engine's own look-up walks the tree from the root for
// every page and believes each node's /Count: a hostile tree that refers to
// itself with large counts sends it into allocations without bound. The
// walk here expands each inner node once, stops at a depth and an entry
// budget no real document reaches, and hands the pages it found to the
// engine as its page map, so that every later look-up by index is a read
// of that map. Only the bridge's own sources use this header.
#pragma once

#include <vector>

typedef struct fz_context fz_context;
typedef struct pdf_document pdf_document;

namespace QeraPdf {

class PdfPageTree {
public:
    // Inner nodes below this depth are not expanded (a balanced tree of a
    // million pages is about a dozen levels deep).
    static const int MAX_DEPTH = 64;
    // Kid entries the walk looks at in all: a tree whose nodes share their
    // kids arrays would otherwise name each page many times over.
    static const int MAX_ENTRIES = 1 << 21;

    // The object numbers of the tree's pages in document order, at most
    // `limit` of them. A kid that is no dictionary, or a page that is not an
    // indirect object, is no page; a page named twice counts twice, as the
    // engine counts it. Never throws.
    static std::vector<int> read(fz_context* ctx, pdf_document* pdf, int limit);

    // Makes these pages the engine's page map: page look-ups by index and
    // the page numbers of objects answer from it. False when the engine
    // holds a map already or the map cannot be allocated. A document whose
    // map was installed must have it removed before it is dropped.
    static bool install(fz_context* ctx, pdf_document* pdf, const std::vector<int>& pages);
    static void remove(fz_context* ctx, pdf_document* pdf);
};

} // namespace QeraPdf
