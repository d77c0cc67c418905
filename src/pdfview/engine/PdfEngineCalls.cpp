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
