/*
 * Opens pages and answers what can be read from them: size, bitmaps, text and links. loadPage()
 * wraps an engine page in a PdfPage, which owns it and shares the document state whose context its
 * calls use. Small helpers run engine calls inside fz_try and turn errors into null, false or an
 * empty rectangle. Text is copied into a PdfTextPage, which then works without the engine page.
 */
#include "pdfview/engine/PdfDocument.h"

#include "pdfview/engine/PdfDocumentState.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstring>
#include <limits>

namespace QeraPdf {

namespace {

// Bitmaps larger than this many pixels are refused rather than allocated.
const int64_t MAX_BITMAP_PIXELS = int64_t(1) << 28;

fz_page* loadEnginePage(fz_context* ctx, fz_document* doc, int index)
{
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) page = fz_load_page(ctx, doc, index);
    fz_catch(ctx) page = nullptr;
    return page;
}

// Loads a page through the document's page map (PdfPageTree). The engine's
// look-up by index answers from the map with a reference of its own to the
// page's dictionary (it loads the object), which its page load then treats
// as borrowed: every page load that looks the page up, whether it succeeds
// or fails on the page's annotations, leaves one reference too many, and
// the dictionary outlives the document. The dictionary's count, taken
// before and after, shows whether the look-up ran (a page already open is
// not looked up again); that one reference is then given back. Checked
// against MuPDF 1.21's page load; with another version nothing is given
// back. The load's other look-ups (its links' destinations given as page
// numbers) give theirs back in the look-up's wrapper (PdfEngineCalls.cpp),
// which the watch tells which look-up is the load's own.
fz_page* loadMappedPage(fz_context* ctx, pdf_document* pdf, fz_document* doc, int index, int number)
{
    // Held across the load: a repair of the file while the page loads
    // drops the objects only the engine's tables hold.
    pdf_obj* dict = pdfLoadObject(ctx, pdf, number);
    // This count includes the reference just taken, so only references added by the load can raise
    // it.
    const int before = dict ? pdf_obj_refs(ctx, dict) : 0;
    PdfPageLoadWatch watch;
    watch.dict = dict;
    watch.refsBefore = before;
    pdfWatchPageLoad(&watch);
    fz_page* page = loadEnginePage(ctx, doc, index);
    // The watch is a local of this function, so the pointer to it must be cleared before
    // returning. loadEnginePage catches engine errors, so this line is reached after a failed load
    // too.
    pdfWatchPageLoad(nullptr);
#if FZ_VERSION_MAJOR == 1 && FZ_VERSION_MINOR == 21
    // A freshly loaded page has one reference. One that was open already comes back with at least
    // two, and nothing is given back for it.
    const bool lookedUp = !page || page->refs == 1;
    if (dict && lookedUp && pdf_obj_refs(ctx, dict) > before)
        pdf_drop_obj(ctx, dict);
#endif
    pdf_drop_obj(ctx, dict);
    return page;
}

fz_rect pageBounds(fz_context* ctx, fz_page* page)
{
    fz_rect r = fz_empty_rect;
    fz_try(ctx) r = fz_bound_page(ctx, page);
    fz_catch(ctx) r = fz_empty_rect;
    return r;
}

// Draws the page into out (width x height RGB, rows of stride bytes),
// which is white already; answers whether anything could be drawn.
bool drawPage(fz_context* ctx, fz_page* page, int width, int height, int stride, const char* usage, int flags,
              uint8_t* out)
{
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    bool ok = true;
    fz_var(pix);
    fz_var(dev);
    fz_var(ok);
    fz_try(ctx)
    {
        pdf_page* pp = pdf_page_from_fz_page(ctx, page);
        const fz_rect bounds = fz_bound_page(ctx, page);
        // Each axis has its own scale, so a size of other proportions stretches the page: 612 x
        // 792 into 1224 x 792 gives sx 2 and sy 1. The bounds must not be empty, which renderInto
        // checks before the call.
        const float sx = width / (bounds.x1 - bounds.x0);
        const float sy = height / (bounds.y1 - bounds.y0);
        // The offset is removed before scaling. With x0 = 10 and sx = 2, x = 110 lands on 200; the
        // other order would give 210.
        const fz_matrix ctm = fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_scale(sx, sy));
        // The pixmap's samples are out itself.
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), width, height, nullptr, 0, stride, out);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        if (pp) {
            // Contents, annotations and widgets are drawn in this order, so form fields lie on
            // top. usage selects the optional content meant for viewing or printing.
            pdf_run_page_contents_with_usage(ctx, pp, dev, ctm, usage, nullptr);
            if (flags & PdfPage::RENDER_ANNOTATIONS)
                pdf_run_page_annots_with_usage(ctx, pp, dev, ctm, usage, nullptr);
            if (flags & PdfPage::RENDER_FORMS)
                pdf_run_page_widgets_with_usage(ctx, pp, dev, ctm, usage, nullptr);
        } else {
            // Pages of other formats have no such layers, so usage and flags have no effect on
            // them.
            fz_run_page(ctx, page, dev, ctm, nullptr);
        }
        // The device must be closed to complete its drawing; dropping it alone doesn't do that.
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    // Drawing goes straight into out, so after an error it may already hold part of the page.
    fz_catch(ctx) ok = false;
    return ok;
}

fz_stext_page* readText(fz_context* ctx, fz_page* page)
{
    fz_stext_page* text = nullptr;
    fz_var(text);
    fz_try(ctx) text = fz_new_stext_page_from_page(ctx, page, nullptr);
    fz_catch(ctx) text = nullptr;
    return text;
}

PdfPoint toPoint(fz_point p)
{
    return PdfPoint{p.x, p.y};
}

// Reads a link's target. A Dest entry wins over an A action, and a kind that matches no branch
// leaves the action at its defaults.
PdfAction readAction(fz_context* ctx, pdf_document* pdf, pdf_obj* annot)
{
    PdfAction action;
    pdf_obj* dest = pdfDictGet(ctx, annot, "Dest");
    if (dest) {
        action.type = PdfAction::ACTION_GOTO;
        action.page = pdfDestPage(ctx, pdf, dest, false);
        return action;
    }
    pdf_obj* a = pdfDictGet(ctx, annot, "A");
    const std::string kind = pdfName(ctx, pdfDictGet(ctx, a, "S"));
    // A file is given either as a plain string or as a dictionary. In a dictionary the Unicode
    // name UF is preferred, and F is read only when UF is absent.
    auto fileOf = [&](pdf_obj* spec) -> std::string {
        if (pdf_is_dict(ctx, spec)) {
            pdf_obj* name = pdfDictGet(ctx, spec, "UF");
            if (!name)
                name = pdfDictGet(ctx, spec, "F");
            return pdfText(ctx, name);
        }
        return pdfText(ctx, spec);
    };
    if (kind == "GoTo") {
        action.type = PdfAction::ACTION_GOTO;
        action.page = pdfDestPage(ctx, pdf, pdfDictGet(ctx, a, "D"), false);
    } else if (kind == "GoToR") {
        action.type = PdfAction::ACTION_REMOTE;
        action.file = fileOf(pdfDictGet(ctx, a, "F"));
        // This destination refers to pages of another file, the one case here that passes true.
        action.page = pdfDestPage(ctx, pdf, pdfDictGet(ctx, a, "D"), true);
    } else if (kind == "URI") {
        action.type = PdfAction::ACTION_URI;
        action.uri = pdfText(ctx, pdfDictGet(ctx, a, "URI"));
    } else if (kind == "Launch") {
        action.type = PdfAction::ACTION_LAUNCH;
        action.file = fileOf(pdfDictGet(ctx, a, "F"));
    } else if (kind == "Named") {
        action.type = PdfAction::ACTION_NAMED;
        action.name = pdfName(ctx, pdfDictGet(ctx, a, "N"));
    }
    return action;
}

// Fetches the matrix from the PDF's own coordinates, with y growing upwards, to those of the
// engine's page, with y growing downwards. The page box is not needed and is discarded.
bool pageTransform(fz_context* ctx, pdf_obj* pageObj, fz_matrix* ctm)
{
    bool ok = true;
    fz_var(ok);
    fz_try(ctx)
    {
        fz_rect box;
        pdf_page_obj_transform(ctx, pageObj, &box, ctm);
    }
    fz_catch(ctx) ok = false;
    return ok;
}

} // namespace

std::unique_ptr<PdfPage> PdfDocument::loadPage(int index, int* error) const
{
    // Set to failure first, so that the early returns below need not touch it; only a loaded page
    // changes it to success.
    if (error)
        *error = PDF_ERR_PAGE;
    // Page indexes start at 0. The check has to come before index is used on the state's list of
    // page object numbers.
    if (index < 0 || index >= pageCount())
        return nullptr;
    fz_page* page = loadMappedPage(m_state->ctx, m_state->pdf, m_state->doc, index, m_state->pages[size_t(index)]);
    if (!page)
        return nullptr;
    auto* handle = new PdfPage::Handle;
    handle->page = page;
    if (error)
        *error = PDF_ERR_SUCCESS;
    return std::unique_ptr<PdfPage>(new PdfPage(m_state, handle, index));
}

// Takes ownership of handle. The shared state keeps the engine context alive for as long as the
// page exists, even if the PdfDocument goes first.
PdfPage::PdfPage(std::shared_ptr<PdfDocumentState> state, Handle* handle, int index)
    : m_state(std::move(state)), m_handle(handle), m_index(index)
{
}

PdfPage::~PdfPage()
{
    // Runs before the members are destroyed, so m_state still holds the context this drop needs.
    fz_drop_page(m_state->ctx, m_handle->page);
    delete m_handle;
}

PdfSize PdfPage::size() const
{
    const fz_rect r = pageBounds(m_state->ctx, m_handle->page);
    return PdfSize{r.x1 - r.x0, r.y1 - r.y0};
}

bool PdfPage::isRenderableSize(int width, int height)
{
    // Multiplied in 64 bits because 65536 x 65536 doesn't fit an int. The limit itself is allowed:
    // 16384 x 16384 is exactly 2^28.
    return width > 0 && height > 0 && int64_t(width) * height <= MAX_BITMAP_PIXELS;
}

// Returns a default bitmap when the size is refused or drawing fails. The size check also keeps
// width * 3 within an int: a width of 2^28 gives 805306368.
PdfBitmap PdfPage::render(int width, int height, RenderUsage usage, int flags) const
{
    PdfBitmap bitmap;
    if (!isRenderableSize(width, height))
        return bitmap;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    if (!renderInto(pixels.data(), width * 3, width, height, usage, flags))
        return bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.stride = width * 3;
    bitmap.pixels = std::move(pixels);
    return bitmap;
}

bool PdfPage::renderInto(uint8_t* pixels, int stride, int width, int height, RenderUsage usage, int flags) const
{
    // Rows may be longer than the pixels need: a width of 101 takes 303 bytes, so a stride of 304
    // passes and 302 doesn't.
    if (!pixels || !isRenderableSize(width, height) || int64_t(stride) < int64_t(width) * 3)
        return false;
    const fz_rect bounds = pageBounds(m_state->ctx, m_handle->page);
    // An empty page would make drawPage divide by zero when it works out the scale.
    if (fz_is_empty_rect(bounds))
        return false;
    // The page paints only its own marks, so the white paper has to be there first. Padding at the
    // end of a row is left as it was.
    for (int y = 0; y < height; ++y)
        std::memset(pixels + size_t(y) * size_t(stride), 0xFF, size_t(width) * 3);
    return drawPage(m_state->ctx, m_handle->page, width, height, stride, usage == USAGE_PRINT ? "Print" : "View",
                    flags, pixels);
}

// Flattens the engine's blocks, lines and characters into one list. Lines "ab" and "c" become a,
// b, newline, c, newline, and the ranges given to rangeRects() count those newlines.
std::unique_ptr<PdfTextPage> PdfPage::textPage() const
{
    fz_context* ctx = m_state->ctx;
    fz_stext_page* text = readText(ctx, m_handle->page);
    if (!text)
        return nullptr;
    std::vector<PdfTextPage::Char> chars;
    try {
        for (fz_stext_block* block = text->first_block; block; block = block->next) {
            // The line list read below is only valid in a text block; other kinds use that union
            // differently.
            if (block->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
                for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                    PdfTextPage::Char c;
                    c.code = static_cast<char32_t>(ch->c);
                    c.quad = PdfQuad{toPoint(ch->quad.ul), toPoint(ch->quad.ur), toPoint(ch->quad.ll),
                                     toPoint(ch->quad.lr)};
                    chars.push_back(c);
                }
                // An empty line adds no second break. The break copies the last character's quad,
                // so it has a position on the page as well.
                if (!chars.empty() && chars.back().code != U'\n') {
                    PdfTextPage::Char lineBreak = chars.back();
                    lineBreak.code = U'\n';
                    chars.push_back(lineBreak);
                }
            }
        }
    } catch (...) {
        // The engine's text page isn't owned by a C++ object, so it must be dropped by hand before
        // the exception goes on.
        fz_drop_stext_page(ctx, text);
        throw;
    }
    fz_drop_stext_page(ctx, text);
    return std::unique_ptr<PdfTextPage>(new PdfTextPage(std::move(chars)));
}

// Reads link annotations from the page's dictionary, skipping those whose Rect doesn't have four
// entries. The list is empty if the page is no PDF page or its transform fails, as the rectangles
// could not be placed.
std::vector<PdfLink> PdfPage::links() const
{
    fz_context* ctx = m_state->ctx;
    std::vector<PdfLink> links;
    pdf_page* pp = pdf_page_from_fz_page(ctx, m_handle->page);
    if (!pp)
        return links;
    fz_matrix ctm = fz_identity;
    if (!pageTransform(ctx, pp->obj, &ctm))
        return links;
    pdf_obj* annots = pdfDictGet(ctx, pp->obj, "Annots");
    const int n = pdfArrayLength(ctx, annots);
    for (int i = 0; i < n; ++i) {
        pdf_obj* annot = pdfArrayGet(ctx, annots, i);
        if (std::strcmp(pdfName(ctx, pdfDictGet(ctx, annot, "Subtype")), "Link") != 0)
            continue;
        pdf_obj* rectObj = pdfDictGet(ctx, annot, "Rect");
        if (pdfArrayLength(ctx, rectObj) != 4)
            continue;
        fz_rect r = pdf_to_rect(ctx, rectObj);
        // On an unrotated page 792 high with its origin at 0, the Rect 72 700 172 720 becomes 72
        // 72 172 92, in line with the coordinates of the text and widgets.
        r = fz_transform_rect(r, ctm);
        PdfLink link;
        link.rect = PdfRect{r.x0, r.y0, r.x1, r.y1};
        link.action = readAction(ctx, m_state->pdf, annot);
        links.push_back(std::move(link));
    }
    return links;
}

std::u32string PdfTextPage::text() const
{
    std::u32string s;
    s.reserve(m_chars.size());
    for (const Char& c : m_chars)
        s.push_back(c.code);
    return s;
}

// Gives one rectangle per line of the range, as a newline closes the current one. In "ab\ncd",
// start 1 and count 3 cover b, the newline and c, which makes two rectangles. The range is cut to
// the text: start -2 with count 5 covers 0 to 2.
std::vector<PdfRect> PdfTextPage::rangeRects(int start, int count) const
{
    std::vector<PdfRect> rects;
    const int end = std::min(charCount(), start + count);
    bool open = false;
    for (int i = std::max(0, start); i < end; ++i) {
        const Char& c = m_chars[size_t(i)];
        if (c.code == U'\n') {
            open = false;
            continue;
        }
        const PdfRect b = c.quad.bounds();
        if (open) {
            PdfRect& r = rects.back();
            r.left = std::min(r.left, b.left);
            r.right = std::max(r.right, b.right);
            r.top = std::min(r.top, b.top);
            r.bottom = std::max(r.bottom, b.bottom);
        } else {
            rects.push_back(b);
            open = true;
        }
    }
    return rects;
}

} // namespace QeraPdf
