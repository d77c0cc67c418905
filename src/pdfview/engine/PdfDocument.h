// An open PDF document read from a seekable std::istream, over the engine.
// Pages, text pages and their links come from here; every call converts
// the engine's errors into PdfError codes and never lets them escape.
// Not thread-safe: one document and everything taken from it is used on
// one thread at a time.
#pragma once

#include "pdfview/engine/PdfScriptHost.h"
#include "pdfview/engine/PdfTypes.h"

#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace QeraPdf {

struct PdfDocumentState;
class PdfPage;

class PdfDocument {
public:
    // Asked when the password just tried (empty at first when none was
    // given) does not open the document. Fills `entered` and answers true
    // to try again, or answers false to give up; it is asked as often as
    // it answers true.
    using PasswordPrompt = std::function<bool(const std::string& tried, std::string& entered)>;

    struct LoadResult {
        std::unique_ptr<PdfDocument> document; // null when the load failed
        int error = PDF_ERR_SUCCESS;           // a PdfError when it failed
        std::string password;                  // the password that opened it (empty when none was needed)
        std::string detail;                    // the engine's own message of a failure, for the log
    };

    // Loads the document from the whole stream, which must be seekable;
    // its length is measured in 64 bits (files beyond 4 GiB load whole).
    // The document reads from the stream while it lives and keeps it.
    // password: tried first when not empty. A null stream, one that cannot
    // be measured or whose reads fail gives PDF_ERR_FILE; bytes that are not
    // a PDF document PDF_ERR_FORMAT; a wrong password with no prompt or a
    // cancelled prompt PDF_ERR_PASSWORD; an unsupported encryption
    // PDF_ERR_SECURITY.
    static LoadResult load(std::shared_ptr<std::istream> stream, const std::string& password = std::string(),
                           const PasswordPrompt& prompt = PasswordPrompt());

    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int pageCount() const;
    // Size of a page in points as shown (rotation applied); -1 x -1 for an
    // index outside the document or a page that cannot be read.
    PdfSize pageSize(int index) const;
    // Opens a page; null with *error = PDF_ERR_PAGE for an index outside
    // the document or a page whose object is damaged.
    std::unique_ptr<PdfPage> loadPage(int index, int* error = nullptr) const;

    // The /P permission bits as an unsigned 32-bit value; every bit set
    // (0xFFFFFFFF) for a document without encryption.
    uint32_t permissions() const;
    bool canPrint() const { return (permissions() & PDF_PERMISSION_PRINT) != 0; }

    // The outline (bookmarks): each entry once, even when the document's
    // entries point back at their ancestors or at each other.
    std::vector<PdfOutlineItem> outline() const;

    // The names of features the document uses that the view does not
    // support ("XFA", "3D", "Movie", "Sound", "Screen", "Attachment",
    // "Portfolios_Packages", "Digital_Signature", ...), read from the
    // catalogue and the pages' annotation types; each name once, in the
    // order found.
    std::vector<std::string> unsupportedFeatures() const;

    // Writes the document with the changes made to its form fields (a full
    // rewrite); false when the engine cannot write it.
    bool save(std::ostream& out) const;

    // Document JavaScript (PdfScripts.cpp). Turns the document's scripts
    // on, binds app.openDoc and this.pageNum to the host and runs the
    // document-level scripts; from then on field scripts (keystroke,
    // validate, calculate, format) run when fields change. False when the
    // engine cannot run scripts; the document then shows without them.
    bool startScripts(PdfScriptHost* host);
    bool scriptsStarted() const;
    // The host that receives the scripts' calls; null drops them.
    void setScriptHost(PdfScriptHost* host);
    // True while one of the document's scripts runs (its host calls come
    // from inside).
    bool scriptRunning() const;
    // The document's open action, when it is a JavaScript action.
    void runOpenAction();
    // The document's will-close action.
    void runWillCloseAction();

private:
    explicit PdfDocument(std::shared_ptr<PdfDocumentState> state);
    std::shared_ptr<PdfDocumentState> m_state;
};

// A page of an open document; keeps the document's engine state alive.
class PdfTextPage;

class PdfPage {
public:
    enum RenderUsage {
        USAGE_VIEW,  // optional content as it is shown on screen
        USAGE_PRINT, // optional content as it is printed
    };
    enum RenderFlags {
        RENDER_ANNOTATIONS = 1, // the page's annotations (not the form widgets)
        RENDER_FORMS = 2,       // the form widgets' appearances
    };

    ~PdfPage();
    PdfPage(const PdfPage&) = delete;
    PdfPage& operator=(const PdfPage&) = delete;

    int index() const { return m_index; }
    PdfSize size() const;

    // Renders the whole page into a bitmap of width x height pixels (the
    // page is stretched to it: keep the aspect ratio by the size you ask
    // for). An empty bitmap when the size is not positive, too large or
    // the page's content cannot be drawn at all.
    PdfBitmap render(int width, int height, RenderUsage usage = USAGE_VIEW,
                     int flags = RENDER_ANNOTATIONS | RENDER_FORMS) const;
    // Renders as render() does into the caller's pixels: width x height
    // RGB pixels, rows of `stride` bytes (at least 3 x width), filled white
    // first. The view renders into the bitmaps it shows and reuses them,
    // so that no render allocates (and faults in) fresh pixels. False,
    // with the pixels left as they were, for a size render() refuses;
    // false after the white fill when the content cannot be drawn.
    bool renderInto(uint8_t* pixels, int stride, int width, int height, RenderUsage usage = USAGE_VIEW,
                    int flags = RENDER_ANNOTATIONS | RENDER_FORMS) const;
    // Whether render() and renderInto() take a bitmap of that size: both
    // sides positive and not too many pixels. Check before allocating.
    static bool isRenderableSize(int width, int height);

    // The page's text with each character's quad; null when it cannot be read.
    std::unique_ptr<PdfTextPage> textPage() const;

    // The link annotations of the page with their actions, in /Annots order.
    std::vector<PdfLink> links() const;

    // The form widgets of the page in the engine's order; an index into
    // this list names a widget below.
    std::vector<PdfWidget> widgets() const;
    // The widget under a point of the page, -1 when none.
    int widgetAt(PdfPoint point) const;
    // Sets a text field's value and redraws its appearance; false for a
    // widget that is no text field or a value the field refuses.
    bool setWidgetText(int index, const std::string& text);
    // Ticks or clears a check box or radio button; false for other widgets.
    bool toggleWidget(int index);
    // Sets a text field's value without its scripts, as shown while it is
    // being typed into; false for a widget that is no text field.
    bool setWidgetTextUncommitted(int index, const std::string& text);
    // A click on the widget: its mouse-down and mouse-up actions (a push
    // button's action among them).
    void pressWidget(int index);
    // The widget's focus and blur actions.
    void focusWidget(int index);
    void blurWidget(int index);
    // The page's open or close action.
    void runPageAction(bool open);
    // Brings the appearances of the page's annotations up to date with
    // their fields' values (after a change, a calculation, a script);
    // answers the rectangles of those whose appearance changed.
    std::vector<PdfRect> updateAppearances();

private:
    void noteChangedAppearances();
    friend class PdfDocument;
    friend class PdfFormSession;
    struct Handle;
    PdfPage(std::shared_ptr<PdfDocumentState> state, Handle* handle, int index);
    std::shared_ptr<PdfDocumentState> m_state;
    Handle* m_handle;
    int m_index;
};

// The characters of a page in reading order, one entry per character.
// Between lines and blocks a line break ('\n') is inserted with the quad of
// the last character before it, so that a search never matches across a
// line as if the lines were one word.
class PdfTextPage {
public:
    struct Char {
        char32_t code = 0;
        PdfQuad quad;
    };

    explicit PdfTextPage(std::vector<Char> chars) : m_chars(std::move(chars)) {}

    int charCount() const { return static_cast<int>(m_chars.size()); }
    const Char& charAt(int index) const { return m_chars.at(static_cast<size_t>(index)); }
    std::u32string text() const;
    // One rectangle per run of characters on one line within [start, start + count).
    std::vector<PdfRect> rangeRects(int start, int count) const;

private:
    std::vector<Char> m_chars;
};

} // namespace QeraPdf
