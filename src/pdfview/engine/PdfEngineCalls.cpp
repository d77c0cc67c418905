// Guarded engine calls: each catches the engine's error in its own frame,
// so that no longjmp passes over a C++ frame.
#include "pdfview/engine/PdfDocumentState.h"
#include "pdfview/engine/PdfPageTree.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstdio>
#include <cstring>
#include <new>

namespace QeraPdf {

namespace {

// Reads the block at pos into the source's buffer; never throws.
size_t readBlock(PdfStreamSource& s, int64_t pos, bool& failed) noexcept
{
    failed = false;
    if (pos < 0 || pos >= s.length)
        return 0;
    int64_t want = s.length - pos;
    if (want > static_cast<int64_t>(sizeof s.buffer))
        want = static_cast<int64_t>(sizeof s.buffer);
    try {
        std::istream& in = *s.stream;
        in.clear();
        in.seekg(static_cast<std::streamoff>(pos), std::ios::beg);
        if (!in) {
            failed = true;
            return 0;
        }
        in.read(reinterpret_cast<char*>(s.buffer), static_cast<std::streamsize>(want));
        const std::streamsize got = in.gcount();
        if (got != want || in.bad()) {
            failed = true;
            return got > 0 ? static_cast<size_t>(got) : 0;
        }
        return static_cast<size_t>(got);
    } catch (...) {
        failed = true;
        return 0;
    }
}

int nextSourceBlock(fz_context* ctx, fz_stream* stm, size_t)
{
    PdfStreamSource* s = static_cast<PdfStreamSource*>(stm->state);
    bool failed = false;
    const size_t n = readBlock(*s, stm->pos, failed);
    if (failed) {
        *s->readFailed = true;
        fz_throw(ctx, FZ_ERROR_GENERIC, "read error in the document stream at %lld", static_cast<long long>(stm->pos));
    }
    stm->rp = s->buffer;
    stm->wp = s->buffer + n;
    stm->pos += static_cast<int64_t>(n);
    if (n == 0)
        return EOF;
    return *stm->rp++;
}

void seekSource(fz_context* ctx, fz_stream* stm, int64_t offset, int whence)
{
    PdfStreamSource* s = static_cast<PdfStreamSource*>(stm->state);
    int64_t target = offset;
    if (whence == SEEK_END)
        target = s->length + offset;
    else if (whence == SEEK_CUR)
        target = stm->pos - (stm->wp - stm->rp) + offset;
    if (target < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "seek before the start of the document stream");
    if (target > s->length)
        target = s->length;
    stm->pos = target;
    stm->rp = s->buffer;
    stm->wp = s->buffer;
}

void dropSource(fz_context*, void* state)
{
    delete static_cast<PdfStreamSource*>(state);
}

} // namespace

fz_stream* pdfOpenSourceStream(fz_context* ctx, PdfStreamSource* source)
{
    fz_stream* stm = nullptr;
    fz_var(stm);
    fz_try(ctx)
    {
        // On failure the engine drops the state itself.
        stm = fz_new_stream(ctx, source, nextSourceBlock, dropSource);
        stm->seek = seekSource;
    }
    fz_catch(ctx)
    {
        stm = nullptr;
    }
    return stm;
}

pdf_obj* pdfDictGet(fz_context* ctx, pdf_obj* dict, const char* key)
{
    pdf_obj* r = nullptr;
    fz_var(r);
    fz_try(ctx) r = pdf_dict_gets(ctx, dict, key);
    fz_catch(ctx) r = nullptr;
    return r;
}

pdf_obj* pdfArrayGet(fz_context* ctx, pdf_obj* array, int index)
{
    pdf_obj* r = nullptr;
    fz_var(r);
    fz_try(ctx) r = pdf_array_get(ctx, array, index);
    fz_catch(ctx) r = nullptr;
    return r;
}

pdf_obj* pdfLoadObject(fz_context* ctx, pdf_document* pdf, int number)
{
    pdf_obj* r = nullptr;
    fz_var(r);
    fz_try(ctx) r = pdf_load_object(ctx, pdf, number);
    fz_catch(ctx) r = nullptr;
    return r;
}

int pdfArrayLength(fz_context* ctx, pdf_obj* array)
{
    int r = 0;
    fz_var(r);
    fz_try(ctx) r = pdf_is_array(ctx, array) ? pdf_array_len(ctx, array) : 0;
    fz_catch(ctx) r = 0;
    return r;
}

const char* pdfText(fz_context* ctx, pdf_obj* obj)
{
    const char* r = "";
    fz_var(r);
    fz_try(ctx)
    {
        if (pdf_is_string(ctx, obj))
            r = pdf_to_text_string(ctx, obj);
        else if (pdf_is_name(ctx, obj))
            r = pdf_to_name(ctx, obj);
    }
    fz_catch(ctx) r = "";
    return r ? r : "";
}

const char* pdfName(fz_context* ctx, pdf_obj* obj)
{
    const char* r = "";
    fz_var(r);
    fz_try(ctx) r = pdf_is_name(ctx, obj) ? pdf_to_name(ctx, obj) : "";
    fz_catch(ctx) r = "";
    return r ? r : "";
}

int pdfPageNumberOf(fz_context* ctx, pdf_document* pdf, pdf_obj* pageObj)
{
    int r = -1;
    fz_var(r);
    fz_try(ctx) r = pdf_is_dict(ctx, pageObj) ? pdf_lookup_page_number(ctx, pdf, pageObj) : -1;
    fz_catch(ctx) r = -1;
    return r;
}

pdf_obj* pdfLookupDest(fz_context* ctx, pdf_document* pdf, pdf_obj* name)
{
    pdf_obj* r = nullptr;
    fz_var(r);
    fz_try(ctx) r = pdf_lookup_dest(ctx, pdf, name);
    fz_catch(ctx) r = nullptr;
    return r;
}

int pdfDestPage(fz_context* ctx, pdf_document* pdf, pdf_obj* dest, bool remote)
{
    // A named destination resolves to an array or to a dictionary with /D;
    // two steps at most, so that names naming names end.
    for (int step = 0; step < 3 && dest; ++step) {
        if (pdf_is_array(ctx, dest)) {
            pdf_obj* target = pdfArrayGet(ctx, dest, 0);
            if (pdf_is_int(ctx, target)) // remote destinations number their page
                return pdf_to_int(ctx, target);
            return remote ? -1 : pdfPageNumberOf(ctx, pdf, target);
        }
        if (pdf_is_dict(ctx, dest)) {
            dest = pdfDictGet(ctx, dest, "D");
            continue;
        }
        if (remote || !(pdf_is_name(ctx, dest) || pdf_is_string(ctx, dest)))
            return -1;
        dest = pdfLookupDest(ctx, pdf, dest);
    }
    return -1;
}

namespace {

thread_local PdfPageLoadWatch* t_pageLoadWatch = nullptr;

} // namespace

void pdfWatchPageLoad(PdfPageLoadWatch* watch)
{
    t_pageLoadWatch = watch;
}

PdfDocumentState::~PdfDocumentState()
{
    if (ctx) {
        if (pageMap)
            PdfPageTree::remove(ctx, pdf);
        fz_drop_document(ctx, doc);
        fz_drop_context(ctx);
    }
}

} // namespace QeraPdf

// The engine's page look-up by index, which every program on this bridge
// links in its place (--wrap, CMakeLists.txt). With a page map installed
// (PdfPageTree), MuPDF 1.21 answers it by loading the object, a reference
// of the caller's own, while every caller (a page's load, a link's or an
// outline entry's destination given as a page number) takes the answer as
// borrowed: each look-up left a reference behind and the page's dictionary
// outlived its document. The look-up's answer is given back here as
// borrowed: the document's tables hold it (the cross reference, or the
// orphans a repair leaves), as they hold what the tree's walk answers.
//
// The page load's own look-up (pdf-page.c) is a call inside the engine's
// object that defines the look-up, which lld routes through here and GNU
// ld does not; loadMappedPage gives that one back itself, so it is left
// alone here: the load's first look-up, of its own page, whose count was
// still the one the load began with (a link's look-up of the same page
// comes after the page holds the dictionary too).
extern "C" pdf_obj* __real_pdf_lookup_page_obj(fz_context* ctx, pdf_document* doc, int needle);

extern "C" pdf_obj* __wrap_pdf_lookup_page_obj(fz_context* ctx, pdf_document* doc, int needle)
{
    const bool mapped = doc && doc->fwd_page_map;
    pdf_obj* obj = __real_pdf_lookup_page_obj(ctx, doc, needle);
#if FZ_VERSION_MAJOR == 1 && FZ_VERSION_MINOR == 21
    if (!mapped || !obj)
        return obj;
    QeraPdf::PdfPageLoadWatch* watch = QeraPdf::t_pageLoadWatch;
    if (watch && watch->lookups++ == 0 && obj == watch->dict && pdf_obj_refs(ctx, obj) == watch->refsBefore + 1)
        return obj;
    // Only when the tables hold it too: a count of one would be the answer's
    // alone, kept rather than freed under the caller.
    if (pdf_obj_refs(ctx, obj) > 1)
        pdf_drop_obj(ctx, obj);
#else
    (void)mapped;
#endif
    return obj;
}
