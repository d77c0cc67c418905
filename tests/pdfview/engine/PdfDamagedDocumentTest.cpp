// Documents that are damaged or hostile: a file cut short, whose repair
// finds no page, is refused with the format error that pdfinfo's failure
// agrees with; a page tree that refers to itself with large counts loads in
// bounded time and memory, in a child process whose address space is
// bounded, so that an allocation without bound ends the child rather than
// the machine.
#include "pdfview/PdfFixtures.h"
#include "pdfview/engine/PdfDocument.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

using namespace QeraPdf;
using namespace QeraTest;

namespace {

std::shared_ptr<std::istream> bytes(const std::string& data)
{
    return std::make_shared<std::istringstream>(data);
}

// The address space the process has mapped now, in bytes (ASan's shadow
// included, which is why a bound must be counted from here).
unsigned long long mappedBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// The page count pdfinfo reads from a file.
int pdfinfoPages(const std::string& file)
{
    std::istringstream lines(peer("pdfinfo " + shellQuote(file)));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Pages:", 0) == 0)
            return std::stoi(line.substr(6));
    return -1;
}

struct ChildResult {
    bool ended = false; // within the hang guard
    int status = 0;
    long peakRssKiB = 0;
    std::string report; // what the child wrote
};

// Runs work in a child process that may map at most `extraBytes` beyond
// what it inherits; the child's report is what work answers.
ChildResult inBoundedChild(unsigned long long extraBytes, const std::function<std::string()>& work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = mappedBytes() + extraBytes;
        ::setrlimit(RLIMIT_AS, &limit);
        const std::string report = work();
        ssize_t written = ::write(fds[1], report.data(), report.size());
        (void)written;
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    struct rusage usage {};
    result.ended = waitUntil([&] { return ::wait4(pid, &result.status, WNOHANG, &usage) == pid; });
    if (!result.ended) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &result.status, 0, &usage);
    }
    result.peakRssKiB = usage.ru_maxrss;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.report.append(buffer, size_t(n));
    ::close(fds[0]);
    return result;
}

} // namespace

TEST(PdfDamagedDocument, AFileWithoutAReadablePageIsRefusedWithTheFormatError)
{
    TempDir dir;
    // Six pages of text by Ghostscript, whose page objects and page tree
    // follow the pages' contents: the first half of the file holds contents
    // only, and no trailer.
    writeFile(dir.file("manual.ps"),
              "%!PS\n/Helvetica findfont 10 scalefont setfont\n"
              "1 1 6 { /n exch def 0 1 60 { /l exch def 40 800 l 12 mul sub moveto (Page ) show n 3 string cvs show"
              " ( line ) show l 3 string cvs show ( of the manual: ) show n l mul 7 string cvs show } for showpage } for\n");
    peer("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile=" + shellQuote(dir.file("manual.pdf")) + " " +
         shellQuote(dir.file("manual.ps")));
    const std::string whole = readFile(dir.file("manual.pdf"));
    ASSERT_EQ(pdfinfoPages(dir.file("manual.pdf")), 6);
    writeFile(dir.file("half.pdf"), whole.substr(0, whole.size() / 2));
    const CommandResult info = runShell("pdfinfo " + shellQuote(dir.file("half.pdf")) + " 2>&1");
    EXPECT_NE(info.exitCode, 0);
    EXPECT_NE(info.output.find("Couldn't read xref table"), std::string::npos) << info.output;
    // qpdf writes a valid document of no page at all, which pdfinfo refuses too.
    peer("qpdf --empty " + shellQuote(dir.file("empty.pdf")));
    ASSERT_EQ(peer("qpdf --show-npages " + shellQuote(dir.file("empty.pdf"))), "0\n");
    EXPECT_NE(runShell("pdfinfo " + shellQuote(dir.file("empty.pdf"))).exitCode, 0);

    for (const char* name : {"half.pdf", "empty.pdf"}) {
        const auto r = PdfDocument::load(bytes(readFile(dir.file(name))));
        EXPECT_FALSE(r.document) << name;
        EXPECT_EQ(r.error, PDF_ERR_FORMAT) << name << ": " << r.detail;
        EXPECT_EQ(pdfErrorMessage(r.error), "File not in PDF format or corrupted.");
    }
    // The whole file loads, all six pages of it.
    const auto r = PdfDocument::load(bytes(whole));
    ASSERT_TRUE(r.document) << r.detail;
    EXPECT_EQ(r.document->pageCount(), 6);
}

TEST(PdfDamagedDocument, ASelfReferencingPageTreeLoadsInBoundedTimeAndMemory)
{
    // 243 bytes whose page tree nodes name themselves with counts in the
    // thousands; the engine's own page look-up allocated without bound on it.
    const std::string hostile = readFile(QERA_SOURCE_DIR "/fuzz/corpus/PdfDocumentLoadFuzz/page-tree-exhaustion.pdf");
    ASSERT_EQ(hostile.size(), 243u);
    const unsigned long long bound = 768ull << 20;
    const ChildResult child = inBoundedChild(bound, [&] {
        auto r = PdfDocument::load(bytes(hostile));
        std::ostringstream report;
        report << "error " << r.error;
        if (r.document) {
            PdfDocument& doc = *r.document;
            report << " pages " << doc.pageCount();
            for (int i = 0; i < doc.pageCount(); ++i) {
                doc.pageSize(i);
                if (auto page = doc.loadPage(i))
                    page->render(32, 32);
            }
            doc.outline();
            doc.unsupportedFeatures();
        }
        report << " done";
        return report.str();
    });
    ASSERT_TRUE(child.ended) << "the child still ran after the hang guard";
    ASSERT_TRUE(WIFEXITED(child.status)) << "signal " << (WIFSIGNALED(child.status) ? WTERMSIG(child.status) : 0);
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    EXPECT_LT(child.peakRssKiB, long(bound >> 10));
    // Either it loads as far as the tree is sound or it fails with one of
    // the bridge's codes.
    std::istringstream words(child.report);
    std::string word;
    int error = -1;
    words >> word >> error;
    EXPECT_GE(error, PDF_ERR_SUCCESS) << child.report;
    EXPECT_LE(error, PDF_ERR_PAGE) << child.report;
    EXPECT_NE(child.report.find(" done"), std::string::npos) << child.report;
}
