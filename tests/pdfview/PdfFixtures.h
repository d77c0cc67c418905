// Small PDF documents written at test time: a generator that numbers the
// objects and writes a correct cross-reference table, and the peer tools
// (qpdf, pdfinfo, pdftoppm, pdftotext) that make and check fixtures
// independently of the engine under test.
#pragma once

#include "support/TestSupport.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace QeraTest {

class PdfWriter {
public:
    // Adds an object (its body, e.g. "<< /Type /Page >>") and answers its
    // number; objects are numbered from 1 in the order added.
    int add(const std::string& body)
    {
        _objects.push_back(body);
        return static_cast<int>(_objects.size());
    }
    // Reserves a number to be filled later by set().
    int reserve() { return add(std::string()); }
    void set(int number, const std::string& body) { _objects[size_t(number - 1)] = body; }
    static std::string ref(int number) { return std::to_string(number) + " 0 R"; }
    static std::string stream(const std::string& dict, const std::string& data)
    {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    }

    // The document with object `root` as catalogue; `padding` bytes of
    // spaces are written after the header (counted in the offsets).
    std::string write(int root, const std::string& trailerExtra = std::string()) const
    {
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < _objects.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + _objects[i] + "\nendobj\n";
        }
        const size_t xref = out.size();
        out += xrefTable(offsets, 0);
        out += "trailer\n<< /Size " + std::to_string(_objects.size() + 1) + " /Root " + ref(root) + " " +
               trailerExtra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

    static std::string xrefTable(const std::vector<size_t>& offsets, unsigned long long base)
    {
        std::string out = "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
        char line[32];
        for (size_t off : offsets) {
            std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(off) + base);
            out += line;
        }
        return out;
    }

    const std::vector<std::string>& objects() const { return _objects; }

private:
    std::vector<std::string> _objects;
};

// A page tree of pages with the given media boxes ("0 0 612 792") and
// contents; answers the catalogue's number. pageNumbers receives the
// objects of the pages.
inline int addPages(PdfWriter& w, const std::vector<std::string>& mediaBoxes,
                    const std::vector<std::string>& contents, std::vector<int>* pageNumbers = nullptr,
                    const std::vector<std::string>& pageExtras = {}, const std::string& catalogueExtra = "")
{
    const int pages = w.reserve();
    const int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string kids;
    std::vector<int> numbers;
    for (size_t i = 0; i < mediaBoxes.size(); ++i) {
        const int content = w.add(PdfWriter::stream("", i < contents.size() ? contents[i] : std::string()));
        const std::string extra = i < pageExtras.size() ? pageExtras[i] : std::string();
        const int page = w.add("<< /Type /Page /Parent " + PdfWriter::ref(pages) + " /MediaBox [" + mediaBoxes[i] +
                               "] /Resources << /Font << /F1 " + PdfWriter::ref(font) + " >> >> /Contents " +
                               PdfWriter::ref(content) + " " + extra + " >>");
        numbers.push_back(page);
        kids += PdfWriter::ref(page) + " ";
    }
    w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(mediaBoxes.size()) + " >>");
    if (pageNumbers)
        *pageNumbers = numbers;
    return w.add("<< /Type /Catalog /Pages " + PdfWriter::ref(pages) + " " + catalogueExtra + " >>");
}

// Runs a peer tool and fails the test when it fails.
inline std::string peer(const std::string& command)
{
    const CommandResult r = runShell(command + " 2>&1");
    if (r.exitCode != 0)
        throw std::runtime_error("peer failed: " + command + "\n" + r.output);
    return r.output;
}

// One page of 300 x 200 points with an AcroForm: the text field "name" at
// [20 120 280 160] and the check box "agree" at [20 40 40 60], unticked.
inline std::string formDocument()
{
    PdfWriter w;
    std::vector<int> pageObjs;
    const int name = w.reserve(), agree = w.reserve();
    const int on = w.add(PdfWriter::stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 0 rg 2 2 16 16 re f"));
    const int off = w.add(PdfWriter::stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ""));
    const int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int root = addPages(w, {"0 0 300 200"}, {""}, &pageObjs,
                              {"/Annots [" + PdfWriter::ref(name) + " " + PdfWriter::ref(agree) + "]"},
                              "/AcroForm << /Fields [" + PdfWriter::ref(name) + " " + PdfWriter::ref(agree) +
                                  "] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv " + PdfWriter::ref(font) + " >> >> >>");
    const std::string page = PdfWriter::ref(pageObjs[0]);
    w.set(name, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 120 280 160] /F 4 /P " + page +
                    " /DA (/Helv 24 Tf 0 g) >>");
    w.set(agree, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [20 40 40 60] /F 4 /P " + page +
                     " /V /Off /AS /Off /AP << /N << /Yes " + PdfWriter::ref(on) + " /Off " + PdfWriter::ref(off) +
                     " >> >> >>");
    return w.write(root);
}

// A JavaScript action whose code is a stream (no escaping needed); answers
// the action's object number.
inline int addScript(PdfWriter& w, const std::string& code, const std::string& next = std::string())
{
    const int js = w.add(PdfWriter::stream("", code));
    return w.add("<< /S /JavaScript /JS " + PdfWriter::ref(js) + (next.empty() ? "" : " /Next " + next) + " >>");
}

// One page of 300 x 300 points with an AcroForm of three text fields: "a"
// at [20 220 140 260] and "b" at [160 220 280 260], whose validate script
// refuses values above 100 with the alert "too large"; and "sum" at
// [20 120 280 160], whose calculate script adds a and b and whose format
// script shows it as "Total: N". The document-level script `docScript`
// (when not empty) runs when scripts start.
inline std::string calculateFormDocument(const std::string& docScript = std::string())
{
    PdfWriter w;
    std::vector<int> pageObjs;
    const int a = w.reserve(), b = w.reserve(), sum = w.reserve();
    const int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int validate = addScript(w, "if (Number(event.value) > 100) { app.alert('too large'); event.rc = false; }");
    const int calculate =
        addScript(w, "event.value = Number(this.getField('a').value) + Number(this.getField('b').value);");
    const int format = addScript(w, "event.value = 'Total: ' + event.value;");
    std::string names;
    if (!docScript.empty())
        names = "/Names << /JavaScript << /Names [(init) " + PdfWriter::ref(addScript(w, docScript)) + "] >> >>";
    const std::string fields = PdfWriter::ref(a) + " " + PdfWriter::ref(b) + " " + PdfWriter::ref(sum);
    const int root = addPages(w, {"0 0 300 300"}, {""}, &pageObjs, {"/Annots [" + fields + "]"},
                              "/AcroForm << /Fields [" + fields + "] /CO [" + PdfWriter::ref(sum) +
                                  "] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv " + PdfWriter::ref(font) +
                                  " >> >> >> " + names);
    const std::string page = PdfWriter::ref(pageObjs[0]);
    const std::string common = " /Type /Annot /Subtype /Widget /FT /Tx /F 4 /P " + page + " /DA (/Helv 18 Tf 0 g)";
    w.set(a, "<<" + common + " /T (a) /Rect [20 220 140 260] /AA << /V " + PdfWriter::ref(validate) + " >> >>");
    w.set(b, "<<" + common + " /T (b) /Rect [160 220 280 260] /AA << /V " + PdfWriter::ref(validate) + " >> >>");
    w.set(sum, "<<" + common + " /T (sum) /Rect [20 120 280 160] /AA << /C " + PdfWriter::ref(calculate) + " /F " +
                   PdfWriter::ref(format) + " >> >>");
    return w.write(root);
}

// Six letter pages and an outline of three top-level entries, the second
// with two children: "First" leads to page 1, "Second" to page 4 through a
// go-to action, "Second.A" to page 2, "Second.B" nowhere, "Third" to page 5.
inline std::string outlineDocument(bool cyclic = false)
{
    PdfWriter w;
    std::vector<int> pages;
    const int outlines = w.reserve(), first = w.reserve(), second = w.reserve(), third = w.reserve(),
              childA = w.reserve(), childB = w.reserve();
    const int root = addPages(w, std::vector<std::string>(6, "0 0 612 792"), {}, &pages, {},
                              "/Outlines " + PdfWriter::ref(outlines));
    auto dest = [&](int page) { return "[" + PdfWriter::ref(pages[size_t(page)]) + " /Fit]"; };
    const std::string up = " /Parent " + PdfWriter::ref(outlines);
    w.set(outlines, "<< /Type /Outlines /First " + PdfWriter::ref(first) + " /Last " + PdfWriter::ref(third) +
                        " /Count 5 >>");
    w.set(first, "<< /Title (First) /Dest " + dest(1) + up + " /Next " + PdfWriter::ref(second) + " >>");
    w.set(second, "<< /Title (Second) /A << /S /GoTo /D " + dest(4) + " >>" + up + " /Prev " + PdfWriter::ref(first) +
                      " /Next " + PdfWriter::ref(third) + " /First " + PdfWriter::ref(childA) + " /Last " +
                      PdfWriter::ref(childB) + " /Count 2 >>");
    w.set(childA, "<< /Title (Second.A) /Dest " + dest(2) + " /Parent " + PdfWriter::ref(second) + " /Next " +
                      PdfWriter::ref(childB) + " >>");
    // A cyclic outline: Second.B names its own ancestor as its first child.
    w.set(childB, "<< /Title (Second.B) /Parent " + PdfWriter::ref(second) + " /Prev " + PdfWriter::ref(childA) +
                      (cyclic ? " /First " + PdfWriter::ref(second) + " /Last " + PdfWriter::ref(second) : std::string()) +
                      " >>");
    w.set(third, "<< /Title (Third) /Dest " + dest(5) + up + " /Prev " + PdfWriter::ref(second) + " >>");
    return w.write(root);
}

} // namespace QeraTest
