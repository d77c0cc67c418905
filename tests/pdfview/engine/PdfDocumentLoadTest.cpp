// Loading documents through the bridge: the error code of each failing
// stage, the password loop, permissions and streams beyond 4 GiB.
#include "pdfview/PdfFixtures.h"
#include "pdfview/engine/PdfDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <streambuf>

using namespace QeraPdf;
using namespace QeraTest;

namespace {

// The page is 612 by 792 points with a single line of text. The bytes come back in memory, so
// tests can hand them to the loader whole, cut reads short, or write them out for qpdf.
std::string onePage()
{
    PdfWriter w;
    const int root = addPages(w, {"0 0 612 792"}, {"BT /F1 24 Tf 72 700 Td (Hello) Tj ET"});
    return w.write(root);
}

// The string is copied into the stream and the stream is shared, so a temporary such as onePage()
// may be passed in.
std::shared_ptr<std::istream> bytes(const std::string& data)
{
    return std::make_shared<std::istringstream>(data);
}

// Serves a fixed text but fails every read past `goodBytes`.
class FailingBuf : public std::streambuf {
public:
    // goodBytes may exceed the length of the data; underflow() takes the smaller of the two.
    FailingBuf(std::string data, size_t goodBytes) : _data(std::move(data)), _good(goodBytes) {}

protected:
    // A seek to the end counts from the full length of the data, not from the good part, so the
    // loader sees a document of the right size whose later bytes cannot be read. Dropping the get
    // area forces the next read through underflow() at the new offset.
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override
    {
        const off_type base = dir == std::ios::beg ? 0 : dir == std::ios::end ? off_type(_data.size()) : _pos;
        _pos = base + off;
        setg(nullptr, nullptr, nullptr);
        return _pos;
    }
    pos_type seekpos(pos_type pos, std::ios::openmode mode) override { return seekoff(off_type(pos), std::ios::beg, mode); }
    int_type underflow() override
    {
        // With 600 bytes of data and 300 good ones, a read at 0 yields 300 bytes and the next
        // refill, at 300, ends here. A negative offset turns into a huge size_t and ends here too.
        if (size_t(_pos) >= _good || size_t(_pos) >= _data.size())
            return traits_type::eof();
        // At least 1 after the check above, so taking the address of the first character below is
        // valid.
        const size_t n = std::min(_good, _data.size()) - size_t(_pos);
        _window.assign(_data, size_t(_pos), n);
        setg(&_window[0], &_window[0], &_window[0] + n);
        _pos += off_type(n);
        // Converting through the traits keeps a byte of 0xFF apart from the end-of-file value.
        return traits_type::to_int_type(_window[0]);
    }

private:
    std::string _data, _window;
    size_t _good;
    // Where the next refill starts. After underflow() it stands just past the window, not at the
    // character being read.
    off_type _pos = 0;
};

struct FailingStream : std::istream {
    // The base class is constructed before buf exists, so it starts with a null buffer, which sets
    // badbit. Calling rdbuf() in the body attaches the finished buffer and clears that state;
    // without it every read would fail at once.
    FailingStream(std::string data, size_t good) : std::istream(nullptr), buf(std::move(data), good) { rdbuf(&buf); }
    FailingBuf buf;
};

// A stream of `gap` spaces between a document's header and its body: the
// header at 0, every object and the cross-reference table after the gap.
class GapBuf : public std::streambuf {
public:
    GapBuf(std::string head, unsigned long long gap, std::string tail)
        : _head(std::move(head)), _gap(gap), _tail(std::move(tail))
    {
    }
    // The gap is 64 bits wide, so the whole sum is computed in 64 bits even where size_t is
    // narrower.
    unsigned long long size() const { return _head.size() + _gap + _tail.size(); }

protected:
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override
    {
        const off_type base = dir == std::ios::beg ? 0 : dir == std::ios::end ? off_type(size()) : _pos;
        _pos = base + off;
        setg(nullptr, nullptr, nullptr);
        return _pos;
    }
    pos_type seekpos(pos_type pos, std::ios::openmode mode) override { return seekoff(off_type(pos), std::ios::beg, mode); }
    // Each refill stays within one of the three regions, so no window mixes header, spaces and
    // body. With a 9-byte header, a read at 0 gives those 9 bytes, a read at 9 gives spaces, and
    // one at 9 plus the gap gives the whole body. The gap comes in pieces of at most 65536 spaces,
    // so gigabytes of it never sit in memory.
    int_type underflow() override
    {
        const unsigned long long p = static_cast<unsigned long long>(_pos);
        if (p >= size())
            return traits_type::eof();
        const unsigned long long gapEnd = _head.size() + _gap;
        if (p < _head.size())
            _window = _head.substr(size_t(p));
        else if (p < gapEnd)
            _window.assign(size_t(std::min<unsigned long long>(gapEnd - p, 65536)), ' ');
        else
            _window = _tail.substr(size_t(p - gapEnd));
        setg(&_window[0], &_window[0], &_window[0] + _window.size());
        _pos += off_type(_window.size());
        return traits_type::to_int_type(_window[0]);
    }

private:
    std::string _head;
    unsigned long long _gap;
    std::string _tail;
    std::string _window;
    off_type _pos = 0;
};

struct GapStream : std::istream {
    // As in FailingStream, the buffer is a member built after the base, so it can only be attached
    // in the body.
    GapStream(std::string head, unsigned long long gap, std::string tail)
        : std::istream(nullptr), buf(std::move(head), gap, std::move(tail))
    {
        rdbuf(&buf);
    }
    GapBuf buf;
};

} // namespace

TEST(PdfDocumentLoad, ErrorMessagesNameEachCode)
{
    // Code 9 has no text of its own and shows the fallback that carries the number, while code 1
    // gives the same words without one. Success, 0, gives an empty message.
    const std::vector<std::pair<int, std::string>> table = {
        {1, "Unknown Error"},
        {2, "File not found or could not be opened."},
        {3, "File not in PDF format or corrupted."},
        {4, "Password required or incorrect password."},
        {5, "Unsupported security scheme."},
        {6, "Page not found or content error."},
        {9, "Unknown Error (9)"},
        {0, ""},
    };
    for (const auto& row : table)
        EXPECT_EQ(pdfErrorMessage(row.first), row.second) << row.first;
}

TEST(PdfDocumentLoad, EachFailingStageGivesItsCode)
{
    const std::string good = onePage();
    // An encryption dictionary of a handler nobody implements.
    PdfWriter enc;
    const int root = addPages(enc, {"0 0 200 200"}, {""});
    // The handler name and the version numbers are both unknown, so loading has to stop at the
    // security stage although the rest of the document is well formed.
    const int crypt = enc.add("<< /Filter /NoSuchHandler /V 9 /R 9 /P -4 >>");
    const std::string unknownCrypt =
        enc.write(root, "/Encrypt " + PdfWriter::ref(crypt) + " /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]");

    struct Case {
        const char* name;
        std::shared_ptr<std::istream> stream;
        int error;
    };
    // A missing stream is a file error but an empty one is a format error. The stream that fails
    // halfway holds a valid document, so its case checks that a read failure is reported as a file
    // error and not mistaken for a damaged PDF.
    const std::vector<Case> cases = {
        {"no stream", nullptr, PDF_ERR_FILE},
        {"empty", bytes(""), PDF_ERR_FORMAT},
        {"plain text named .pdf", bytes("This is a letter, not a document.\nRegards\n"), PDF_ERR_FORMAT},
        {"reads fail inside the body", std::make_shared<FailingStream>(good, good.size() / 2), PDF_ERR_FILE},
        {"unknown encryption", bytes(unknownCrypt), PDF_ERR_SECURITY},
    };
    for (const Case& c : cases) {
        const auto r = PdfDocument::load(c.stream);
        EXPECT_FALSE(r.document) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name << ": " << r.detail;
    }
    // The counterpart to the failing reads: the same bytes served in full must load, which pins
    // that failure on the stream.
    const auto ok = PdfDocument::load(bytes(good));
    ASSERT_TRUE(ok.document) << ok.detail;
    EXPECT_EQ(ok.error, PDF_ERR_SUCCESS);
    EXPECT_EQ(ok.document->pageCount(), 1);
    // Without encryption nothing is restricted, so every permission bit is set.
    EXPECT_EQ(ok.document->permissions(), 0xFFFFFFFFu);
}

TEST(PdfDocumentLoad, PasswordLoopTriesUntilRightOrCancelled)
{
    TempDir dir;
    writeFile(dir.file("plain.pdf"), onePage());
    // User password "user", owner "owner", printing refused.
    peer("qpdf --encrypt user owner 256 --print=none -- " + shellQuote(dir.file("plain.pdf")) + " " +
         shellQuote(dir.file("locked.pdf")));
    // Makes sure qpdf really wrote the restriction and that the user password opens the file;
    // otherwise the canPrint() check below would say nothing about the bridge.
    ASSERT_NE(peer("qpdf --show-encryption --password=user " + shellQuote(dir.file("locked.pdf"))).find("print low resolution: not allowed"),
              std::string::npos);
    const std::string locked = readFile(dir.file("locked.pdf"));

    // Wrong, then right: the prompt sees each password that failed.
    std::vector<std::string> shown;
    std::vector<std::string> answers = {"guess", "user"};
    // The first call is told "first" and answers "guess", the second is told "guess" and answers
    // "user". A third call would find three entries in shown against two answers and cancel, so a
    // loop that rejects the right password still ends.
    auto prompt = [&](const std::string& tried, std::string& entered) {
        shown.push_back(tried);
        // The push comes first, so the size is the number of this call and size minus 1 is the
        // index of its answer.
        if (shown.size() > answers.size())
            return false;
        entered = answers[shown.size() - 1];
        return true;
    };
    // The password passed in is tried before the prompt is asked, which is why it is the first one
    // the prompt sees as failed.
    auto r = PdfDocument::load(bytes(locked), "first", prompt);
    ASSERT_TRUE(r.document) << r.detail;
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "guess"}));
    // The result carries the password that opened the document, not the one the caller passed.
    EXPECT_EQ(r.password, "user");
    EXPECT_FALSE(r.document->canPrint());
    EXPECT_EQ(r.document->permissions() & PDF_PERMISSION_PRINT_HIGH_QUALITY, 0u);

    // The owner password opens it too, without asking.
    shown.clear();
    r = PdfDocument::load(bytes(locked), "owner", prompt);
    ASSERT_TRUE(r.document);
    EXPECT_TRUE(shown.empty());

    // No password and no prompt, or a cancelled prompt: code 4.
    r = PdfDocument::load(bytes(locked));
    EXPECT_EQ(r.error, PDF_ERR_PASSWORD);
    shown.clear();
    // The prompt holds answers by reference, so with the list empty it cancels on its first call.
    answers.clear();
    r = PdfDocument::load(bytes(locked), "", prompt);
    EXPECT_FALSE(r.document);
    EXPECT_EQ(r.error, PDF_ERR_PASSWORD);
    // The empty password counts as an attempt: it is tried, fails, and is shown to the prompt
    // once.
    EXPECT_EQ(shown, (std::vector<std::string>{""}));
}

TEST(PdfDocumentLoad, PermissionsFollowTheDocumentsP)
{
    TempDir dir;
    writeFile(dir.file("plain.pdf"), onePage());
    struct Case {
        const char* args;
        bool print;
        bool highQuality;
    };
    // Low-resolution printing is the case that tells the two permissions apart: canPrint() holds
    // while the high-quality bit is clear.
    const std::vector<Case> cases = {
        {"--print=full", true, true},
        {"--print=low", true, false},
        {"--print=none", false, false},
    };
    for (const Case& c : cases) {
        // The user password is empty, so the file loads without one and with the user's rights;
        // the owner password is set but never given to the loader.
        peer(std::string("qpdf --encrypt '' owner 256 ") + c.args + " -- " + shellQuote(dir.file("plain.pdf")) + " " +
             shellQuote(dir.file("out.pdf")));
        const auto r = PdfDocument::load(bytes(readFile(dir.file("out.pdf"))));
        ASSERT_TRUE(r.document) << c.args << ": " << r.detail;
        EXPECT_EQ(r.document->canPrint(), c.print) << c.args;
        EXPECT_EQ((r.document->permissions() & PDF_PERMISSION_PRINT_HIGH_QUALITY) != 0, c.highQuality) << c.args;
    }
}

TEST(PdfDocumentLoad, StreamBeyondFourGiBLoadsWhole)
{
    // Every object lies beyond 4 GiB: a length kept in 32 bits would cut
    // the stream before the cross-reference table.
    const unsigned long long gap = (1ull << 32) + 4096;
    const std::string head = "%PDF-1.7\n";
    PdfWriter w;
    const int root = addPages(w, {"0 0 300 400", "0 0 500 200"}, {"", ""});
    std::string tail;
    std::vector<size_t> offsets;
    // Objects are written by hand so that their offsets are known. They are recorded relative to
    // the start of the tail, and entry i is object i + 1, as PDF object numbers start at 1.
    for (size_t i = 0; i < w.objects().size(); ++i) {
        offsets.push_back(tail.size());
        tail += std::to_string(i + 1) + " 0 obj\n" + w.objects()[i] + "\nendobj\n";
    }
    // The header has 9 bytes, so the body starts at 4294971401. Cut to 32 bits that would be 4105,
    // which lies among the spaces.
    const unsigned long long base = head.size() + gap;
    // Taken before the table is appended, while the size of the tail is still the table's own
    // offset.
    const unsigned long long xref = base + tail.size();
    tail += PdfWriter::xrefTable(offsets, base);
    // /Size is one more than the number of objects because the table also counts entry 0.
    tail += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root " + PdfWriter::ref(root) +
            " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    auto stream = std::make_shared<GapStream>(head, gap, tail);
    ASSERT_GT(stream->buf.size(), 1ull << 32);

    const auto r = PdfDocument::load(stream);
    ASSERT_TRUE(r.document) << r.error << " " << r.detail;
    ASSERT_EQ(r.document->pageCount(), 2);
    // The two pages differ in size, so this also shows that the second page object was found and
    // read, not only counted.
    EXPECT_EQ(r.document->pageSize(1).width, 500);
    EXPECT_EQ(r.document->pageSize(1).height, 200);
}

TEST(PdfDocumentLoad, ThePagesAreThoseTheTreeHoldsWhateverItsCountClaims)
{
    // Page trees whose /Count lies. A viewer that believed a claim of two
    // thousand million pages spun for ever in every loop over the pages.
    // qpdf's walk of the tree is the peer where it can walk it; a claim
    // below the tree's pages is what the engine's look-ups and pdfinfo go
    // by; a tree that loops keeps the pages it holds, met once each, and
    // each of them loads.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [<< /Subtype /Sound >>] >>";
    struct Case {
        const char* name;
        std::vector<std::string> objects; // from object 2; 1 is the catalogue
        int pages;                        // -1: qpdf's walk gives them
        int loadable;                     // -1: all
    };
    // In the case with inner nodes, object 2 names 3 and 5, object 3 names 4, and 4 names 5 twice,
    // so the single page object is reached three times. In the looping case object 4 leads back to
    // 2; the pages left are 3 and 5, hence 2.
    const std::vector<Case> cases = {
        {"huge claim over one page", {"<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>", page}, -1, -1},
        {"a page named thrice", {"<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R] /Count 3 >>", page}, -1, -1},
        {"a typed and an untyped inner node, the root claiming too much",
         {"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 900000 >>", "<< /Type /Pages /Kids [4 0 R] /Count 2 >>",
          "<< /Kids [5 0 R 5 0 R] /Count 2 >>", page},
         -1, -1},
        {"claim below the tree", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>", page, page}, 1, -1},
        // Untyped with a media box: a page to the engine, whatever its kids.
        {"an untyped node with kids and a media box",
         {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /MediaBox [0 0 200 100] /Kids [] /Annots [<< /Subtype /Sound >>] >>"},
         1, -1},
        {"kids that loop back to the root",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1000 >>", page, "<< /Type /Pages /Kids [2 0 R 5 0 R] /Count 999 >>",
          page},
         2, -1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        PdfWriter w;
        // The catalogue has to be added first: it becomes object 1, and the bodies of the case
        // then take the numbers from 2 that their references rely on.
        const int root = w.add("<< /Type /Catalog /Pages 2 0 R >>");
        for (const std::string& body : c.objects)
            w.add(body);
        const std::string file = dir.file("tree.pdf");
        writeFile(file, w.write(root));
        int expected = c.pages;
        if (expected < 0) {
            // qpdf ends with 3 when it warns (of a page named twice), 2 on an error.
            const std::string listing = peer("{ qpdf --show-pages " + shellQuote(file) + "; test $? -ne 2; }");
            std::istringstream lines(listing);
            expected = 0;
            // Only lines that begin with the word are counted, so indented details below a page do
            // not add to the total.
            for (std::string line; std::getline(lines, line);)
                expected += line.rfind("page ", 0) == 0;
        }
        const auto r = PdfDocument::load(bytes(readFile(file)));
        ASSERT_TRUE(r.document) << c.name << ": " << r.detail;
        PdfDocument& doc = *r.document;
        ASSERT_EQ(doc.pageCount(), expected) << c.name;
        const int loadable = c.loadable < 0 ? expected : c.loadable;
        for (int i = 0; i < expected; ++i) {
            EXPECT_EQ(doc.pageSize(i).width, i < loadable ? 200 : -1) << c.name << " page " << i;
            int error = 0;
            EXPECT_EQ(doc.loadPage(i, &error) != nullptr, i < loadable) << c.name << " page " << i;
            if (i >= loadable)
                EXPECT_EQ(error, PDF_ERR_PAGE) << c.name << " page " << i;
        }
        EXPECT_FALSE(doc.loadPage(expected)) << c.name;
        const std::vector<std::string> features = doc.unsupportedFeatures();
        // Each page carries the Sound annotation, yet the feature is to be listed once however
        // many pages, or repeats of one page, bring it in.
        EXPECT_EQ(std::count(features.begin(), features.end(), "Sound"), 1) << c.name;
    }
}
