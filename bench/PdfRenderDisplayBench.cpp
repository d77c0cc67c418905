// The PDF view's page path against mutool: every page of a 200-page
// document of text and an image rendered at 150 dpi through the view's
// page cache, and by `mutool draw -r 150` over the same file, in one run
// (best of three each; mutool writes uncompressed pixels to /dev/null);
// then a scroll through a 1,000-page document with
// the resident memory after the first page and at the end. Needs a
// display: run by scripts/bench in a headless desktop session.
#include "pdfview/control/PDFView.h"
#include "pdfview/control/PDFViewImpl.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// A document of `pages` letter pages, each with four lines of text and a
// 256 x 256 RGB image shared by all pages.
std::string makeDocument(int pages)
{
    std::vector<std::string> objs;
    auto add = [&objs](const std::string& body) {
        objs.push_back(body);
        return int(objs.size());
    };
    const int catalog = add("");
    const int tree = add("");
    const int font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string pixels(256 * 256 * 3, '\0');
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            pixels[size_t((y * 256 + x) * 3)] = char(x);
            pixels[size_t((y * 256 + x) * 3 + 1)] = char(y);
            pixels[size_t((y * 256 + x) * 3 + 2)] = char((x * y) & 0xFF);
        }
    const int image = add("<< /Type /XObject /Subtype /Image /Width 256 /Height 256 /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8 /Length " + std::to_string(pixels.size()) + " >>\nstream\n" + pixels +
                          "\nendstream");
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        std::ostringstream c;
        c << "BT /F1 14 Tf 72 720 Td (Page " << (i + 1) << " of the benchmark document) Tj";
        for (int l = 0; l < 3; ++l)
            c << " 0 -20 Td (The quick brown fox jumps over the lazy dog, line " << l << ".) Tj";
        c << " ET q 300 0 0 300 156 200 cm /Im1 Do Q";
        const std::string content = c.str();
        const int cs = add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        const int page = add("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 612 792] "
                             "/Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> /XObject << /Im1 " +
                             std::to_string(image) + " 0 R >> >> /Contents " + std::to_string(cs) + " 0 R >>");
        kids += std::to_string(page) + " 0 R ";
    }
    objs[size_t(catalog - 1)] = "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>";
    objs[size_t(tree - 1)] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objs.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv))
        return 1;
    char dirTemplate[] = "/tmp/pdfbench-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string doc = dir + "/render.pdf";
    std::ofstream(doc, std::ios::binary) << makeDocument(200);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 700));
    auto* view = new wxPDFView(frame);
    frame->Show();
    if (!view->LoadFile(doc)) {
        std::fprintf(stderr, "load failed\n");
        return 1;
    }
    // 150 dpi: a letter page is 1275 x 1650 pixels.
    const wxSize size(612 * 150 / 72, 792 * 150 / 72);
    double ours = 1e9, peer = 1e9;
    for (int round = 0; round < 3; ++round) {
        wxPDFViewPages& pages = view->GetImpl()->GetPages();
        const auto start = Clock::now();
        for (int i = 0; i < view->GetPageCount(); ++i) {
            pages.GetCachedBitmap(i, size);
            pages.SetVisiblePages(-1, -1); // release the page as a scrolled view does
        }
        ours = std::min(ours, seconds(Clock::now() - start));
        // Uncompressed output to nowhere: the rendering without an encoder.
        const auto peerStart = Clock::now();
        run("mutool draw -q -r 150 -F pam -o /dev/null " + doc + " >/dev/null 2>&1");
        peer = std::min(peer, seconds(Clock::now() - peerStart));
    }
    // The times count only if the view's bitmaps hold the pages: the
    // image's gradient in the middle of the page, not white paper.
    const wxImage shown = view->GetImpl()->GetPages().GetCachedBitmap(0, size).ConvertToImage();
    const int ix = (156 + 150) * 150 / 72, iy = (792 - 350) * 150 / 72;
    if (!shown.IsOk() || (shown.GetRed(ix, iy) == 255 && shown.GetGreen(ix, iy) == 255 && shown.GetBlue(ix, iy) == 255)) {
        std::fprintf(stderr, "the view's bitmap does not hold the page\n");
        return 1;
    }
    std::printf("render 200 pages at 150 dpi: view %.3f s, mutool draw %.3f s, ratio %.2f\n", ours, peer, ours / peer);

    const std::string big = dir + "/scroll.pdf";
    std::ofstream(big, std::ios::binary) << makeDocument(1000);
    if (!view->LoadFile(big))
        return 1;
    frame->SetClientSize(900, 700);
    view->Refresh();
    view->Update();
    wxTheApp->Yield(true);
    const long afterFirst = residentKiB();
    for (int page = 0; page < 1000; ++page) {
        view->GoToPage(page);
        view->Refresh();
        view->Update();
        wxTheApp->Yield(true);
    }
    const long atEnd = residentKiB();
    std::printf("scroll 1000 pages: resident %ld KiB after the first page, %ld KiB at the end, ratio %.2f\n",
                afterFirst, atEnd, double(atEnd) / double(afterFirst));
    frame->Destroy();
    run("rm -rf " + dir);
    wxEntryCleanup();
    return 0;
}
