#include "pdfview/engine/PdfPageTree.h"

#include "pdfview/engine/PdfDocumentState.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

namespace QeraPdf {

namespace {

// The dictionary an object or reference leads to, with a reference of our
// own: loading one object may make the engine repair the file, which drops
// the objects only its tables held. Null when it is no dictionary.
pdf_obj* keptDict(fz_context* ctx, pdf_obj* obj)
{
    pdf_obj* r = nullptr;
    fz_var(r);
    fz_try(ctx)
    {
        pdf_obj* resolved = pdf_resolve_indirect_chain(ctx, obj);
        if (pdf_is_dict(ctx, resolved))
            r = pdf_keep_obj(ctx, resolved);
    }
    fz_catch(ctx) r = nullptr;
    return r;
}

struct Pending {
    pdf_obj* ref; // kept
    int depth;
};

int compareObjects(const void* a, const void* b)
{
    const int x = static_cast<const pdf_rev_page_map*>(a)->object;
    const int y = static_cast<const pdf_rev_page_map*>(b)->object;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Fills the engine's page map; on failure nothing is left allocated.
bool fillPageMap(fz_context* ctx, pdf_document* pdf, const int* pages, int count)
{
    int* forward = nullptr;
    pdf_rev_page_map* reverse = nullptr;
    fz_var(forward);
    fz_var(reverse);
    fz_try(ctx)
    {
        forward = fz_malloc_array(ctx, count, int);
        reverse = fz_malloc_array(ctx, count, pdf_rev_page_map);
    }
    fz_catch(ctx)
    {
        fz_free(ctx, forward);
        fz_free(ctx, reverse);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        forward[i] = pages[i];
        reverse[i].page = i;
        reverse[i].object = pages[i];
    }
    std::qsort(reverse, size_t(count), sizeof *reverse, compareObjects);
    pdf->fwd_page_map = forward;
    pdf->rev_page_map = reverse;
    pdf->map_page_count = count;
    // Held as if loaded once: the engine's own load and drop of the map
    // (the outline does both) nest inside and leave it in place.
    pdf->page_map_nesting = 1;
    return true;
}

} // namespace

std::vector<int> PdfPageTree::read(fz_context* ctx, pdf_document* pdf, int limit)
{
    std::vector<int> pages;
    if (limit <= 0)
        return pages;
    pdf_obj* root = pdf_keep_obj(ctx, pdfDictGet(ctx, pdfDictGet(ctx, pdf_trailer(ctx, pdf), "Root"), "Pages"));
    if (!root)
        return pages;
    std::set<int> expanded; // object numbers of the inner nodes whose kids were taken
    std::vector<Pending> pending{{root, 0}};
    int entries = 0;
    while (!pending.empty() && static_cast<int>(pages.size()) < limit) {
        const Pending p = pending.back();
        pending.pop_back();
        const int number = pdf_is_indirect(ctx, p.ref) ? pdf_to_num(ctx, p.ref) : 0;
        pdf_obj* node = keptDict(ctx, p.ref);
        pdf_drop_obj(ctx, p.ref);
        if (!node)
            continue;
        // A node is an inner one as the engine's look-up took it: the root
        // always; below it one typed /Pages, or an untyped one with kids
        // and no media box.
        pdf_obj* kids = pdfDictGet(ctx, node, "Kids");
        pdf_obj* type = pdfDictGet(ctx, node, "Type");
        const bool inner = p.depth == 0 || (type ? std::strcmp(pdfName(ctx, type), "Pages") == 0
                                                 : kids && !pdfDictGet(ctx, node, "MediaBox"));
        if (!inner) {
            // The map holds object numbers: a page written straight into
            // its parent's kids (which the format does not allow) has none.
            if (number > 0)
                pages.push_back(number);
        } else if ((number <= 0 || expanded.insert(number).second) && p.depth < MAX_DEPTH) {
            const int n = std::min(pdfArrayLength(ctx, kids), MAX_ENTRIES - entries);
            entries += n;
            for (int i = n - 1; i >= 0; --i) {
                pdf_obj* kid = pdfArrayGet(ctx, kids, i);
                if (kid)
                    pending.push_back(Pending{pdf_keep_obj(ctx, kid), p.depth + 1});
            }
        }
        pdf_drop_obj(ctx, node);
    }
    for (const Pending& p : pending)
        pdf_drop_obj(ctx, p.ref);
    return pages;
}

bool PdfPageTree::install(fz_context* ctx, pdf_document* pdf, const std::vector<int>& pages)
{
    if (pages.empty() || pdf->page_map_nesting != 0 || pdf->fwd_page_map || pdf->rev_page_map)
        return false;
    return fillPageMap(ctx, pdf, pages.data(), static_cast<int>(pages.size()));
}

void PdfPageTree::remove(fz_context* ctx, pdf_document* pdf)
{
    fz_free(ctx, pdf->fwd_page_map);
    fz_free(ctx, pdf->rev_page_map);
    pdf->fwd_page_map = nullptr;
    pdf->rev_page_map = nullptr;
    pdf->map_page_count = 0;
    pdf->page_map_nesting = 0;
}

} // namespace QeraPdf
