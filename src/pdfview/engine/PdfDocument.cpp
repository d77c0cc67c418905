/*
 * Opens a PDF from a caller's stream through MuPDF and answers questions about it: page count and
 * sizes, permission bits, outline and features the view cannot show. Loading measures the stream,
 * creates the engine context, opens the document, unlocks it if needed, then reads the page list
 * and installs it as the engine's page map. That order matters, since each step uses what the one
 * before left in the shared PdfDocumentState. The later queries read this state, going from the
 * page list or the catalogue through guarded look-ups that turn engine errors into null.
 */
#include "pdfview/engine/PdfDocument.h"

#include "pdfview/engine/PdfDocumentState.h"
#include "pdfview/engine/PdfPageTree.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cstring>
#include <set>

namespace QeraPdf {

namespace {

// Outline entries nest at most this deep; deeper ones are left out.
const int MAX_OUTLINE_DEPTH = 64;

// Memory exhaustion is kept apart from other failures because load() reports it as PDF_ERR_UNKNOWN
// rather than blaming the file.
enum OpenStage { OPEN_OK, OPEN_NO_MEMORY, OPEN_FAILED };

// Opens the document over the stream; on failure copies the engine's
// message into `message`.
OpenStage openDocument(fz_context* ctx, fz_stream* stm, fz_document** doc, char* message, size_t size)
{
    // An engine error arrives by longjmp, so a local changed inside the try needs fz_var to keep
    // its value in the catch.
    OpenStage stage = OPEN_OK;
    fz_var(stage);
    fz_try(ctx)
    {
        *doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
        // Counting pages reads the page tree: a damaged one fails here.
        fz_count_pages(ctx, *doc);
    }
    fz_always(ctx)
    {
        // Drops the caller's reference on both paths; an opened document holds its own. If only
        // the page count fails, *doc is already set and the state's destructor releases it.
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx)
    {
        fz_strlcpy(message, fz_caught_message(ctx), size);
        stage = fz_caught(ctx) == FZ_ERROR_MEMORY ? OPEN_NO_MEMORY : OPEN_FAILED;
    }
    return stage;
}

// Answers 0 for no password, positive when one is needed and -1 when the engine raises an error.
int needsPassword(fz_context* ctx, fz_document* doc)
{
    int r = 0;
    fz_var(r);
    fz_try(ctx) r = fz_needs_password(ctx, doc);
    fz_catch(ctx) r = -1;
    return r;
}

// An engine error counts as a refused password, so load() goes on to the prompt.
int authenticate(fz_context* ctx, fz_document* doc, const char* password)
{
    int r = 0;
    fz_var(r);
    fz_try(ctx) r = fz_authenticate_password(ctx, doc, password);
    fz_catch(ctx) r = 0;
    return r;
}

// Judges by the wording of the engine's message: "crypt" also matches inside words such as
// "encryption" and "decrypt".
bool mentionsEncryption(const char* message)
{
    return std::strstr(message, "crypt") != nullptr || std::strstr(message, "security handler") != nullptr;
}

// The number of pages the file claims (the root's /Count); 0 when it
// cannot be read.
int claimedPages(fz_context* ctx, fz_document* doc)
{
    int claimed = 0;
    fz_var(claimed);
    fz_try(ctx) claimed = fz_count_pages(ctx, doc);
    fz_catch(ctx) claimed = 0;
    return claimed;
}

} // namespace

// The document stays null until the last step. Each early return sets an error, and the engine
// handles made so far go with the last reference to the state.
PdfDocument::LoadResult PdfDocument::load(std::shared_ptr<std::istream> stream, const std::string& password,
                                          const PasswordPrompt& prompt)
{
    LoadResult result;
    if (!stream) {
        result.error = PDF_ERR_FILE;
        result.detail = "no stream";
        return result;
    }
    // The length in 64 bits: a 32-bit one would cut files beyond 4 GiB short.
    int64_t length = -1;
    try {
        // A fail bit left by earlier use would make the seek fail, so the flags are cleared first.
        stream->clear();
        stream->seekg(0, std::ios::end);
        const std::streamoff end = stream->tellg();
        stream->seekg(0, std::ios::beg);
        // Tests the stream after the seek back too, so one that cannot return to its start is
        // refused; an empty stream passes with length 0.
        if (*stream && end >= 0)
            length = static_cast<int64_t>(end);
    } catch (...) {
        // A stream set to throw on errors ends up here and is reported like one whose tellg()
        // answers -1.
        length = -1;
    }
    if (length < 0) {
        result.error = PDF_ERR_FILE;
        result.detail = "the stream cannot be measured";
        return result;
    }

    auto state = std::make_shared<PdfDocumentState>();
    state->ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!state->ctx) {
        result.error = PDF_ERR_UNKNOWN;
        result.detail = "out of memory";
        return result;
    }
    // Silences the engine, which would otherwise print its messages to stderr.
    fz_set_warning_callback(state->ctx, [](void*, const char*) {}, nullptr);
    fz_set_error_callback(state->ctx, [](void*, const char*) {}, nullptr);
    fz_register_document_handlers(state->ctx);

    auto* source = new PdfStreamSource;
    source->stream = stream;
    source->length = length;
    // Points into the state, which outlives the source: the state's destructor drops the document,
    // and with it the stream, before the flag goes away.
    source->readFailed = &state->readFailed;
    fz_stream* stm = pdfOpenSourceStream(state->ctx, source);
    if (!stm) {
        result.error = PDF_ERR_UNKNOWN;
        result.detail = "out of memory";
        return result;
    }
    char message[256] = "";
    const OpenStage stage = openDocument(state->ctx, stm, &state->doc, message, sizeof message);
    if (stage != OPEN_OK) {
        result.detail = message;
        // Checked first, because a failed read reaches the engine as an ordinary error and would
        // otherwise pass for a damaged file.
        if (state->readFailed)
            result.error = PDF_ERR_FILE;
        else if (stage == OPEN_NO_MEMORY)
            result.error = PDF_ERR_UNKNOWN;
        else if (mentionsEncryption(message))
            result.error = PDF_ERR_SECURITY;
        else
            result.error = PDF_ERR_FORMAT;
        return result;
    }
    // The same document under another type, with no reference of its own, so only doc is dropped.
    state->pdf = pdf_document_from_fz_document(state->ctx, state->doc);
    if (!state->pdf) {
        result.error = PDF_ERR_FORMAT;
        return result;
    }

    const int needs = needsPassword(state->ctx, state->doc);
    if (needs < 0) {
        result.error = state->readFailed ? PDF_ERR_FILE : PDF_ERR_FORMAT;
        return result;
    }
    if (needs) {
        std::string tried = password;
        bool opened = !tried.empty() && authenticate(state->ctx, state->doc, tried.c_str());
        // With "a" given and refused, the prompt receives "a"; if it enters "b" and that opens the
        // document, result.password becomes "b". An empty entry is tried like any other.
        while (!opened) {
            std::string entered;
            if (!prompt || !prompt(tried, entered)) {
                result.error = PDF_ERR_PASSWORD;
                return result;
            }
            tried = entered;
            opened = authenticate(state->ctx, state->doc, tried.c_str());
        }
        result.password = tried;
    }
    // The pages, read from the tree once. Never more than the root claims,
    // as the engine's page loads go no further; fewer when the tree holds
    // fewer, whatever its counts claim. A file whose repair left no page
    // (the first half of a document, its trailer and page tree lost) is no
    // document to show.
    state->pages = PdfPageTree::read(state->ctx, state->pdf, claimedPages(state->ctx, state->doc));
    if (state->pages.empty()) {
        result.error = state->readFailed ? PDF_ERR_FILE : PDF_ERR_FORMAT;
        result.detail = "the document has no readable page";
        return result;
    }
    state->pageMap = PdfPageTree::install(state->ctx, state->pdf, state->pages);
    if (!state->pageMap) {
        result.error = PDF_ERR_UNKNOWN;
        result.detail = "out of memory";
        return result;
    }
    // The constructor is private, so std::make_unique could not reach it.
    result.document.reset(new PdfDocument(state));
    return result;
}

PdfDocument::PdfDocument(std::shared_ptr<PdfDocumentState> state) : m_state(std::move(state)) {}

PdfDocument::~PdfDocument() = default;

// Counts the pages found in the tree: a root claiming 10 over a tree holding 7 gives 7.
int PdfDocument::pageCount() const
{
    return static_cast<int>(m_state->pages.size());
}

PdfSize PdfDocument::pageSize(int index) const
{
    PdfSize size{-1, -1};
    if (index < 0 || index >= pageCount())
        return size;
    fz_context* ctx = m_state->ctx;
    // The page object alone, without loading the page's content.
    pdf_obj* page = pdfLoadObject(ctx, m_state->pdf, m_state->pages[size_t(index)]);
    if (!page)
        return size;
    fz_rect r = fz_empty_rect;
    int ok = 0;
    fz_var(ok);
    fz_try(ctx)
    {
        fz_rect box = fz_empty_rect;
        fz_matrix ctm = fz_identity;
        pdf_page_obj_transform(ctx, page, &box, &ctm);
        // The transform carries the page's rotation: a 612 x 792 box with /Rotate 90 becomes 792 x
        // 612.
        r = fz_transform_rect(box, ctm);
        ok = 1;
    }
    // pdfLoadObject gave this function its own reference, which has to go on success and on error.
    fz_always(ctx) pdf_drop_obj(ctx, page);
    fz_catch(ctx) ok = 0;
    // An error or an empty box leaves the size at -1 x -1.
    if (ok && r.x1 > r.x0 && r.y1 > r.y0) {
        size.width = r.x1 - r.x0;
        size.height = r.y1 - r.y0;
    }
    return size;
}

uint32_t PdfDocument::permissions() const
{
    pdf_crypt* crypt = m_state->pdf->crypt;
    if (!crypt)
        return 0xFFFFFFFFu;
    // The engine answers a signed int; the cast keeps its bits, so -44 becomes 0xFFFFFFD4.
    return static_cast<uint32_t>(pdf_crypt_permissions(m_state->ctx, crypt));
}

namespace {

// One walker serves a whole outline, so the seen set spans all levels and catches an entry that
// points back at an ancestor as well as at a sibling.
struct OutlineWalker {
    fz_context* ctx;
    pdf_document* pdf;
    std::set<int> seen; // object numbers of the entries already read

    // /Dest wins over an action, and only a GoTo action is followed; anything else gives -1. A
    // missing action is harmless to strcmp because pdfName answers "" for it.
    int targetPage(pdf_obj* item)
    {
        pdf_obj* dest = pdfDictGet(ctx, item, "Dest");
        if (!dest) {
            pdf_obj* action = pdfDictGet(ctx, item, "A");
            if (std::strcmp(pdfName(ctx, pdfDictGet(ctx, action, "S")), "GoTo") == 0)
                dest = pdfDictGet(ctx, action, "D");
        }
        return dest ? pdfDestPage(ctx, pdf, dest, false) : -1;
    }

    void readChildren(pdf_obj* first, int depth, std::vector<PdfOutlineItem>& out)
    {
        // The top level is depth 0, so levels 0 to 64 are read.
        if (depth > MAX_OUTLINE_DEPTH)
            return;
        // Siblings are followed in a loop and only children recurse, so a long flat outline does
        // not deepen the stack. For A, B and back to A, the walk keeps A and B and stops.
        for (pdf_obj* item = first; item && pdf_is_dict(ctx, item); item = pdfDictGet(ctx, item, "Next")) {
            const int num = pdf_to_num(ctx, item);
            // Direct objects have number 0 and cannot form a cycle.
            if (num > 0 && !seen.insert(num).second)
                break;
            PdfOutlineItem entry;
            entry.title = pdfText(ctx, pdfDictGet(ctx, item, "Title"));
            entry.page = targetPage(item);
            // A negative or missing /Count leaves the entry closed.
            entry.open = pdf_to_int(ctx, pdfDictGet(ctx, item, "Count")) > 0;
            readChildren(pdfDictGet(ctx, item, "First"), depth + 1, entry.children);
            out.push_back(std::move(entry));
        }
    }
};

pdf_obj* catalogue(fz_context* ctx, pdf_document* pdf)
{
    return pdfDictGet(ctx, pdf_trailer(ctx, pdf), "Root");
}

} // namespace

std::vector<PdfOutlineItem> PdfDocument::outline() const
{
    std::vector<PdfOutlineItem> items;
    // Starts with an empty seen set, so repeated calls give the full outline again.
    OutlineWalker walker{m_state->ctx, m_state->pdf, {}};
    pdf_obj* outlines = pdfDictGet(m_state->ctx, catalogue(m_state->ctx, m_state->pdf), "Outlines");
    walker.readChildren(pdfDictGet(m_state->ctx, outlines, "First"), 0, items);
    return items;
}

std::vector<std::string> PdfDocument::unsupportedFeatures() const
{
    fz_context* ctx = m_state->ctx;
    std::vector<std::string> found;
    // Keeps first-found order without repeats: an embedded file and a FileAttachment annotation
    // together give one "Attachment".
    auto add = [&found](const char* name) {
        if (std::find(found.begin(), found.end(), name) == found.end())
            found.push_back(name);
    };
    pdf_obj* root = catalogue(ctx, m_state->pdf);
    if (pdfDictGet(ctx, pdfDictGet(ctx, root, "AcroForm"), "XFA"))
        add("XFA");
    if (pdfDictGet(ctx, root, "Collection"))
        add("Portfolios_Packages");
    if (pdfDictGet(ctx, pdfDictGet(ctx, root, "Names"), "EmbeddedFiles"))
        add("Attachment");
    pdf_obj* perms = pdfDictGet(ctx, root, "Perms");
    if (pdfDictGet(ctx, perms, "UR3") || pdfDictGet(ctx, perms, "UR"))
        add("Rights_Management");
    // Each page object once, however often the tree names it.
    std::set<int> read;
    for (const int number : m_state->pages) {
        if (!read.insert(number).second)
            continue;
        pdf_obj* page = pdfLoadObject(ctx, m_state->pdf, number);
        pdf_obj* annots = pdfDictGet(ctx, page, "Annots");
        // A page that cannot be loaded or has no /Annots gives length 0 and is passed over.
        const int n = pdfArrayLength(ctx, annots);
        for (int a = 0; a < n; ++a) {
            pdf_obj* annot = pdfArrayGet(ctx, annots, a);
            const std::string subtype = pdfName(ctx, pdfDictGet(ctx, annot, "Subtype"));
            if (subtype == "3D")
                add("3D");
            else if (subtype == "Movie")
                add("Movie");
            else if (subtype == "Sound")
                add("Sound");
            else if (subtype == "Screen" || subtype == "RichMedia")
                add("Screen");
            else if (subtype == "FileAttachment")
                add("Attachment");
            else if (subtype == "Widget" && std::strcmp(pdfName(ctx, pdfDictGet(ctx, annot, "FT")), "Sig") == 0)
                add("Digital_Signature");
        }
        // Comes after the loop because annots and its entries are borrowed from the page object.
        pdf_drop_obj(ctx, page);
    }
    return found;
}

} // namespace QeraPdf
