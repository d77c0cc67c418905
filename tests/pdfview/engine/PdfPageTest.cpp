// Pages through the bridge: sizes, rendering against poppler's pdftoppm,
// optional content by usage, form widgets, text quads against
// pdftotext -bbox, link actions and the outline.
#include "pdfview/PdfFixtures.h"
#include "pdfview/engine/PdfDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

using namespace QeraPdf;
using namespace QeraTest;

namespace {

// Throws instead of returning null, so tests may use the result unchecked; a failed load ends the
// test with the loader's detail in the message.
std::unique_ptr<PdfDocument> open(const std::string& data)
{
    auto r = PdfDocument::load(std::make_shared<std::istringstream>(data));
    if (!r.document)
        throw std::runtime_error("load failed: " + r.detail);
    return std::move(r.document);
}

// Reads a binary PPM (P6) as pdftoppm writes it.
PdfBitmap readPpm(const std::string& path)
{
    std::istringstream in(readFile(path));
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // One whitespace byte ends the header. Exactly one is taken, because the first pixel bytes may
    // themselves have the value of a space or newline and must not be skipped.
    in.get();
    PdfBitmap b;
    b.width = w;
    b.height = h;
    // Rows in the file have no padding, so 200 pixels take 600 bytes.
    b.stride = w * 3;
    b.pixels.resize(size_t(w) * size_t(h) * 3);
    in.read(reinterpret_cast<char*>(b.pixels.data()), std::streamsize(b.pixels.size()));
    return b;
}

// The share of pixels whose channels all lie within `tolerance`.
double matching(const PdfBitmap& a, const PdfBitmap& b, int tolerance)
{
    // Bitmaps of different sizes score 0, which fails every threshold and avoids reading past the
    // smaller one.
    if (a.width != b.width || a.height != b.height)
        return 0;
    size_t good = 0;
    const size_t n = size_t(a.width) * size_t(a.height);
    // Pixels are indexed straight through the buffer, which requires both bitmaps to have a stride
    // of exactly three bytes per pixel.
    for (size_t i = 0; i < n; ++i) {
        bool ok = true;
        for (int c = 0; c < 3; ++c)
            ok = ok && std::abs(int(a.pixels[i * 3 + c]) - int(b.pixels[i * 3 + c])) <= tolerance;
        good += ok;
    }
    return double(good) / double(n);
}

// The pointer leads into the bitmap's own storage, so the bitmap must outlive it. Row 0 is the top
// one, and the coordinates are not checked.
const uint8_t* pixel(const PdfBitmap& b, int x, int y)
{
    return &b.pixels[size_t(y) * size_t(b.stride) + size_t(x) * 3];
}

} // namespace

TEST(PdfPage, SizesFollowMediaBoxAndRotationAsPdfinfoReadsThem)
{
    PdfWriter w;
    // The third box starts at negative coordinates: from -50 to 250 and from -50 to 150 is a page
    // of 300 by 200.
    const int root = addPages(w, {"0 0 612 792", "0 0 300 500", "-50 -50 250 150"}, {}, nullptr,
                              {"", "/Rotate 90", ""});
    TempDir dir;
    writeFile(dir.file("sizes.pdf"), w.write(root));
    const std::string info = peer("pdfinfo -f 1 -l 3 " + shellQuote(dir.file("sizes.pdf")));
    const auto doc = open(readFile(dir.file("sizes.pdf")));
    ASSERT_EQ(doc->pageCount(), 3);
    const std::regex line(R"(Page +(\d+) size: +([\d.]+) x ([\d.]+) pts)");
    const std::regex rot(R"(Page +(\d+) rot: +(\d+))");
    // Rotations are collected in a pass of their own because the loop over the sizes needs them to
    // decide whether to swap.
    std::map<int, int> rotation;
    for (std::sregex_iterator it(info.begin(), info.end(), rot), end; it != end; ++it)
        rotation[std::stoi((*it)[1])] = std::stoi((*it)[2]);
    // Counts the matched lines, so that a change in pdfinfo's wording fails the test instead of
    // leaving the loop with nothing to check.
    int seen = 0;
    for (std::sregex_iterator it(info.begin(), info.end(), line), end; it != end; ++it, ++seen) {
        const int page = std::stoi((*it)[1]) - 1;
        double pw = std::stod((*it)[2]), ph = std::stod((*it)[3]);
        // Page 2 is reported as 300 by 500 with a rotation of 90, so 500 by 300 is expected of the
        // bridge. A half turn would keep the order.
        if (rotation[page + 1] % 180 != 0) // pdfinfo gives the unrotated box
            std::swap(pw, ph);
        EXPECT_DOUBLE_EQ(doc->pageSize(page).width, pw) << page;
        EXPECT_DOUBLE_EQ(doc->pageSize(page).height, ph) << page;
        // The size asked of the document and the size of the loaded page must agree.
        const auto p = doc->loadPage(page);
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(p->size().width, pw);
    }
    EXPECT_EQ(seen, 3);
    int error = 0;
    EXPECT_FALSE(doc->loadPage(3, &error));
    EXPECT_EQ(error, PDF_ERR_PAGE);
    // An index out of range is answered with a width of -1 instead of a failure.
    EXPECT_EQ(doc->pageSize(-1).width, -1);
}

TEST(PdfPage, RenderingMatchesPdftoppmAtTheSameResolution)
{
    const std::string art = "1 0 0 rg 10 10 50 30 re f 0 0 1 rg 100 50 80 40 re f "
                            "0 0.5 0 RG 4 w 20 90 m 180 60 l S 0.2 g 130 5 60 20 re f";
    PdfWriter w;
    // Both pages share the same art. The second is turned by 90 degrees, so at 72 dpi its bitmap
    // is 100 by 200 instead of 200 by 100.
    const int root = addPages(w, {"0 0 200 100", "0 0 200 100"}, {art, art}, nullptr, {"", "/Rotate 90"});
    TempDir dir;
    writeFile(dir.file("art.pdf"), w.write(root));
    const auto doc = open(readFile(dir.file("art.pdf")));
    // Resolutions at which the pages fill whole pixels, as the view asks for them.
    for (int dpi : {72, 144}) {
        peer("pdftoppm -r " + std::to_string(dpi) + " " + shellQuote(dir.file("art.pdf")) + " " +
             shellQuote(dir.file("ref" + std::to_string(dpi))));
        for (int page = 0; page < 2; ++page) {
            const PdfBitmap ref = readPpm(dir.file("ref" + std::to_string(dpi) + "-" + std::to_string(page + 1) + ".ppm"));
            const auto p = doc->loadPage(page);
            // Rendering to the reference's own dimensions lets the two be compared pixel by pixel
            // without scaling.
            const PdfBitmap ours = p->render(ref.width, ref.height);
            ASSERT_FALSE(ours.empty());
            // Edges of the stroked line are anti-aliased differently.
            EXPECT_GT(matching(ours, ref, 8), 0.98) << dpi << " dpi, page " << page;
            // The two limits work together. At 72 dpi a page has 20000 pixels: fewer than 400 may
            // differ by more than 8 in a channel, which leaves room for edges, and fewer than 20
            // by more than 80, which rules out missing or misplaced shapes.
            EXPECT_GT(matching(ours, ref, 80), 0.999) << dpi << " dpi, page " << page;
        }
    }
    EXPECT_TRUE(doc->loadPage(0)->render(0, 10).empty());
    // At three bytes a pixel this would take 30 GB; the call has to return an empty bitmap
    // instead.
    EXPECT_TRUE(doc->loadPage(0)->render(100000, 100000).empty());
}

TEST(PdfPage, OptionalContentFollowsViewOrPrintUsage)
{
    // A green square that is shown on screen and left out of a printout.
    PdfWriter w;
    // The page names its parent and the parent lists the page, so one number is reserved first and
    // its body set once the other is known.
    const int pages = w.reserve();
    const int ocg = w.add("<< /Type /OCG /Name (screen only) /Usage << /Print << /PrintState /OFF >> "
                          "/View << /ViewState /ON >> >> >>");
    // The square is drawn between BDC and EMC under the name oc1, which the page's /Properties
    // resource ties to the group. That link is what lets the group hide it.
    const int content = w.add(PdfWriter::stream("", "/OC /oc1 BDC 0 1 0 rg 0 0 50 50 re f EMC"));
    const int page = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) +
                           " /MediaBox [0 0 100 100] /Resources << /Properties << /oc1 " + PdfWriter::ref(ocg) +
                           " >> >> /Contents " + PdfWriter::ref(content) + " >>");
    w.set(pages, "<< /Type /Pages /Kids [" + PdfWriter::ref(page) + "] /Count 1 >>");
    const std::string g = PdfWriter::ref(ocg);
    // The group is on by default. The two /AS entries are what make a viewer apply the /Usage
    // states, one for printing and one for viewing; with /ON alone the square would also show in
    // the printout.
    const int root = w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " /OCProperties << /OCGs [" + g +
                           "] /D << /ON [" + g + "] /AS [<< /Event /Print /OCGs [" + g +
                           "] /Category [/Print] >> << /Event /View /OCGs [" + g +
                           "] /Category [/View] >>] >> >> >>");
    const auto doc = open(w.write(root));
    const auto p = doc->loadPage(0);
    const PdfBitmap view = p->render(100, 100, PdfPage::USAGE_VIEW);
    const PdfBitmap print = p->render(100, 100, PdfPage::USAGE_PRINT);
    // The square covers 0 to 50 from the bottom, which is rows 50 to 100 counted from the top, so
    // (25, 75) is its centre.
    const uint8_t* v = pixel(view, 25, 75);
    const uint8_t* pr = pixel(print, 25, 75);
    EXPECT_EQ(int(v[0]), 0);
    EXPECT_EQ(int(v[1]), 255);
    // White paper, with red as well as green at 255, shows that the square is missing; green alone
    // would read 255 in both renderings.
    EXPECT_EQ(int(pr[0]), 255);
    EXPECT_EQ(int(pr[1]), 255);
}

TEST(PdfPage, FormWidgetsAreDrawnOnlyWhenAsked)
{
    PdfWriter w;
    std::vector<int> pageObjs;
    const int ap = w.add(PdfWriter::stream("/Type /XObject /Subtype /Form /BBox [0 0 80 20]", "0 0 1 rg 0 0 80 20 re f"));
    // Reserved because the page and the form refer to the field, while the field refers back to
    // the page, whose number is known only after addPages().
    const int field = w.reserve();
    const int root = addPages(w, {"0 0 200 100"}, {""}, &pageObjs, {"/Annots [" + PdfWriter::ref(field) + "]"},
                              "/AcroForm << /Fields [" + PdfWriter::ref(field) + "] >>");
    w.set(field, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 20 100 40] /F 4 /P " +
                     PdfWriter::ref(pageObjs[0]) + " /AP << /N " + PdfWriter::ref(ap) + " >> >>");
    TempDir dir;
    writeFile(dir.file("form.pdf"), w.write(root));
    peer("qpdf --check " + shellQuote(dir.file("form.pdf")));
    peer("pdftoppm -r 72 " + shellQuote(dir.file("form.pdf")) + " " + shellQuote(dir.file("ref")));
    const PdfBitmap ref = readPpm(dir.file("ref-1.ppm"));
    const auto doc = open(readFile(dir.file("form.pdf")));
    const auto p = doc->loadPage(0);
    // The default flags draw the widgets, as pdftoppm does. The next call names annotations alone,
    // and that must leave the form field out.
    const PdfBitmap with = p->render(200, 100);
    const PdfBitmap without = p->render(200, 100, PdfPage::USAGE_VIEW, PdfPage::RENDER_ANNOTATIONS);
    EXPECT_GT(matching(with, ref, 8), 0.99);
    // The field's rectangle spans 20 to 40 from the bottom of a 100-point page, so rows 60 to 80
    // of the bitmap; (50, 70) lies inside it.
    EXPECT_EQ(int(pixel(with, 50, 70)[2]), 255);
    EXPECT_EQ(int(pixel(with, 50, 70)[0]), 0);
    EXPECT_EQ(int(pixel(without, 50, 70)[0]), 255);
}

TEST(PdfPage, CharacterQuadsMatchPdftotextWords)
{
    PdfWriter w;
    const int root = addPages(w, {"0 0 612 792"},
                              {"BT /F1 24 Tf 72 700 Td (Hello World) Tj 0 -40 Td /F1 12 Tf (second line here) Tj ET"});
    TempDir dir;
    writeFile(dir.file("text.pdf"), w.write(root));
    const std::string html = peer("pdftotext -bbox " + shellQuote(dir.file("text.pdf")) + " -");
    const auto doc = open(readFile(dir.file("text.pdf")));
    const auto text = doc->loadPage(0)->textPage();
    ASSERT_TRUE(text);
    // Positions found in this string are passed to rangeRects() as they are, so both must count in
    // code points.
    const std::u32string all = text->text();
    const std::regex word(R"RE(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]+)</word>)RE");
    size_t from = 0;
    int words = 0;
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it, ++words) {
        const std::string s = (*it)[5];
        // Widening byte by byte is only right for ASCII, which is all this page contains.
        const std::u32string u(s.begin(), s.end());
        // The search resumes after the previous word, so the words must come in pdftotext's order
        // and a repeated one could not match the same place twice.
        const size_t at = all.find(u, from);
        ASSERT_NE(at, std::u32string::npos) << s;
        from = at + u.size();
        const auto rects = text->rangeRects(int(at), int(u.size()));
        // A word sits on one line, so its characters must merge into a single rectangle.
        ASSERT_EQ(rects.size(), 1u) << s;
        EXPECT_NEAR(rects[0].left, std::stod((*it)[1]), 0.5) << s;
        EXPECT_NEAR(rects[0].right, std::stod((*it)[3]), 0.5) << s;
        // Engines differ in how far above and below the baseline a line reaches.
        EXPECT_LT(rects[0].top, std::stod((*it)[4]));
        EXPECT_GT(rects[0].bottom, std::stod((*it)[2]));
    }
    EXPECT_EQ(words, 5);
    // Lines are kept apart: no match across the break.
    EXPECT_EQ(all.find(U"Worldsecond"), std::u32string::npos);
    // The range over the whole text gives one rectangle for each of the two lines: characters
    // merge along a line but not across the break.
    EXPECT_EQ(text->rangeRects(0, int(all.size())).size(), 2u);
}

TEST(PdfPage, LinkActionsAreReadFromTheAnnotations)
{
    PdfWriter w;
    std::vector<int> pageObjs;
    // Reserved so that the first page can refer to the array before it exists; its entries need
    // the page numbers that addPages() fills in.
    const int annots = w.reserve();
    const int root = addPages(w, {"0 0 612 792", "0 0 612 792", "0 0 612 792"}, {}, &pageObjs,
                              {"/Annots " + PdfWriter::ref(annots)});
    // A named destination in the catalogue's name tree.
    const int names = w.add("<< /Dests << /Names [(chap2) [" + PdfWriter::ref(pageObjs[2]) + " /Fit]] >> >>");
    // Object numbers start at 1, so object root is at index root - 1.
    std::string catalogue = w.objects()[size_t(root - 1)];
    // Inserted two characters before the end, that is just before the closing >> of the
    // dictionary.
    catalogue.insert(catalogue.size() - 2, "/Names " + PdfWriter::ref(names) + " ");
    w.set(root, catalogue);
    auto link = [](int y, const std::string& what) {
        return "<< /Type /Annot /Subtype /Link /Rect [10 " + std::to_string(y) + " 110 " + std::to_string(y + 20) +
               "] " + what + " >>";
    };
    // Eight annotations, seven of them links. The text note must be passed over without shifting
    // the results after it, and the JavaScript link must still be returned, with no action.
    w.set(annots, "[" + link(700, "/Dest [" + PdfWriter::ref(pageObjs[1]) + " /XYZ 0 0 0]") +
                      link(650, "/A << /S /GoTo /D (chap2) >>") +
                      link(600, "/A << /S /GoToR /F (other.pdf) /D [3 /Fit] >>") +
                      link(550, "/A << /S /URI /URI (https://example.org/a?b=1) >>") +
                      link(500, "/A << /S /Launch /F << /Type /Filespec /F (run.sh) /UF (run.sh) >> >>") +
                      link(450, "/A << /S /Named /N /NextPage >>") +
                      "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Contents (note) >>" +
                      link(400, "/A << /S /JavaScript /JS (app.alert(1)) >>") + "]");
    TempDir dir;
    writeFile(dir.file("links.pdf"), w.write(root));
    peer("qpdf --check " + shellQuote(dir.file("links.pdf")));
    const auto doc = open(readFile(dir.file("links.pdf")));
    const auto links = doc->loadPage(0)->links();
    struct Expected {
        PdfAction::Type type;
        int page;
        const char* uri;
        const char* file;
        const char* name;
    };
    // Pages count from 0, and -1 means that the action names none. The remote page 3 is taken from
    // the destination as written, since it belongs to the other file.
    const std::vector<Expected> expected = {
        {PdfAction::ACTION_GOTO, 1, "", "", ""},
        {PdfAction::ACTION_GOTO, 2, "", "", ""},
        {PdfAction::ACTION_REMOTE, 3, "", "other.pdf", ""},
        {PdfAction::ACTION_URI, -1, "https://example.org/a?b=1", "", ""},
        {PdfAction::ACTION_LAUNCH, -1, "", "run.sh", ""},
        {PdfAction::ACTION_NAMED, -1, "", "", "NextPage"},
        {PdfAction::ACTION_NONE, -1, "", "", ""},
    };
    ASSERT_EQ(links.size(), expected.size());
    for (size_t i = 0; i < links.size(); ++i) {
        const PdfAction& a = links[i].action;
        EXPECT_EQ(a.type, expected[i].type) << i;
        EXPECT_EQ(a.page, expected[i].page) << i;
        EXPECT_EQ(a.uri, expected[i].uri) << i;
        EXPECT_EQ(a.file, expected[i].file) << i;
        EXPECT_EQ(a.name, expected[i].name) << i;
        // PDF's y grows upwards, the page's downwards.
        const double y = 700 - 50.0 * double(i < 6 ? i : i + 0);
        EXPECT_DOUBLE_EQ(links[i].rect.left, 10);
        // For the second link y is 650, so on a page 792 high its top is 792 - 670 = 122 and its
        // bottom 142.
        EXPECT_DOUBLE_EQ(links[i].rect.top, 792 - (y + 20)) << i;
        EXPECT_DOUBLE_EQ(links[i].rect.bottom, 792 - y) << i;
    }
    EXPECT_TRUE(doc->loadPage(1)->links().empty());
}

// LeakSanitizer's check on demand, where the test runs under it.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

TEST(PdfPage, PagesWhoseLinksNamePagesByNumberLeaveNothingBehindWhenTheDocumentCloses)
{
    // The engine looks a destination given as a page number up through the
    // bridge's page map as it loads the page's links; each look-up kept a
    // reference to the page's dictionary, which outlived the document.
    if (!__lsan_do_recoverable_leak_check)
        GTEST_SKIP() << "needs LeakSanitizer";
    // Starts from a clean slate, so that a leak left by an earlier test is not blamed on this one.
    ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks before the test";
    auto link = [](const std::string& what) { return "<< /Type /Annot /Subtype /Link /Rect [10 10 60 60] " + what + " >>"; };
    PdfWriter w;
    std::vector<int> pageObjs;
    // The numbers inside the brackets are page indices, not object references. They point to the
    // page itself, to a later page and, through a GoTo action, to the one between.
    const int root = addPages(w, {"0 0 200 200", "0 0 200 200", "0 0 200 200"}, {}, &pageObjs,
                              {"/Annots [" + link("/Dest [0 /Fit]") + link("/Dest [2 /XYZ 0 0 0]") +
                                   link("/A << /S /GoTo /D [1 /Fit] >>") + "]",
                               "/Annots [" + link("/Dest [0 /Fit]") + "]", ""});
    TempDir dir;
    writeFile(dir.file("numbered.pdf"), w.write(root));
    peer("qpdf --check " + shellQuote(dir.file("numbered.pdf")));
    {
        // The inner block matters: the document and its pages have to be destroyed before the
        // final leak check runs.
        const auto doc = open(readFile(dir.file("numbered.pdf")));
        ASSERT_EQ(doc->pageCount(), 3);
        // Each page twice: loaded again once closed, and while it is open.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_DOUBLE_EQ(doc->pageSize(i).width, 200);
                auto page = doc->loadPage(i);
                ASSERT_TRUE(page);
                // The second load happens while the first is still held; both are released at the
                // end of each pass, so the next round loads the page afresh.
                auto again = doc->loadPage(i);
                ASSERT_TRUE(again);
                EXPECT_EQ(page->links().size(), i == 0 ? 3u : i == 1 ? 1u : 0u);
                EXPECT_FALSE(again->render(20, 20).pixels.empty());
            }
        }
        const auto links = doc->loadPage(0)->links();
        ASSERT_EQ(links.size(), 3u);
        EXPECT_EQ(links[0].action.page, 0);
        EXPECT_EQ(links[1].action.page, 2);
        EXPECT_EQ(links[2].action.page, 1);
    }
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the closed document left memory behind";
}

TEST(PdfPage, OutlineReadsEachEntryOnceDespiteCycles)
{
    PdfWriter w;
    std::vector<int> pageObjs;
    const int outlines = w.reserve();
    const int root = addPages(w, {"0 0 100 100", "0 0 100 100", "0 0 100 100"}, {}, &pageObjs, {},
                              "/Outlines " + PdfWriter::ref(outlines));
    // All four numbers are reserved up front because the entries refer to each other in both
    // directions, and the cycles need references to entries not yet written.
    const int a = w.reserve(), a1 = w.reserve(), a2 = w.reserve(), b = w.reserve();
    auto page = [&](int i) { return PdfWriter::ref(pageObjs[size_t(i)]); };
    w.set(outlines, "<< /Type /Outlines /First " + PdfWriter::ref(a) + " /Last " + PdfWriter::ref(b) + " /Count 4 >>");
    // The positive /Count marks the entry as open; the negative one of its second child marks that
    // child as closed.
    w.set(a, "<< /Title (Part A) /Parent " + PdfWriter::ref(outlines) + " /Next " + PdfWriter::ref(b) + " /First " +
                 PdfWriter::ref(a1) + " /Last " + PdfWriter::ref(a2) + " /Count 2 /Dest [" + page(0) + " /Fit] >>");
    // The title is UTF-16 with a byte order mark and ends in a space. It has to arrive as UTF-8,
    // with the space kept.
    w.set(a1, "<< /Title <FEFF00C4006C0070006800610020> /Parent " + PdfWriter::ref(a) + " /Next " + PdfWriter::ref(a2) +
                  " /Dest [" + page(1) + " /XYZ 0 0 0] >>");
    // A child that names its grandparent as its own first child.
    w.set(a2, "<< /Title (A2) /Parent " + PdfWriter::ref(a) + " /First " + PdfWriter::ref(a) + " /Count -1 /A << /S /URI /URI (x) >> >>");
    // The last entry loops back to the first.
    w.set(b, "<< /Title (Part B) /Parent " + PdfWriter::ref(outlines) + " /Next " + PdfWriter::ref(a) +
                 " /A << /S /GoTo /D [" + page(2) + " /Fit] >> >>");
    const auto doc = open(w.write(root));
    const auto items = doc->outline();
    // The chain at the top runs from a to b and back to a, where it must stop: two entries, not an
    // endless list.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Part A");
    EXPECT_EQ(items[0].page, 0);
    EXPECT_TRUE(items[0].open);
    ASSERT_EQ(items[0].children.size(), 2u);
    EXPECT_EQ(items[0].children[0].title, "\xC3\x84lpha ");
    EXPECT_EQ(items[0].children[0].page, 1);
    // The action is a URI, so there is no page to give.
    EXPECT_EQ(items[0].children[1].page, -1);
    EXPECT_FALSE(items[0].children[1].open);
    // Its /First points to Part A, which has already been read, so it ends up with no children
    // instead of a copy of its own ancestors.
    EXPECT_TRUE(items[0].children[1].children.empty());
    EXPECT_EQ(items[1].title, "Part B");
    EXPECT_EQ(items[1].page, 2);
}

TEST(PdfPage, UnsupportedFeaturesAreNamedFromCatalogueAndAnnotations)
{
    PdfWriter w;
    const int annots = w.reserve();
    const int root = addPages(w, {"0 0 100 100"}, {}, nullptr, {"/Annots " + PdfWriter::ref(annots)},
                              "/AcroForm << /Fields [] /XFA (x) >> /Collection << >>");
    // Movie occurs twice to show that a name is reported once, the signature is recognised by a
    // widget's field type, and the plain link adds nothing.
    w.set(annots, "[<< /Subtype /Movie /Rect [0 0 1 1] >> << /Subtype /3D /Rect [0 0 1 1] >> "
                  "<< /Subtype /Screen /Rect [0 0 1 1] >> << /Subtype /Movie /Rect [0 0 1 1] >> "
                  "<< /Subtype /Widget /FT /Sig /Rect [0 0 1 1] >> << /Subtype /Link /Rect [0 0 1 1] >>]");
    const auto doc = open(w.write(root));
    // The order counts as well: what the catalogue shows comes first, then the annotations in the
    // order they first appear.
    EXPECT_EQ(doc->unsupportedFeatures(),
              (std::vector<std::string>{"XFA", "Portfolios_Packages", "Movie", "3D", "Screen", "Digital_Signature"}));
    PdfWriter plain;
    EXPECT_TRUE(open(plain.write(addPages(plain, {"0 0 10 10"}, {})))->unsupportedFeatures().empty());
}
