// Package files for the identification and scanning tests, written by the
// independent ZIP tools (python3 zipfile, Info-ZIP zip) from entries given
// as name and bytes, and the XML texts of the package formats.
#pragma once

#include "support/TestSupport.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace QeraTest {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The message of the Poco exception that the call throws, without the
// argument that some add after ": " ("" when none).
template <typename F>
std::string messageOf(F call) {
    try {
        call();
    } catch (const Poco::Exception& e) {
        const std::string message = e.message();
        return message.substr(0, message.find(": "));
    }
    return std::string();
}

// The whole message of the Poco exception that the call throws, with any
// argument ("" when none).
template <typename F>
std::string wholeMessageOf(F call) {
    try {
        call();
    } catch (const Poco::Exception& e) {
        return e.message();
    }
    return std::string();
}

// Writes the entries into a fresh staging folder (below work) as files.
inline std::string stageEntries(const std::string& work, const Entries& entries) {
    static int counter = 0;
    const std::string stage = work + "/stage" + std::to_string(++counter);
    Poco::File(stage).createDirectories();
    for (const auto& entry : entries) {
        Poco::Path path(stage + "/" + entry.first);
        Poco::File(path.parent()).createDirectories();
        writeFile(path.toString(), entry.second);
    }
    return stage;
}

// A ZIP made by python3 zipfile, deflated or stored, entries in the given order.
inline void pythonZip(const std::string& work, const std::string& zipPath, const Entries& entries,
                      bool deflate = true) {
    Poco::File(work).createDirectories();
    const std::string stage = stageEntries(work, entries);
    std::vector<std::string> args = {zipPath, deflate ? "deflate" : "store", stage};
    for (const auto& entry : entries) {
        args.push_back(entry.first);
    }
    const CommandResult r = runPython(work,
                                      "import sys, zipfile\n"
                                      "out, method, stage = sys.argv[1:4]\n"
                                      "m = zipfile.ZIP_DEFLATED if method == 'deflate' else zipfile.ZIP_STORED\n"
                                      "with zipfile.ZipFile(out, 'w', m) as z:\n"
                                      "    for name in sys.argv[4:]:\n"
                                      "        z.write(stage + '/' + name, name)\n",
                                      args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// One entry of paddedZip: its text followed by a run of that many spaces.
struct PaddedEntry {
    std::string name;
    std::string text;
    std::size_t padding;
};

// A deflated ZIP made by python3 zipfile whose entries may be padded with
// long runs of spaces: megabytes that deflate to a few kilobytes, generated
// by python itself rather than staged as files.
inline void paddedZip(const std::string& work, const std::string& zipPath, const std::vector<PaddedEntry>& entries) {
    Poco::File(work).createDirectories();
    std::vector<std::string> args = {zipPath};
    for (const PaddedEntry& entry : entries) {
        args.push_back(entry.name);
        args.push_back(entry.text);
        args.push_back(std::to_string(entry.padding));
    }
    const CommandResult r = runPython(work,
                                      "import os, sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                      "    a = sys.argv[2:]\n"
                                      "    for i in range(0, len(a), 3):\n"
                                      "        z.writestr(a[i], os.fsencode(a[i + 1]) + b' ' * int(a[i + 2]))\n",
                                      args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// A ZIP made by Info-ZIP zip from the staged folder (with folder entries).
inline void infoZip(const std::string& work, const std::string& zipPath, const Entries& entries) {
    Poco::File(work).createDirectories();
    const std::string stage = stageEntries(work, entries);
    const CommandResult r = runShell("cd " + shellQuote(stage) + " && zip -q -r -X " + shellQuote(zipPath) + " .");
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

inline std::string versionXml(const std::string& video, const std::string& audio) {
    std::string xml = "<?xml version=\"1.0\"?>\n<versioninfo>";
    if (!video.empty()) {
        xml += "<videoformat>" + video + "</videoformat>";
    }
    if (!audio.empty()) {
        xml += "<audioformat>" + audio + "</audioformat>";
    }
    return xml + "</versioninfo>\n";
}

// "" leaves the version attribute out.
inline std::string audioXml(const std::string& version) {
    return "<VellAudio" + (version.empty() ? std::string() : " version=\"" + version + "\"") +
           "><Chapters/></VellAudio>";
}

inline std::string packageXml(const std::string& version) {
    return "<VellContent" + (version.empty() ? std::string() : " version=\"" + version + "\"") + "/>";
}

inline std::string containerXml(const std::string& opfPath) {
    return "<?xml version=\"1.0\"?>\n"
           "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
           "<rootfiles>"
           "<rootfile full-path=\"" +
           opfPath + "\" media-type=\"application/oebps-package+xml\"/>"
                     "</rootfiles></container>";
}

inline std::string opfXml(const std::string& title, const std::string& creator, const std::string& date,
                          const std::string& coverId, const std::string& coverHref) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
           "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:title>" +
           title + "</dc:title><dc:creator>" + creator + "</dc:creator><dc:date>" + date +
           "</dc:date><meta name=\"cover\" content=\"" + coverId +
           "\"/></metadata>"
           "<manifest><item id=\"text\" href=\"text.xhtml\" media-type=\"application/xhtml+xml\"/>"
           "<item id=\"" +
           coverId + "\" href=\"" + coverHref +
           "\" media-type=\"image/jpeg\"/></manifest></package>";
}

// "INFO/content.xml"; the texts go in as given (bytes of any encoding).
inline std::string contentXml(const std::string& encoding, const std::string& title, const std::string& year,
                              const std::string& director, const std::string& picture,
                              const std::string& customData = std::string()) {
    return "<Movie><Info><TextEncoding>" + encoding + "</TextEncoding></Info><Titles><Original>" + title +
           "</Original></Titles>" + (year.empty() ? std::string() : "<Year>" + year + "</Year>") + "<Director>" +
           director + "</Director><Picture>" + picture + "</Picture><CustomData>" + customData +
           "</CustomData></Movie>";
}

// An EPUB book as Info-ZIP packs it (folder entries included): the title
// "Der Prüfer" by "Ada Writer" of 2011-05-04, whose cover id carries a
// quote, with the cover OEBPS/images/cover.jpg (EPUB_COVER_BYTES).
const char* const EPUB_COVER_BYTES = "\xFF\xD8jpeg bytes\xFF\xD9";

inline void epubBook(const std::string& work, const std::string& zipPath) {
    infoZip(work, zipPath,
            {{"mimetype", "application/epub+zip"},
             {"META-INF/container.xml", containerXml("OEBPS/content.opf")},
             {"OEBPS/content.opf", opfXml("Der Pr\xC3\xBC" "fer", "Ada Writer", "2011-05-04", "cov'er",
                                          "images/cover.jpg")},
             {"OEBPS/images/cover.jpg", EPUB_COVER_BYTES}});
}

// The package document of an EPUB book (to be stored at OEBPS/content.opf)
// whose spine lists the items given as id and href; with a table of
// contents, the manifest item "ncx" names "toc.ncx" and the spine says so.
inline std::string bookOpf(const std::vector<std::pair<std::string, std::string>>& spine, bool withToc = true) {
    std::string manifest = "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
    std::string refs;
    for (const auto& item : spine) {
        manifest += "<item id=\"" + item.first + "\" href=\"" + item.second +
                    "\" media-type=\"application/xhtml+xml\"/>";
        refs += "<itemref idref=\"" + item.first + "\"/>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
           "version=\"2.0\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Book</dc:title>"
           "</metadata><manifest>" +
           manifest + "</manifest><spine" + (withToc ? " toc=\"ncx\"" : "") + ">" + refs + "</spine></package>";
}

// One navPoint of a table of contents with its children; an empty label
// gives an empty text element.
inline std::string navPoint(const std::string& label, const std::string& src, const std::string& children = "") {
    return "<navPoint id=\"n\"><navLabel><text>" + label + "</text></navLabel><content src=\"" + src + "\"/>" +
           children + "</navPoint>";
}

// A table of contents (NCX) whose navigation map holds the navPoints.
inline std::string ncxXml(const std::string& navPoints) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
           "version=\"2005-1\"><head/><docTitle><text>Book</text></docTitle><navMap>" +
           navPoints + "</navMap></ncx>";
}

// An EPUB book written by python3 zipfile: its mimetype, a container that
// names OEBPS/content.opf, and the entries.
inline void bookZip(const std::string& work, const std::string& zipPath, const Entries& entries) {
    Entries all = {{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", containerXml("OEBPS/content.opf")}};
    all.insert(all.end(), entries.begin(), entries.end());
    pythonZip(work, zipPath, all);
}

} // namespace QeraTest
