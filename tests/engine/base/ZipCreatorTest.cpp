// The ZIP writer, checked by Info-ZIP unzip/zipinfo and python3 zipfile, and
// by the raw record bytes that python's struct reads from its output.

#include "base/FileReadStream.h"
#include "base/ZipArchive.h"
#include "base/ZipCreator.h"
#include "support/TestSupport.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using namespace QeraTest;
using YEX::ZipArchive;
using YEX::ZipArchiveFile;
using YEX::ZipCreator;

namespace {

// Each test writes an archive through ZipCreator and then reads it back with independent readers:
// unzip and zipinfo, a Python script, and usually ZipArchive as well. The script prints raw record
// fields as words, which the fixture's check() turns into maps, and the tests compare those with
// bytes built by hexOf() and le(). The stream buffers at the top stand in for different targets: a
// pipe, a sparse file and a sink that only counts. A target is declared before the ZipCreator that
// writes to it, so it outlives the writer, and its file is read only after the scope holding both
// has ended.
const ZipArchiveFile::CompressionMethod STORED = ZipArchiveFile::COMPRESSION_STORED;
const ZipArchiveFile::CompressionMethod DEFLATE = ZipArchiveFile::COMPRESSION_DEFLATE;

// Prints the raw fields of every local header, directory entry and data
// descriptor, and of the end records, as "key=value" words, one line per
// entry and one for the end; python's zipfile finds the entries and reads
// (and checks) their content.
const char* CHECKER = R"PY(
import os, struct, sys, zipfile
path, outdir, mode = sys.argv[1], sys.argv[2], sys.argv[3]
f = open(path, 'rb')
size = os.path.getsize(path)
def at(off, n):
    f.seek(off)
    return f.read(n)
z = zipfile.ZipFile(path)
if mode != 'end':
    pos = z.start_dir
    for i, info in enumerate(z.infolist()):
        (sig, made, need, flags, method, t, d, crc, cs, us, n, m, k, disk, ia, ea, off) = \
            struct.unpack('<IHHHHHHIIIHHHHHII', at(pos, 46))
        name = at(pos + 46, n)
        extra = at(pos + 46 + n, m)
        pos += 46 + n + m + k
        (lsig, lneed, lflags, lmethod, lt, ld, lcrc, lcs, lus, ln, lm) = \
            struct.unpack('<IHHHHHIIIHH', at(info.header_offset, 30))
        lname = at(info.header_offset + 30, ln)
        lextra = at(info.header_offset + 30 + ln, lm)
        data = info.header_offset + 30 + ln + lm
        words = ['entry', 'name=' + name.hex(), 'lname=' + lname.hex(), 'size=%d' % info.file_size,
                 'csize=%d' % info.compress_size, 'offset=%d' % info.header_offset,
                 'lversion=%d' % lneed, 'lflags=%d' % lflags, 'lmethod=%d' % lmethod, 'lcrc=%d' % lcrc,
                 'lcsize=%d' % lcs, 'lusize=%d' % lus, 'lextra=' + lextra.hex(),
                 'made=%d' % made, 'need=%d' % need, 'cflags=%d' % flags, 'cmethod=%d' % method, 'ccrc=%d' % crc,
                 'ccsize=%d' % cs, 'cusize=%d' % us, 'coffset=%d' % off, 'cextra=' + extra.hex(), 'ext=%d' % ea,
                 'head=' + at(data, min(info.compress_size, 8)).hex(),
                 'after=' + at(data + info.compress_size, 24).hex()]
        print(' '.join(words))
        if mode == 'full' and info.file_size < (1 << 24):
            open(os.path.join(outdir, str(i)), 'wb').write(z.read(info.filename))
    if mode == 'full':
        print('testzip=%s' % z.testzip())
eocd = at(size - 22, 22)
(sig, disk, cdisk, n1, n2, dsize, doff, clen) = struct.unpack('<IHHHHIIH', eocd)
words = ['end', 'count=%d' % n1, 'total=%d' % n2, 'dirsize=%d' % dsize, 'diroffset=%d' % doff,
         'entries=%d' % len(z.infolist())]
loc = at(size - 42, 20) if size >= 42 else b''
if len(loc) == 20 and struct.unpack('<I', loc[:4])[0] == 0x07064b50:
    (lsig, ldisk, roff, disks) = struct.unpack('<IIQI', loc)
    (rsig, rsize, rmade, rneed, rdisk, rcdisk, r1, r2, rdsize, rdoff) = struct.unpack('<IQHHIIQQQQ', at(roff, 56))
    words += ['zip64=1', 'rsig=%d' % rsig, 'rsize=%d' % rsize, 'rmade=%d' % rmade, 'rneed=%d' % rneed,
              'rcount=%d' % r1, 'rtotal=%d' % r2, 'rdirsize=%d' % rdsize, 'rdiroffset=%d' % rdoff, 'disks=%d' % disks]
else:
    words += ['zip64=0']
print(' '.join(words))
)PY";

typedef std::map<std::string, std::string> Fields;

// Entries come in directory order, which is the order of the addEntry calls, so index i here
// matches the extracted file content/i. The testzip field is filled only in mode "full" and stays
// empty otherwise.
struct Report {
    std::vector<Fields> entries;
    Fields end;
    std::string testzip;
};

std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned so that bytes above 0x7F shift to a digit index from 0 to 15;
    // a plain char could be negative. Byte 0xE9 gives "e9", in lower case like the output of
    // Python's hex().
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Gives the low bytes of value, lowest first, as ZIP records store numbers; higher bytes are
// dropped. For 5 GiB (0x140000000) and 8 bytes the result is 00 00 00 40 01 00 00 00.
std::string le(Poco::UInt64 value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

Fields parseWords(const std::string& line) {
    Fields fields;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        // Only words with an equals sign become fields, so the leading "entry" or "end" is
        // dropped. The first sign splits the word, and "lextra=" is kept with an empty value,
        // which lets a test tell an empty block from a missing field. Names travel as hex, so a
        // space in one cannot break a line apart.
        std::size_t eq = word.find('=');
        if (eq != std::string::npos)
            fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fields;
}

// Writes through a pipe into a file: a target that cannot seek or tell.
class PipeBuf : public std::streambuf {
public:
    explicit PipeBuf(const std::string& path) : _pipe(popen(("cat > " + shellQuote(path)).c_str(), "w")) {}
    ~PipeBuf() override { finish(); }
    // Waits until cat has exited, so the file is complete when this returns. The pointer is
    // cleared so that the destructor's own call does not close the pipe twice; a repeated call
    // gives -1. Nothing may be written after it.
    int finish() {
        if (!_pipe)
            return -1;
        int rc = pclose(_pipe);
        _pipe = nullptr;
        return rc;
    }

protected:
    // No put area is set up, so every byte arrives here or in overflow(), and stdio does the
    // buffering. As seekoff() is not overridden, the base class version answers -1 to any seek or
    // tell.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return static_cast<std::streamsize>(fwrite(s, 1, static_cast<std::size_t>(n), _pipe));
    }
    int_type overflow(int_type c) override {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    int sync() override { return fflush(_pipe) == 0 ? 0 : -1; }

private:
    FILE* _pipe;
};

// The target of an archive under test: a file (seekable) or a real pipe
// into "cat" writing that file (not seekable).
class ArchiveTarget {
public:
    ArchiveTarget(const std::string& path, bool seekable) {
        if (seekable) {
            _file.open(path, std::ios::binary | std::ios::trunc);
        } else {
            _pipe.reset(new PipeBuf(path));
            _pipeStream.reset(new std::ostream(_pipe.get()));
        }
    }
    // The same stream must be used for the whole archive. For a file, the data is certain to be on
    // disk only once this object is destroyed, since finish() does not touch the file.
    std::ostream& stream() { return _pipeStream ? *_pipeStream : static_cast<std::ostream&>(_file); }
    // Ends the pipe and gives its exit status (0 for a file).
    int finish() { return _pipe ? _pipe->finish() : 0; }

private:
    std::ofstream _file;
    std::unique_ptr<PipeBuf> _pipe;
    // Declared after the buffer it points to, so it is destroyed before that buffer.
    std::unique_ptr<std::ostream> _pipeStream;
};

// A file target that leaves holes for blocks of zeros, so that an archive
// with an entry of several GiB of zeros takes almost no disk.
class SparseFileBuf : public std::streambuf {
public:
    explicit SparseFileBuf(const std::string& path) : _fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)) {}
    ~SparseFileBuf() override {
        // Seeking past the end does not make a file longer, so a hole at the very end would be
        // lost. Setting the length to the highest position reached makes it count.
        if (ftruncate(_fd, static_cast<off_t>(_end)) != 0) {
        }
        ::close(_fd);
    }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::size_t len = static_cast<std::size_t>(n);
        // If the first byte is zero and each byte equals the one after it, the whole block is
        // zero. A single zero byte also passes, as the comparison then covers no bytes.
        bool zeros = len > 0 && s[0] == 0 && memcmp(s, s + 1, len - 1) == 0;
        // Moving the file position forward in place of writing leaves the hole, which reads back
        // as zeros as long as nothing was written there before.
        off_t pos = zeros ? lseek(_fd, static_cast<off_t>(len), SEEK_CUR) : -1;
        if (!zeros) {
            // A short or failed write reports 0 bytes taken, which makes the ostream above set
            // badbit.
            if (::write(_fd, s, len) != static_cast<ssize_t>(len))
                return 0;
            pos = lseek(_fd, 0, SEEK_CUR);
        }
        // The writer may seek back to complete a local header, which leaves the position far below
        // the end, so only a higher position may move the recorded end.
        _end = std::max(_end, static_cast<Poco::UInt64>(pos));
        return n;
    }
    int_type overflow(int_type c) override {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    // The file has a single position for reading and writing, so the open mode is ignored. A
    // tellp() arrives here as an offset of 0 from the current position.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
        return pos_type(off_type(lseek(_fd, static_cast<off_t>(off), whence)));
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
        return seekoff(off_type(pos), std::ios_base::beg, mode);
    }

private:
    int _fd;
    Poco::UInt64 _end = 0;
};

// Counts what it gets and keeps nothing; it can seek within what it got.
class CountingBuf : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        _pos += static_cast<Poco::UInt64>(n);
        // The position drops when the writer goes back to a header, while the end keeps the
        // highest value reached.
        _end = std::max(_end, _pos);
        return n;
    }
    int_type overflow(int_type c) override {
        if (c != traits_type::eof())
            xsputn(nullptr, 1);
        return traits_type::not_eof(c);
    }
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        // The base is signed because an offset from the current position or the end may be
        // negative.
        Poco::Int64 base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? Poco::Int64(_pos) : Poco::Int64(_end);
        _pos = static_cast<Poco::UInt64>(base + off);
        return pos_type(off_type(_pos));
    }
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
        return seekoff(off_type(pos), std::ios_base::beg, mode);
    }

private:
    Poco::UInt64 _pos = 0;
    Poco::UInt64 _end = 0;
};

// Writes n bytes of zeros in 1 MiB pieces.
void writeZeros(std::ostream& out, Poco::UInt64 n) {
    static const std::string block(1 << 20, '\0');
    while (n > 0) {
        // The minimum is taken in 64 bits before narrowing, as n may not fit a 32-bit size_t. For
        // 4 GiB + 1 the loop writes 4096 full blocks and then a single byte.
        std::size_t piece = static_cast<std::size_t>(std::min<Poco::UInt64>(n, block.size()));
        out.write(block.data(), static_cast<std::streamsize>(piece));
        n -= piece;
    }
}

// The name is given in UTF-8, while the archive is expected to hold windows-1252 bytes, so the two
// can differ.
struct Entry {
    std::string name;
    std::string content;
    ZipArchiveFile::CompressionMethod method;
    std::string storedName; // the name bytes expected in the archive
};

} // namespace

class ZipCreatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a machine without the
        // tools shows a failed test and not a skipped one.
        if (!haveProgram("unzip") || !haveProgram("zipinfo") || !haveProgram("python3"))
            FAIL() << "unzip, zipinfo and python3 are needed (scripts/setup installs them)";
    }

    // Runs the script and sorts its output lines by their first word. Mode "full" also reads the
    // content and writes each entry below 16 MiB to content/<index>; "records" reads only the
    // headers, which suits huge entries; "end" leaves out the entries and reports just the end
    // records.
    Report check(const std::string& path, const std::string& mode = "full") {
        Report report;
        const std::string out = dir.file("content");
        // A test may call this several times, so the folder is emptied first; otherwise files from
        // an earlier archive could satisfy a later comparison.
        runShell("rm -rf " + shellQuote(out) + " && mkdir -p " + shellQuote(out));
        CommandResult r = runPython(dir.path(), CHECKER, {path, out, mode});
        // An ASSERT cannot be used in a function that returns a value. If the script fails, the
        // report stays incomplete and the caller's own checks on it fail too.
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::istringstream lines(r.output);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("entry ", 0) == 0)
                report.entries.push_back(parseWords(line));
            else if (line.rfind("end ", 0) == 0)
                report.end = parseWords(line);
            else if (line.rfind("testzip=", 0) == 0)
                report.testzip = line.substr(8);
        }
        return report;
    }

    // The names go to the shell unquoted, so one string can list several entries separated by
    // spaces. When names are given, only the exit code of the test run is judged, not its summary
    // text.
    void expectUnzipAccepts(const std::string& path, const std::string& names = "") {
        CommandResult t = runShell("unzip -t " + shellQuote(path) + " " + names);
        EXPECT_EQ(t.exitCode, 0) << t.output;
        if (names.empty())
            EXPECT_NE(t.output.find("No errors detected"), std::string::npos) << t.output;
        // Makes zipinfo walk the whole directory in detail; only its exit code matters here.
        CommandResult v = runShell("zipinfo -v " + shellQuote(path) + " >/dev/null");
        EXPECT_EQ(v.exitCode, 0) << v.output;
    }

    TempDir dir;
};

TEST_F(ZipCreatorTest, WritesArchivesThatUnzipAndPythonAccept) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + " of a text that compresses well\n";
    std::string random;
    unsigned state = 12345;
    for (int i = 0; i < 100000; ++i) {
        // The fixed seed gives the same bytes on every run. The top byte is used because the low
        // bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        random += static_cast<char>(state >> 24);
    }
    // The checks further down pick entries by their position in this list, such as 2 for the
    // random data and 6 and 7 for the converted names, so inserting or reordering items means
    // adapting those indexes.
    const std::vector<Entry> entries = {
        {"text.txt", text, STORED, "text.txt"},
        {"text-deflated.txt", text, DEFLATE, "text-deflated.txt"},
        {"random.bin", random, DEFLATE, "random.bin"}, // deflate makes it slightly larger
        {"empty-stored", "", STORED, "empty-stored"},
        {"empty-deflated", "", DEFLATE, "empty-deflated"},
        {"folder/", "", STORED, "folder/"},
        {"folder/caf\xC3\xA9.txt", "latte", DEFLATE, "folder/caf\xE9.txt"}, // windows-1252
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "x", STORED, "??.txt"},            // not in windows-1252
    };

    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "file" : "pipe");
        const std::string path = dir.file(seekable ? "file.zip" : "pipe.zip");
        {
            ArchiveTarget target(path, seekable);
            ZipCreator zip(target.stream(), seekable);
            for (const auto& e : entries) {
                // Nothing ends an entry explicitly: the next addEntry, or close for the last one,
                // does so. An empty entry gets no write call at all. The 100000 random bytes go
                // out as twelve pieces of 7777 and one of 6676.
                zip.addEntry(e.name, e.content.size(), e.method);
                // Pieces that do not fit the writer's buffer evenly.
                for (std::size_t at = 0; at < e.content.size(); at += 7777)
                    zip.write(e.content.data() + at, static_cast<std::streamsize>(std::min<std::size_t>(7777, e.content.size() - at)));
            }
            // This has to come before finish(), since the directory and end records must still
            // pass through the pipe. The writer is destroyed after the pipe has ended, and its
            // destructor must find nothing left to write.
            zip.close();
            ASSERT_TRUE(zip.good());
            EXPECT_EQ(target.finish(), 0);
        }
        expectUnzipAccepts(path);
        Report report = check(path);
        EXPECT_EQ(report.testzip, "None");
        ASSERT_EQ(report.entries.size(), entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Fields& f = report.entries[i];
            const Entry& e = entries[i];
            SCOPED_TRACE(e.name);
            // The extracted files are named by index and not by entry name, so "folder/" and the
            // converted names need no special handling on disk.
            EXPECT_EQ(readFile(dir.file("content/" + std::to_string(i))), e.content);
            EXPECT_EQ(f.at("name"), hexOf(e.storedName));
            EXPECT_EQ(f.at("lname"), hexOf(e.storedName));
            EXPECT_EQ(f.at("cmethod"), e.method == DEFLATE ? "8" : "0");
            EXPECT_EQ(f.at("lmethod"), f.at("cmethod"));
            // These fields hold ten times a version of the ZIP specification: 10 is 1.0, and
            // entries that need Zip64 have 45, for 4.5.
            EXPECT_EQ(f.at("made"), "10");
            EXPECT_EQ(f.at("need"), "10");
            EXPECT_EQ(f.at("lversion"), "10");
            // The directory shows no flags for either target, although the local header of a piped
            // entry has bit 3 set.
            EXPECT_EQ(f.at("cflags"), "0");
            EXPECT_EQ(f.at("ext"), "32");
            EXPECT_EQ(f.at("lextra"), "");
            EXPECT_EQ(f.at("cextra"), "");
            if (seekable) {
                // The local header was completed in place.
                EXPECT_EQ(f.at("lflags"), "0");
                EXPECT_EQ(f.at("lcrc"), f.at("ccrc"));
                EXPECT_EQ(f.at("lcsize"), f.at("ccsize"));
                EXPECT_EQ(f.at("lusize"), f.at("cusize"));
            } else {
                // Flag bit 3, and a data descriptor with the real values after the data.
                EXPECT_EQ(f.at("lflags"), "8");
                EXPECT_EQ(f.at("lcrc"), "0");
                // The first 32 hex digits are 16 bytes: the signature, the CRC, the compressed
                // size and the uncompressed size, 4 bytes each.
                EXPECT_EQ(f.at("after").substr(0, 32),
                          hexOf("PK\x07\x08" + le(std::stoul(f.at("ccrc")), 4) + le(std::stoul(f.at("ccsize")), 4) +
                                le(std::stoul(f.at("cusize")), 4)));
            }
        }
        // The compressor's bytes for empty input: one empty final block.
        EXPECT_EQ(report.entries[4].at("csize"), "2");
        // The low bits of 03 are the final-block flag and the fixed Huffman code type. The
        // end-of-block code is seven more zero bits, so ten bits in all fill two bytes.
        EXPECT_EQ(report.entries[4].at("head"), "0300");
        EXPECT_EQ(report.entries[3].at("csize"), "0");
        EXPECT_GT(std::stoul(report.entries[2].at("csize")), random.size());
        EXPECT_EQ(report.end.at("zip64"), "0");
        EXPECT_EQ(report.end.at("count"), std::to_string(entries.size()));

        // And our own reader gets the same back.
        YEX::FileReadStream stream(path);
        ZipArchive archive(stream);
        ASSERT_EQ(archive.entries.size(), entries.size());
        EXPECT_EQ(archive.entries[6].name, "folder/caf\xC3\xA9.txt");
        // Each of the two characters takes three bytes in UTF-8 but becomes a single question
        // mark.
        EXPECT_EQ(archive.entries[7].name, "??.txt");
        // Stops before entries 6 and 7, whose stored name bytes differ from the names they were
        // added under; their names are checked just above.
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(archive.getFileAsString(entries[i].name), entries[i].content);
        EXPECT_NO_THROW(archive.verify());
    }
}

TEST_F(ZipCreatorTest, AnArchiveWithoutEntriesIsTheEndRecordAlone) {
    for (bool seekable : {true, false}) {
        std::ostringstream target;
        {
            ZipCreator zip(target, seekable);
        } // closed by the destructor
        // The end record is 22 bytes: a 4-byte signature and 18 bytes of counts, sizes, offset and
        // comment length, all zero here. The explicit lengths keep the zero bytes in the strings.
        EXPECT_EQ(target.str(), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    }
    const std::string path = dir.file("empty.zip");
    {
        std::ofstream file(path, std::ios::binary);
        ZipCreator zip(file, true);
        zip.close();
        zip.close(); // a second close does nothing
    }
    EXPECT_EQ(check(path).end.at("entries"), "0");
}

// The second entry is too big for 32-bit sizes and the third starts too far in for a 32-bit
// offset, so each shows a different Zip64 case in one archive.
TEST_F(ZipCreatorTest, WritesZip64RecordsForAnEntryOf5GiBAndOffsetsBeyond4GiB) {
    const Poco::UInt64 big = 5ull << 30;
    const std::string path = dir.file("big.zip");
    {
        // Destruction runs from the writer back to this buffer, whose destructor sets the final
        // file length, so the archive is complete only after the scope.
        SparseFileBuf buf(path);
        std::ostream target(&buf);
        ZipCreator zip(target, true);
        zip.addEntry("first.txt", 5, DEFLATE);
        zip << "first";
        // Stored on purpose: deflate would shrink the zeros to a few megabytes, and neither the
        // compressed size nor the next entry's offset would pass 4 GiB.
        zip.addEntry("big.bin", big, STORED);
        writeZeros(zip, big);
        zip.addEntry("after.txt", 17, DEFLATE);
        zip << "after the big one";
        zip.close();
        ASSERT_TRUE(zip.good());
    }

    expectUnzipAccepts(path, "first.txt after.txt"); // not the 5 GiB of zeros
    CommandResult info = runShell("zipinfo -v " + shellQuote(path));
    EXPECT_NE(info.output.find("5368709120 bytes"), std::string::npos) << info.output;

    // Mode "records" spares Python from reading and checking the 5 GiB of content.
    Report report = check(path, "records");
    ASSERT_EQ(report.entries.size(), 3u);
    const Fields& b = report.entries[1];
    const std::string sizes = le(big, 8) + le(big, 8);
    EXPECT_EQ(b.at("size"), std::to_string(big));
    EXPECT_EQ(b.at("lversion"), "45");
    // 4294967295 is 0xFFFFFFFF, the marker that sends a reader to the Zip64 block for the real
    // value.
    EXPECT_EQ(b.at("lcsize"), "4294967295");
    EXPECT_EQ(b.at("lusize"), "4294967295");
    // The block is the id 1, the length 16 and two 8-byte sizes, which are equal because the entry
    // is stored. The length given to the string constructor is needed, as the literal contains
    // zero bytes.
    EXPECT_EQ(b.at("lextra"), hexOf(std::string("\x01\x00\x10\x00", 4) + sizes));
    EXPECT_EQ(b.at("made"), "45");
    EXPECT_EQ(b.at("need"), "45");
    EXPECT_EQ(b.at("ccsize"), "4294967295");
    EXPECT_EQ(b.at("cusize"), "4294967295");
    EXPECT_EQ(b.at("cextra"), hexOf(std::string("\x01\x00\x10\x00", 4) + sizes));

    const Fields& a = report.entries[2];
    const Poco::UInt64 offset = std::stoull(a.at("offset"));
    EXPECT_GT(offset, big);
    EXPECT_EQ(a.at("lversion"), "10");
    EXPECT_EQ(a.at("lextra"), "");
    // Only the offset is out of range for this small entry, so its directory block holds just
    // those 8 bytes. A local header does not record its own offset and therefore stays in the
    // classic form.
    EXPECT_EQ(a.at("coffset"), "4294967295");
    EXPECT_EQ(a.at("need"), "45");
    EXPECT_EQ(a.at("cextra"), hexOf(std::string("\x01\x00\x08\x00", 4) + le(offset, 8)));

    const Fields& end = report.end;
    EXPECT_EQ(end.at("zip64"), "1");
    EXPECT_EQ(end.at("diroffset"), "4294967295");
    // The count still fits its 16-bit field and keeps its real value; the marker stands only in
    // the offset field.
    EXPECT_EQ(end.at("count"), "3");
    // The record is 56 bytes long, but its size field leaves out the signature and itself, which
    // are 12 bytes.
    EXPECT_EQ(end.at("rsize"), "44");
    EXPECT_EQ(end.at("rmade"), "45");
    EXPECT_EQ(end.at("rneed"), "45");
    EXPECT_EQ(end.at("rcount"), "3");
    EXPECT_EQ(end.at("rtotal"), "3");
    EXPECT_EQ(end.at("disks"), "1");
    EXPECT_GT(std::stoull(end.at("rdiroffset")), offset);

    CommandResult content = runPython(dir.path(), "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                                  "sys.stdout.write(z.read('after.txt').decode())\n",
                                      {path});
    EXPECT_EQ(content.output, "after the big one");

    YEX::FileReadStream stream(path);
    ZipArchive archive(stream);
    EXPECT_TRUE(archive.isZip64());
    ASSERT_EQ(archive.entries.size(), 3u);
    EXPECT_EQ(archive.entries[1].uncompressedSize, big);
    // The reader must take the offset from the Zip64 block, since the classic field holds only the
    // marker.
    EXPECT_EQ(archive.entries[2].localHeaderOffset, offset);
    EXPECT_EQ(archive.getFileAsString("after.txt"), "after the big one");
}

// It takes long, and must: the end records change only beyond 65,535
// entries, so each archive holds that many, on both sides of the limit, and
// Info-ZIP and python's zipfile each read every entry of both.
TEST_F(ZipCreatorTest, WritesZip64EndRecordsBeyond65535Entries) {
    for (std::size_t count : {65535u, 65536u}) {
        SCOPED_TRACE(count);
        const std::string path = dir.file("many.zip");
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            ZipCreator zip(file, true);
            for (std::size_t i = 0; i < count; ++i) {
                zip.addEntry("f" + std::to_string(i), 1, STORED);
                // The letters cycle with the index, so reading the last entry also shows that its
                // offset leads to the right data.
                zip.put(static_cast<char>('a' + i % 26));
            }
        }
        // The writer's destructor has closed the archive at the end of the scope above, and the
        // file stream was closed after it.
        CommandResult t = runShell("unzip -tq " + shellQuote(path));
        EXPECT_EQ(t.exitCode, 0) << t.output.substr(0, 2000);
        CommandResult py = runPython(dir.path(), R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
names = z.namelist()
print(len(names), z.testzip(), z.read(names[-1]).decode(), names[-1])
)PY",
                                     {path});
        const std::size_t last = count - 1;
        // The expected lines are "65535 None o f65534" and "65536 None p f65535": 65534 leaves
        // remainder 14 when divided by 26, and 65535 leaves 15.
        EXPECT_EQ(py.output, std::to_string(count) + " None " + std::string(1, static_cast<char>('a' + last % 26)) +
                                 " f" + std::to_string(last) + "\n");
        Report report = check(path, "end");
        const bool zip64 = count > 65535;
        EXPECT_EQ(report.end.at("zip64"), zip64 ? "1" : "0");
        // Both archives show 65535 here, once as the true count and once as the marker 0xFFFF, so
        // only the presence of the Zip64 records tells them apart.
        EXPECT_EQ(report.end.at("count"), "65535");
        EXPECT_EQ(report.end.at("total"), "65535");
        if (zip64) {
            EXPECT_EQ(report.end.at("rcount"), std::to_string(count));
            // The directory starts only a few megabytes in, yet the classic offset field holds the
            // marker as well, so readers take the offset from the Zip64 record.
            EXPECT_EQ(report.end.at("diroffset"), "4294967295");
        }
    }
}

TEST_F(ZipCreatorTest, EntriesThatMayNeed64BitSizesKeepOneHeaderLength) {
    // Deflate can make data slightly larger: an entry declared close to 4 GiB
    // gets the Zip64 form from its first header on, and so does an entry
    // declared at 4 GiB or more, whatever it really receives.
    struct Case {
        const char* name;
        // 4294000000 lies 967,295 below the 32-bit maximum. Stored data of that size still fits,
        // whereas deflate could grow past the limit, so the method decides which header the entry
        // gets.
        Poco::UInt64 declared;
        ZipArchiveFile::CompressionMethod method;
        bool zip64;
    } cases[] = {
        {"deflate-near-4g", 4294000000ull, DEFLATE, true},
        {"stored-near-4g", 4294000000ull, STORED, false},
        {"stored-5g", 5ull << 30, STORED, true},
        {"deflate-5g", 5ull << 30, DEFLATE, true},
        {"deflate-small", 1000, DEFLATE, false},
    };
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "file" : "pipe");
        const std::string path = dir.file("declared.zip");
        {
            ArchiveTarget target(path, seekable);
            ZipCreator zip(target.stream(), seekable);
            for (const auto& c : cases) {
                zip.addEntry(c.name, c.declared, c.method);
                // Each entry receives a few bytes, 20 for "stored-5g", far from what was declared.
                // Receiving less than declared is no error; the declared size only settles the
                // form of the header.
                zip << "content of " << c.name;
            }
            // The pipe is not finished by hand here: its buffer's destructor waits for cat when
            // the scope ends.
            zip.close();
        }
        expectUnzipAccepts(path);
        Report report = check(path);
        EXPECT_EQ(report.testzip, "None");
        ASSERT_EQ(report.entries.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            const Case& c = cases[i];
            const Fields& f = report.entries[i];
            SCOPED_TRACE(c.name);
            const std::string content = std::string("content of ") + c.name;
            EXPECT_EQ(readFile(dir.file("content/" + std::to_string(i))), content);
            // Forty hex digits are 20 bytes: 4 for the id and length and 16 for two 64-bit sizes.
            // The directory entry keeps this block even though the real sizes would fit 32 bits.
            EXPECT_EQ(f.at("lextra").size(), c.zip64 ? 40u : 0u);
            EXPECT_EQ(f.at("cextra").size(), c.zip64 ? 40u : 0u);
            EXPECT_EQ(f.at("lversion"), c.zip64 ? "45" : "10");
            if (!seekable) {
                // The data descriptor has 64-bit sizes exactly when the header has the Zip64 block.
                const std::string sizes = c.zip64 ? le(std::stoull(f.at("csize")), 8) + le(content.size(), 8)
                                                  : le(std::stoull(f.at("csize")), 4) + le(content.size(), 4);
                // Signature and CRC take 16 hex digits, and each byte of the sizes takes two more.
                // With 64-bit sizes that makes 48 digits, exactly the 24 bytes the script prints
                // after the data.
                EXPECT_EQ(f.at("after").substr(0, 16 + 2 * sizes.size()),
                          hexOf("PK\x07\x08" + le(std::stoul(f.at("ccrc")), 4) + sizes));
            }
        }
        YEX::FileReadStream stream(path);
        ZipArchive archive(stream);
        EXPECT_NO_THROW(archive.verify());
        EXPECT_EQ(archive.getFileAsString("stored-5g"), "content of stored-5g");
    }
}

TEST_F(ZipCreatorTest, AnEntryOutgrowingItsClassicHeaderFailsInsteadOfCorrupting) {
    // Declared as 10 bytes but given more than 4 GiB: the header written first
    // has no room for the Zip64 block that the real sizes need.
    CountingBuf sink;
    std::ostream target(&sink);
    ZipCreator zip(target, true);
    zip.addEntry("liar.bin", 10, STORED);
    // One byte more than 4 GiB cannot be written in a 32-bit size field. The sink only counts, so
    // this costs neither disk nor memory.
    writeZeros(zip, (4ull << 30) + 1);
    try {
        // The real size is settled when the entry ends, which for the last entry is here, so the
        // error reaches the caller directly and not as a stream state.
        zip.close();
        FAIL() << "no exception";
    } catch (const Poco::DataException& e) {
        EXPECT_EQ(e.message(), "Entry larger than its declared size: liar.bin");
    }
}

TEST_F(ZipCreatorTest, BytesWithoutAnEntryFailWithNoFileCreated) {
    const std::string path = dir.file("guarded.zip");
    {
        std::ofstream file(path, std::ios::binary);
        ZipCreator zip(file, true);
        zip << "stray";
        // An ostream catches an exception thrown by its buffer and sets badbit, so by default the
        // caller sees only the state.
        EXPECT_TRUE(zip.bad());
        // The state has to be cleared before the mask is set, because exceptions() throws at once
        // if a masked bit is already on. With badbit masked, write() passes on the buffer's
        // original exception, whose message can then be checked.
        zip.clear();
        zip.exceptions(std::ios::badbit);
        try {
            zip.write("stray", 5);
            FAIL() << "no exception";
        } catch (const Poco::FileException& e) {
            EXPECT_EQ(e.message(), "No file created");
        }
        zip.clear();
        // With the mask off again, the late write below sets badbit and does not throw.
        zip.exceptions(std::ios::goodbit);

        // The name length is a 16-bit field in the ZIP headers, so at most 65,535 bytes fit.
        EXPECT_THROW(zip.addEntry(std::string(70000, 'n'), 1, STORED), Poco::InvalidArgumentException);
        EXPECT_THROW(zip.addEntry("x", 1, ZipArchiveFile::COMPRESSION_UNSUPPORTED), Poco::InvalidArgumentException);
        zip.addEntry("a.txt", 3, STORED);
        zip << "abc";
        zip.close();
        EXPECT_TRUE(zip.good());
        // After close the writer is back to having no entry: bytes fail as they did at the start,
        // and a new entry is refused with an exception of its own.
        zip << "late";
        EXPECT_TRUE(zip.bad());
        EXPECT_THROW(zip.addEntry("b.txt", 1, STORED), Poco::IllegalStateException);
    }
    // The stray bytes went nowhere.
    expectUnzipAccepts(path);
    Report report = check(path);
    ASSERT_EQ(report.entries.size(), 1u);
    EXPECT_EQ(readFile(dir.file("content/0")), "abc");
    // The first header starts at byte 0, so neither the stray bytes nor the two refused entries
    // left anything in the file.
    EXPECT_EQ(report.entries[0].at("offset"), "0");
}

TEST_F(ZipCreatorTest, AFailingTargetIsReported) {
    // /dev/full takes nothing: its errors reach the writer's caller.
    std::ofstream full("/dev/full", std::ios::binary);
    ASSERT_TRUE(full.is_open());
    ZipCreator zip(full, false);
    zip.addEntry("a.txt", 5, DEFLATE);
    zip << "hello";
    // The file stream buffers, so an archive this small may not meet the device's error until it
    // is flushed. The error has to surface in close, the last call whose failure a caller can see.
    EXPECT_THROW(zip.close(), Poco::WriteFileException);
}
