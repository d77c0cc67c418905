// The ZIP reader against archives made by Info-ZIP zip and python3 zipfile
// (and, for malformed and edge-case records, byte by byte by python's struct).

#include "base/FileReadStream.h"
#include "base/ZipArchive.h"
#include "support/TestSupport.h"

#include <Poco/Event.h>
#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

using namespace QeraTest;
using YEX::ZipArchive;
using YEX::ZipArchiveFile;
using YEX::ZipArchiveFileInputStream;

namespace {

// Builds archives byte by byte from JSON descriptions, so that every field
// can be set to what a test needs (python struct, not our writer). One run
// builds many, since starting python costs far more than building.
const char* BUILDER = R"PY(
import json, struct, sys, zlib
def make(layout):
    out = bytearray()
    central = bytearray()
    def raw_deflate(data):
        c = zlib.compressobj(6, zlib.DEFLATED, -15)
        return c.compress(data) + c.flush()
    def data_of(e):
        if 'data_hex' in e: return bytes.fromhex(e['data_hex'])
        if 'data_len' in e: return bytes((i * 7 + 3) & 0xFF for i in range(e['data_len']))
        return e.get('data', '').encode()
    for e in layout['entries']:
        name = bytes.fromhex(e['name_hex']) if 'name_hex' in e else e.get('name', 'x').encode('utf-8')
        data = data_of(e)
        method = e.get('method', 0)
        comp = raw_deflate(data) if method == 8 else data
        if 'comp_hex' in e: comp = bytes.fromhex(e['comp_hex'])
        if 'comp_cut' in e: comp = comp[:e['comp_cut']]
        crc = e.get('crc', zlib.crc32(data))
        flags = e.get('flags', 0)
        offset = len(out)
        lextra = bytes.fromhex(e.get('local_extra_hex', ''))
        out += struct.pack('<IHHHHHIIIHH', e.get('local_sig', 0x04034b50), 20, flags, method, 0, 0x21,
                           crc, len(comp), len(data), len(name), len(lextra)) + name + lextra + comp
        extra = bytes.fromhex(e.get('extra_before_hex', ''))
        if 'zip64' in e:
            values = e['zip64']
            extra += struct.pack('<HH', 1, e.get('zip64_size', 8 * len(values))) + b''.join(struct.pack('<Q', v) for v in values)
        extra += bytes.fromhex(e.get('extra_after_hex', ''))
        comment = e.get('comment', '').encode()
        central += struct.pack('<IHHHHHHIIIHHHHHII', e.get('central_sig', 0x02014b50), 20, 20, flags, method,
                               e.get('time', 0), e.get('date', 0x21), crc,
                               e.get('csize', len(comp)), e.get('usize', len(data)),
                               e.get('name_len', len(name)), e.get('extra_len', len(extra)), len(comment), 0, 0, 0,
                               e.get('offset', offset)) + name + extra + comment
    directory_offset = len(out)
    out += central
    count = layout.get('count', len(layout['entries']))
    if 'zip64_end' in layout:
        z = layout['zip64_end']
        record_offset = len(out)
        out += struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, z.get('count', count), z.get('count', count),
                           z.get('size', len(central)), z.get('offset', directory_offset))
        out += struct.pack('<IIQI', 0x07064b50, 0, z.get('locator', record_offset), 1)
    comment = layout.get('comment', '').encode()
    out += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count & 0xFFFF, count & 0xFFFF, layout.get('dir_size', len(central)),
                       layout.get('dir_offset', directory_offset), len(comment)) + comment
    if 'cut_end' in layout: out = out[:-layout['cut_end']]
    return out
# Arguments: pairs of a layout file and the archive to write.
for i in range(1, len(sys.argv), 2):
    open(sys.argv[i + 1], 'wb').write(make(json.load(open(sys.argv[i]))))
)PY";

// Lists an archive as python's zipfile reads it: one line per entry.
const char* LISTER = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print('%s|%d|%d|%d|%d|%04d-%02d-%02d %02d:%02d:%02d' % ((i.filename, i.file_size, i.compress_size,
              i.compress_type, i.CRC) + i.date_time))
)PY";

// Writes the low byte first, as ZIP stores its 16-bit numbers, so 5 gives 0500. Only the lower 16
// bits of v are used.
std::string hex16(unsigned v) {
    char b[8];
    snprintf(b, sizeof b, "%02x%02x", v & 0xFF, (v >> 8) & 0xFF);
    return b;
}

// Must print exactly the fields and layout of LISTER, because the tests compare the joined lines
// with its output as one string.
std::string entryLine(const ZipArchiveFile& e) {
    const Poco::DateTime& t = e.modificationTime;
    char when[32];
    snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year(), t.month(), t.day(), t.hour(), t.minute(),
             t.second());
    // Anything but deflate prints as 0, an unsupported method included, so the line is meaningful
    // only for archives of stored and deflated entries.
    int method = e.compressionMethod == ZipArchiveFile::COMPRESSION_DEFLATE ? 8 : 0;
    return e.name + "|" + std::to_string(e.uncompressedSize) + "|" + std::to_string(e.compressedSize) + "|" +
           std::to_string(method) + "|" + std::to_string(e.crc32) + "|" + when;
}

// Copies from the buffer directly, so the state flags of in are not updated. An empty source sets
// failbit on s, but str() still returns an empty string.
std::string readAll(std::istream& in) {
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Turns the outcome of a call into a string, so success and failure can be compared in the same
// way. Only the message is kept and not the exception type. Exceptions from outside Poco pass
// through and fail the test.
template <typename F>
std::string messageOf(F&& f) {
    try {
        f();
    } catch (const Poco::Exception& e) {
        return e.message();
    }
    return "(no exception)";
}

// A seekable stream over bytes in memory that stops once, at a given offset,
// until the test lets it go on: it makes a read on another thread wait at a
// known point.
class GatedBuf : public std::streambuf {
public:
    // No get area is set, so the first read goes through underflow, where position() counts from
    // 0.
    explicit GatedBuf(std::string data) : _data(std::move(data)) {}

    // The first read that reaches the offset waits for release.
    void arm(std::streamoff gate) { _gate = gate; }

    // The reading thread sets this one just before it blocks, and the test sets release to let it
    // go on. Both events keep their signal until a wait takes it, so neither side has to be
    // waiting first.
    Poco::Event reached;
    Poco::Event release;

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        std::streamoff pos = position();
        if (pos >= static_cast<std::streamoff>(_data.size()))
            return traits_type::eof();
        // Stops before handing over the block that would pass the gate. With a gate at 10000, a
        // read at 4096 ends at 8192 and goes through, while one at 8192 would end at 12288 and
        // waits. The gate is cleared before the wait, so it stops one read only and later passes
        // run freely.
        if (_gate >= 0 && pos + 4096 > _gate) {
            _gate = -1;
            reached.set();
            release.wait();
        }
        // Small blocks keep underflow being called. With the whole data in the get area it would
        // run once, and the gate could not stop a reader in the middle.
        std::size_t n = std::min<std::size_t>(4096, _data.size() - static_cast<std::size_t>(pos));
        char* base = &_data[0];
        // The area starts at the current offset inside _data, which lets position() derive the
        // absolute offset from gptr alone.
        setg(base + pos, base + pos, base + pos + n);
        return traits_type::to_int_type(*gptr());
    }

    // An offset equal to the size is accepted, as readers seek to the end to learn the length;
    // anything outside the data returns -1 and moves nothing. The open mode is ignored because the
    // buffer only reads.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        std::streamoff base = dir == std::ios_base::beg ? 0
                              : dir == std::ios_base::cur ? position()
                                                          : static_cast<std::streamoff>(_data.size());
        std::streamoff target = base + off;
        if (target < 0 || target > static_cast<std::streamoff>(_data.size()))
            return pos_type(off_type(-1));
        char* b = &_data[0];
        // Leaves an empty get area at the target, so the next read enters underflow and is checked
        // against the gate again.
        setg(b + target, b + target, b + target);
        return pos_type(target);
    }

    // The base class version returns -1, which would make seekg with an absolute position fail, so
    // it is forwarded to seekoff.
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
        return seekoff(off_type(pos), std::ios_base::beg, mode);
    }

private:
    // Before the first read or seek gptr is null, and the position is the start.
    std::streamoff position() const { return gptr() ? gptr() - _data.data() : 0; }

    std::string _data;
    // A negative value means that no gate is set.
    std::streamoff _gate = -1;
};

// On Linux ru_maxrss is in KiB and is a high-water mark for the whole process. It never falls, so
// a difference of two readings shows growth beyond the earlier peak only, not the size of a single
// allocation.
long peakRssKiB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// GoogleTest makes a new fixture for each test, so dir is a separate temporary folder each time
// and file names may repeat between tests.
class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fails and does not skip, so that a machine without the tools cannot appear to pass. A
        // fatal failure in SetUp also keeps the test body from running.
        if (!haveProgram("zip") || !haveProgram("python3"))
            FAIL() << "zip and python3 are needed (scripts/setup installs them)";
    }

    // The assertion leaves only this helper and not the calling test, which goes on after a failed
    // command.
    void shell(const std::string& command) {
        CommandResult r = runShell(command);
        ASSERT_EQ(r.exitCode, 0) << command << "\n" << r.output;
    }

    // Uses EXPECT because the fatal ASSERT macros can be used only in functions that return void.
    // The output is returned even after a failure.
    std::string python(const std::string& script, const std::vector<std::string>& args = {}) {
        CommandResult r = runPython(dir.path(), script, args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return r.output;
    }

    // Archives built by the python struct builder from JSON descriptions,
    // in one run of python.
    std::vector<std::string> buildAll(const std::vector<std::string>& jsons) {
        // Static, so numbering continues over several calls in one test and a later call does not
        // overwrite earlier layouts or archives.
        static int counter = 0;
        std::vector<std::string> args, paths;
        for (const std::string& json : jsons) {
            std::string layout = dir.file("layout" + std::to_string(++counter) + ".json");
            // Uses the number just incremented for the layout, which pairs the two names. The
            // builder takes them in that order, layout first and archive second.
            paths.push_back(dir.file("built" + std::to_string(counter) + ".zip"));
            writeFile(layout, json);
            args.push_back(layout);
            args.push_back(paths.back());
        }
        python(BUILDER, args);
        std::vector<std::string> archives;
        // The result has the order of the descriptions, which lets callers match archives to their
        // cases by position.
        for (const std::string& path : paths)
            archives.push_back(readFile(path));
        return archives;
    }

    std::string build(const std::string& json) { return buildAll({json}).front(); }

    TempDir dir;
};

TEST_F(ZipArchiveTest, ReadsStoredAndDeflatedArchivesOfInfoZipAndPython) {
    // The four files cover no bytes, a single byte, data that hardly compresses and data that
    // compresses well.
    shell("cd " + shellQuote(dir.path()) + " && mkdir -p src/sub && : > src/empty.txt && printf x > src/one.bin"
          " && head -c 200000 /dev/urandom > src/random.bin"
          " && for i in $(seq 1 20000); do echo \"line $i of a compressible text\"; done > src/sub/text.txt");
    shell("cd " + shellQuote(dir.path() + "/src") + " && zip -q -r -0 ../infozip-stored.zip . && zip -q -r -9 ../infozip-deflate.zip .");
    python(R"PY(
import os, sys, zipfile
root = sys.argv[1]
for name, method in (('python-stored.zip', zipfile.ZIP_STORED), ('python-deflate.zip', zipfile.ZIP_DEFLATED)):
    with zipfile.ZipFile(os.path.join(root, name), 'w', method) as z:
        for rel in ('empty.txt', 'one.bin', 'random.bin', 'sub/text.txt'):
            z.write(os.path.join(root, 'src', rel), rel)
)PY",
           {dir.path()});

    for (const char* name : {"infozip-stored.zip", "infozip-deflate.zip", "python-stored.zip", "python-deflate.zip"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        // The archive goes on reading through this stream when entries are fetched, so the stream
        // is declared first and outlives it.
        YEX::FileReadStream stream(path);
        ZipArchive zip(stream);
        EXPECT_FALSE(zip.isZip64());

        // Every directory value as python's zipfile reads it.
        std::string ours;
        for (const auto& e : zip.entries)
            ours += entryLine(e) + "\n";
        EXPECT_EQ(ours, python(LISTER, {path}));

        int files = 0;
        for (const auto& e : zip.entries) {
            // Info-ZIP adds entries for folders when it recurses, and their names end in a slash.
            // They are compared in the listing above but have no file to compare content with.
            if (e.name.back() == '/')
                continue;
            ++files;
            const std::string expected = readFile(dir.path() + "/src/" + e.name);
            EXPECT_EQ(zip.getFileAsString(e.name), expected) << e.name;
            // The same entry is read a second way, as a stream, which must agree with the string.
            ZipArchiveFileInputStream in(stream, zip, e.name);
            EXPECT_EQ(readAll(in), expected) << e.name;
        }
        // Keeps the loop from passing without having compared anything.
        EXPECT_EQ(files, 4);
        EXPECT_NO_THROW(zip.verify());
        // A missing name gives an empty string here, the same as an empty entry, whereas the
        // stream constructor throws. Callers that must tell the two apart need the stream or
        // findFile.
        EXPECT_EQ(zip.getFileAsString("not/there.txt"), "");
        EXPECT_THROW(ZipArchiveFileInputStream(stream, zip, "not/there.txt"), Poco::FileNotFoundException);
    }
}

TEST_F(ZipArchiveTest, ReadsZip64RecordsOfPythonAndInfoZip) {
    // python: Zip64 block in the local header only; Info-ZIP -fz: Zip64 end
    // records and a Zip64 block after its time and owner blocks.
    python(R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    with z.open('forced.txt', 'w', force_zip64=True) as f:
        f.write(b'forced zip64 ' * 1000)
    z.writestr('plain.txt', b'plain')
)PY",
           {dir.file("python.zip")});
    shell("cd " + shellQuote(dir.path()) + " && printf 'info-zip zip64 entry' > a.txt && printf 'second' > b.txt"
          " && zip -q -fz infozip.zip a.txt b.txt");

    // The flag follows the archive's end records. A Zip64 block in one entry's local header, as in
    // the first archive, does not set it.
    struct Case {
        const char* archive;
        bool zip64;
        std::map<std::string, std::string> content;
    } cases[] = {
        {"python.zip", false, {{"forced.txt", std::string()}, {"plain.txt", "plain"}}},
        {"infozip.zip", true, {{"a.txt", "info-zip zip64 entry"}, {"b.txt", "second"}}},
    };
    std::string forced;
    for (int i = 0; i < 1000; ++i)
        forced += "forced zip64 ";
    // Filled in afterwards because the text is built by a loop: 1000 times 13 characters, 13000
    // bytes.
    cases[0].content["forced.txt"] = forced;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string path = dir.file(c.archive);
        YEX::FileReadStream stream(path);
        ZipArchive zip(stream);
        EXPECT_EQ(zip.isZip64(), c.zip64);
        std::string ours;
        for (const auto& e : zip.entries)
            ours += entryLine(e) + "\n";
        EXPECT_EQ(ours, python(LISTER, {path}));
        for (const auto& kv : c.content)
            EXPECT_EQ(zip.getFileAsString(kv.first), kv.second) << kv.first;
        EXPECT_NO_THROW(zip.verify());
    }
}

TEST_F(ZipArchiveTest, ReadsMoreThan65535EntriesThroughTheZip64EndRecords) {
    python(R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for i in range(70000):
        z.writestr('d%d/f%d.txt' % (i % 10, i), str(i))
)PY",
           {dir.file("many.zip")});
    YEX::FileReadStream stream(dir.file("many.zip"));
    ZipArchive zip(stream);
    EXPECT_TRUE(zip.isZip64());
    // The ordinary end record has 16 bits for the count and can express at most 65535. The number
    // 70000 can only come from the Zip64 record, and the indexing below relies on it.
    ASSERT_EQ(zip.entries.size(), 70000u);
    // Takes both ends and the two indices around the 16-bit limit. Index 65536, for example, must
    // be d6/f65536.txt, so the order of the directory is checked along with the content.
    for (int i : {0, 65535, 65536, 69999}) {
        const std::string name = "d" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".txt";
        EXPECT_EQ(zip.entries[static_cast<std::size_t>(i)].name, name);
        EXPECT_EQ(zip.getFileAsString(name), std::to_string(i));
    }
}

TEST_F(ZipArchiveTest, FindsTheEndRecordBehindCommentsOfUpTo999Bytes) {
    // The end record is 22 bytes, so with 999 comment bytes it starts 1021 bytes before the end
    // and is found. One more byte puts it out of reach, and the archive is refused although it is
    // otherwise valid.
    struct Case {
        int comment;
        int entries;
        const char* error;
    } cases[] = {
        {0, 0, nullptr}, // only the 22-byte end record
        {0, 1, nullptr},
        {998, 1, nullptr},
        {999, 1, nullptr},
        {999, 0, nullptr},
        {1000, 1, "Invalid Zip Archive"},
        {5000, 1, "Invalid Zip Archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.comment) + " comment bytes, " + std::to_string(c.entries) + " entries");
        const std::string path = dir.file("comment.zip");
        python(R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    if int(sys.argv[3]): z.writestr('a.txt', 'A')
    z.comment = b'c' * int(sys.argv[2])
)PY",
               {path, std::to_string(c.comment), std::to_string(c.entries)});
        const std::string bytes = readFile(path);
        // With no entries the file is the bare end record, the smallest archive there is. It must
        // open and list nothing.
        if (c.comment == 0 && c.entries == 0)
            EXPECT_EQ(bytes.size(), 22u);
        std::istringstream stream(bytes);
        if (c.error) {
            EXPECT_EQ(messageOf([&] { ZipArchive zip(stream); }), c.error);
            continue;
        }
        ZipArchive zip(stream);
        ASSERT_EQ(zip.entries.size(), static_cast<std::size_t>(c.entries));
        if (c.entries)
            EXPECT_EQ(zip.getFileAsString("a.txt"), "A");
    }
}

TEST_F(ZipArchiveTest, ConvertsAndNormalisesNames) {
    // Info-ZIP under the C locale stores the bytes of the file names as they
    // are and without the UTF-8 flag: they are read as windows-1252.
    shell("cd " + shellQuote(dir.path()) + " && mkdir raw && cd raw && printf 1 > \"$(printf '\\351t\\351')\""
          " && printf 2 > \"$(printf 'price\\200')\" && printf 3 > \"$(printf 'odd\\201')\""
          " && LC_ALL=C zip -q ../cp1252.zip *");
    // python sets the UTF-8 flag for names that are not ASCII and keeps
    // every name as given.
    python(R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for n in ['Grüße/日本.txt', 'INFO\\content.xml', 'dir\\sub\\', 'a//b', './x', 'a/./b/../c',
              '../evil', '/abs', '~/home', '[x]y', 'x;1', 'trail/.']:
        z.writestr(n, n)
)PY",
           {dir.file("python.zip")});

    struct Name {
        const char* stored;   // as python was given it
        const char* expected; // as read
        bool utf8;
    };
    {
        YEX::FileReadStream stream(dir.file("cp1252.zip"));
        ZipArchive zip(stream);
        // The shell orders the files by its own locale, so both lists are sorted and only the set
        // of names is compared.
        std::vector<std::string> names;
        for (const auto& e : zip.entries) {
            names.push_back(e.name);
            EXPECT_FALSE(e.utf8Name);
        }
        std::sort(names.begin(), names.end());
        // E9 74 E9 is "été"; 80 is the euro sign; 81, a gap of windows-1252,
        // is taken as the control character U+0081 by Poco's table.
        std::vector<std::string> expected = {"price\xE2\x82\xAC", "odd\xC2\x81", "\xC3\xA9t\xC3\xA9"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        EXPECT_EQ(zip.getFileAsString("\xC3\x89T\xC3\x89"), "1"); // upper-case É T É
    }

    // Must keep the order of the names in the script above, because entries are matched by index.
    // Backslashes become slashes, and doubled slashes, dot parts and inner parent parts are folded
    // away, as in a/./b/../c, which gives a/c. A trailing slash is kept.
    const std::vector<Name> flagged = {
        {"Grüße/日本.txt", "Grüße/日本.txt", true},
        {"INFO\\content.xml", "INFO/content.xml", false},
        {"dir\\sub\\", "dir/sub/", false},
        {"a//b", "a/b", false},
        {"./x", "x", false},
        {"a/./b/../c", "a/c", false},
        {"../evil", "../evil", false}, // kept: whoever extracts must refuse it
        {"/abs", "/abs", false},
        {"~/home", "~/home", false}, // no home-folder expansion
        {"[x]y", "[x]y", false},
        {"x;1", "x;1", false},
        {"trail/.", "trail", false},
    };
    YEX::FileReadStream stream(dir.file("python.zip"));
    ZipArchive zip(stream);
    // A fatal check, since the loop below indexes both lists with the same i.
    ASSERT_EQ(zip.entries.size(), flagged.size());
    for (std::size_t i = 0; i < flagged.size(); ++i) {
        EXPECT_EQ(zip.entries[i].name, flagged[i].expected);
        EXPECT_EQ(zip.entries[i].utf8Name, flagged[i].utf8) << flagged[i].expected;
        // The script stored the original name of each entry as its content, so this proves that
        // the normalised name leads to the right entry.
        EXPECT_EQ(zip.getFileAsString(flagged[i].expected), flagged[i].stored);
    }

    // The wanted name is normalised like the stored ones and letter case is ignored, also outside
    // ASCII. A folder must be asked for with its trailing slash, and a prefix such as INFO matches
    // nothing.
    struct Lookup {
        const char* wanted;
        const char* found; // nullptr: no entry
    } lookups[] = {
        {"info/CONTENT.XML", "INFO/content.xml"},
        {"./INFO/content.xml", "INFO/content.xml"},
        {"INFO//content.xml", "INFO/content.xml"},
        {"GRÜSSE/日本.txt", nullptr}, // folding is letter by letter: ß is not SS
        {"GRÜßE/日本.TXT", "Grüße/日本.txt"},
        {"DIR/SUB/", "dir/sub/"},
        {"dir/sub", nullptr},
        {"INFO", nullptr},
        {"", nullptr},
    };
    for (const auto& l : lookups) {
        // A null pointer reports that there is no such entry, so callers must check before use.
        const ZipArchiveFile* e = zip.findFile(l.wanted);
        if (!l.found)
            EXPECT_EQ(e, nullptr) << l.wanted;
        else
            EXPECT_EQ(e ? e->name : "(none)", l.found) << l.wanted;
    }
}

TEST_F(ZipArchiveTest, SeeksInsideStoredEntries) {
    python(R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('a.bin', bytes((i * 31 + 7) & 0xFF for i in range(300000)))
    z.writestr('b.bin', bytes((i * 13 + 1) & 0xFF for i in range(100000)))
    z.writestr('c.txt', b'deflated ' * 100, zipfile.ZIP_DEFLATED)
)PY",
           {dir.file("seek.zip")});
    YEX::FileReadStream stream(dir.file("seek.zip"));
    ZipArchive zip(stream);
    const std::string a = zip.getFileAsString("a.bin");
    const std::string b = zip.getFileAsString("b.bin");
    ASSERT_EQ(a.size(), 300000u);
    ASSERT_EQ(b.size(), 100000u);

    ZipArchiveFileInputStream in(stream, zip, "a.bin");
    // The rows depend on their order, because the relative ones start where the row before
    // stopped. Reading from 299990 ends at 300000, so -5000 leads to 295000; reading the last byte
    // at 299999 ends at 300000 again, so 4 leads to 300004.
    struct Seek {
        std::streamoff off;
        std::ios_base::seekdir dir;
        std::streamoff expected;
    } seeks[] = {
        {150000, std::ios_base::beg, 150000}, {0, std::ios_base::beg, 0},          {8191, std::ios_base::beg, 8191},
        {8188, std::ios_base::beg, 8188},     {-10, std::ios_base::end, 299990},   {-5000, std::ios_base::cur, 295000},
        {299999, std::ios_base::beg, 299999}, {4, std::ios_base::cur, 300004},
    };
    char buf[100];
    for (const auto& s : seeks) {
        // A short read at the end sets eofbit and failbit, and seekg does nothing while failbit is
        // set.
        in.clear();
        in.seekg(s.off, s.dir);
        std::streamoff pos = in.tellg();
        if (s.expected > 300000) {
            // Past the end: end of file, not a failure of the archive.
            in.read(buf, 1);
            EXPECT_EQ(in.gcount(), 0);
            continue;
        }
        ASSERT_EQ(pos, s.expected);
        in.read(buf, sizeof buf);
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        // Near the end fewer bytes remain than were asked for: at 299990 the read must give 10 and
        // at 299999 one.
        EXPECT_EQ(n, std::min<std::size_t>(100, a.size() - static_cast<std::size_t>(pos)));
        EXPECT_EQ(std::string(buf, n), a.substr(static_cast<std::size_t>(pos), n)) << "at " << pos;
    }

    // Two stored entry streams of one archive, read in turn.
    ZipArchiveFileInputStream first(stream, zip, "a.bin");
    ZipArchiveFileInputStream second(stream, zip, "b.bin");
    std::string gotA, gotB;
    char chunk[7000];
    // Both streams share one source, so each must return to its own place before it reads. The
    // unequal sizes, 7000 and 3000, make their positions drift apart. They also end at different
    // times; a finished stream reads 0 bytes and appends nothing while the other goes on.
    while (first || second) {
        first.read(chunk, sizeof chunk);
        gotA.append(chunk, static_cast<std::size_t>(first.gcount()));
        second.read(chunk, 3000);
        gotB.append(chunk, static_cast<std::size_t>(second.gcount()));
    }
    EXPECT_EQ(gotA, a);
    EXPECT_EQ(gotB, b);

    // The position of a stored entry's bytes, as the playback server takes it.
    const ZipArchiveFile* entry = zip.findFile("b.bin");
    // Leaves the stream at the first byte of the entry's data, past its local header. False as
    // second argument demands bytes that can be used as they are, so the deflated entry below is
    // refused with it and accepted with true.
    entry->prepareStream(stream, false);
    const std::streamoff offset = stream.tellg();
    EXPECT_EQ(readFile(dir.file("seek.zip")).substr(static_cast<std::size_t>(offset), b.size()), b);
    EXPECT_EQ(messageOf([&] { zip.findFile("c.txt")->prepareStream(stream, false); }), "Unsupported compression method");
    EXPECT_NO_THROW(zip.findFile("c.txt")->prepareStream(stream, true));
    ZipArchiveFileInputStream deflated(stream, zip, "c.txt");
    // Position 10 exists in the unpacked text, but seeking in a deflated entry fails and sets
    // failbit.
    deflated.seekg(10);
    EXPECT_TRUE(deflated.fail()); // deflate entries cannot seek
}

TEST_F(ZipArchiveTest, VerifyReportsTheEntryWithAChangedByte) {
    python(R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('empty.txt', b'')
    z.writestr('stored.bin', bytes((i * 31 + 7) & 0xFF for i in range(200000)))
    z.writestr('deflated.txt', b''.join(b'line %d\n' % i for i in range(20000)), zipfile.ZIP_DEFLATED)
    z.writestr('last.txt', b'last')
)PY",
           {dir.file("good.zip")});
    const std::string good = readFile(dir.file("good.zip"));
    {
        std::istringstream stream(good);
        ZipArchive zip(stream);
        EXPECT_NO_THROW(zip.verify());
    }
    for (const char* name : {"stored.bin", "deflated.txt"}) {
        SCOPED_TRACE(name);
        std::istringstream probe(good);
        ZipArchive zip(probe);
        const ZipArchiveFile* e = zip.findFile(name);
        // A separate stream over the good bytes serves only to find where the entry's data begins.
        e->prepareStream(probe, true);
        // Half of the compressed size lands well inside the data, away from the headers, so the
        // damaged archive still opens and lists normally.
        const std::size_t at = static_cast<std::size_t>(probe.tellg()) + static_cast<std::size_t>(e->compressedSize / 2);
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x40);
        std::istringstream stream(bad);
        ZipArchive broken(stream);
        // For the deflated entry the changed bit lies in the packed bytes and not in the text, and
        // the message must still be the same and name the entry.
        EXPECT_EQ(messageOf([&] { broken.verify(); }), std::string("CRC Error in ") + name);
        // The archive stays usable.
        EXPECT_EQ(broken.getFileAsString("last.txt"), "last");
    }
}

TEST_F(ZipArchiveTest, CancelVerifyFromAnotherThreadStopsIt) {
    python(R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('big.bin', bytes((i * 31 + 7) & 0xFF for i in range(1 << 20)))
)PY",
           {dir.file("big.zip")});
    std::string bytes = readFile(dir.file("big.zip"));
    std::istringstream probe(bytes);
    ZipArchive probeZip(probe);
    // The entry's data offset is needed twice, to damage its last byte and to place the gate.
    probeZip.entries[0].prepareStream(probe, true);
    const std::streamoff data = probe.tellg();
    // The last byte of the entry is wrong: a verify that is not cancelled
    // fails on it.
    bytes[static_cast<std::size_t>(data) + (1 << 20) - 1] ^= 1;

    // The source stops inside the entry's second chunk until released.
    GatedBuf buf(bytes);
    std::istream stream(&buf);
    ZipArchive zip(stream);
    // Armed only after the archive is open, because opening reads the directory near the end of
    // the data and would stop at the gate on this same thread, with nobody to release it.
    buf.arm(data + 200000);
    // Written by the worker and read here only after join, which makes the plain string sufficient
    // without a lock.
    std::string result = "running";
    std::thread worker([&] { result = messageOf([&] { zip.verify(); }); });
    // The wait is bounded only so that a broken reader cannot hang the test.
    const bool stopped = buf.reached.tryWait(HANG_GUARD_MS);
    // Cancels while the worker is held in the middle of the entry and releases it afterwards. In
    // the other order the worker could reach the bad last byte before the request arrives.
    zip.cancelVerify();
    // Set even when the gate was not reached in time, so that a late worker does not block and
    // join can return.
    buf.release.set();
    worker.join();
    // Checked after join because a fatal assertion returns from the test, and destroying a thread
    // that is still joinable ends the program.
    ASSERT_TRUE(stopped) << result;
    // A cancelled verify returns normally. Callers cannot tell it from a full successful check by
    // the call alone.
    EXPECT_EQ(result, "(no exception)");

    // The flag is cleared when verify starts again.
    EXPECT_EQ(messageOf([&] { zip.verify(); }), "CRC Error in big.bin");
}

TEST_F(ZipArchiveTest, ReadsZip64BlocksAndDatesOfHandMadeRecords) {
    // After the two id bytes comes the length, 0500, and then the five bytes it announces. A
    // reader has to use that length to step to the next block.
    const std::string extraTime = "5554" + hex16(5) + "0100000000"; // a UT block of 5 bytes
    // 4294967295 fills a 32-bit field and says that the real value is in the Zip64 block, which
    // holds only the marked fields in a fixed order: size, compressed size, offset. So all.bin
    // needs three values and after.bin just one. short.bin marks two and supplies one, and its two
    // trailing zero bytes are too few for another block header.
    const std::string bytes = build(R"({"entries": [
        {"name": "all.bin", "data": "0123456789", "csize": 4294967295, "usize": 4294967295, "offset": 4294967295,
         "zip64": [10, 10, 0], "comment": "a comment that the next entry follows",
         "time": 48591, "date": 23340},
        {"name": "after.bin", "data": "next", "extra_before_hex": ")" + extraTime + R"(",
         "usize": 4294967295, "zip64": [4], "date": 0},
        {"name": "short.bin", "data": "abc", "usize": 4294967295, "csize": 4294967295, "zip64": [3],
         "extra_after_hex": "0000"}
    ]})");
    std::istringstream stream(bytes);
    ZipArchive zip(stream);
    ASSERT_EQ(zip.entries.size(), 3u);
    // The packed time 48591 splits into 23 * 2048 + 46 * 32 + 15, with seconds counted in twos.
    // The packed date 23340 splits into 45 * 512 + 9 * 32 + 12, with years counted from 1980.
    const ZipArchiveFile& all = zip.entries[0];
    EXPECT_EQ(all.uncompressedSize, 10u);
    EXPECT_EQ(all.compressedSize, 10u);
    EXPECT_EQ(all.localHeaderOffset, 0u);
    EXPECT_EQ(zip.getFileAsString("all.bin"), "0123456789");
    // 48591 = 23:46:30 and 23340 = 2025-09-12
    EXPECT_EQ(all.modificationTime, Poco::DateTime(2025, 9, 12, 23, 46, 30));
    // A Zip64 block after another block is found.
    EXPECT_EQ(zip.entries[1].uncompressedSize, 4u);
    EXPECT_EQ(zip.getFileAsString("after.bin"), "next");
    EXPECT_EQ(zip.entries[1].modificationTime, Poco::DateTime(1970, 1, 1)); // day 0 is no date
    // A block too short for the compressed size gives 0 for it.
    EXPECT_EQ(zip.entries[2].uncompressedSize, 3u);
    EXPECT_EQ(zip.entries[2].compressedSize, 0u);
    // short.bin passes although its compressed size reads as 0, so a stored entry is read by its
    // uncompressed size.
    EXPECT_NO_THROW(zip.verify());
}

TEST_F(ZipArchiveTest, BadArchivesEndInClearErrors) {
    // A fragment of one entry without its braces, so cases can append the field they want to
    // spoil.
    const std::string good = R"("name": "a.txt", "data": "hello")";
    // At most one of the two messages is set. With onOpen the case ends at the constructor; with
    // neither the archive must open and give hello despite the odd record.
    struct Case {
        const char* what;
        std::string json;     // for the builder; empty: bytes below
        std::string bytes;
        const char* onOpen;   // expected message when opening, or nullptr
        const char* onRead;   // expected message of getFileAsString("a.txt"), or nullptr for "hello"
    };
    // Computed from a fixed formula and not from a random source, so a failure can be repeated.
    std::string random;
    for (int i = 0; i < 4096; ++i)
        random += static_cast<char>((i * 7919 + 13) % 251);
    // Two cuts differ in depth: 5 bytes leave a stump of the 22-byte end record, while 40 remove
    // it and 18 bytes of the directory. Two directory records need at least 2 * 46 = 92 bytes, so
    // a directory size of 60 cannot hold the count of 2. A Zip64 locator that leads nowhere is
    // ignored in favour of the ordinary end record, which is why that case still reads hello.
    std::vector<Case> cases = {
        {"random bytes", "", random, "Invalid Zip Archive", nullptr},
        {"nothing", "", "", "Invalid Zip Archive", nullptr},
        {"21 bytes", "", std::string(21, 'P'), "Invalid Zip Archive", nullptr},
        {"cut inside the end record", R"({"entries": [{)" + good + R"(}], "cut_end": 5})", "", "Invalid Zip Archive",
         nullptr},
        {"cut inside the directory", R"({"entries": [{)" + good + R"(}], "cut_end": 40})", "", "Invalid Zip Archive",
         nullptr},
        {"wrong directory signature", R"({"entries": [{)" + good + R"(, "central_sig": 1}]})", "", "Invalid file header",
         nullptr},
        {"wrong local signature", R"({"entries": [{)" + good + R"(, "local_sig": 1}]})", "", nullptr,
         "Invalid local file header"},
        {"absurd entry count", R"({"entries": [{)" + good + R"(}], "count": 65535})", "", "Invalid file header",
         nullptr},
        {"absurd Zip64 entry count", R"({"entries": [{)" + good + R"(}], "zip64_end": {"count": 4294967295}})", "",
         "Invalid file header", nullptr},
        {"count beyond the directory size", R"({"entries": [{)" + good + R"(}, {"name": "b"}], "dir_size": 60})", "",
         "Invalid file header", nullptr},
        {"directory offset beyond the end", R"({"entries": [{)" + good + R"(}], "dir_offset": 4000000000})", "",
         "Invalid file header", nullptr},
        {"directory offset wrong", R"({"entries": [{)" + good + R"(}], "dir_offset": 3})", "", "Invalid file header",
         nullptr},
        {"Zip64 locator pointing nowhere", R"({"entries": [{)" + good + R"(}], "zip64_end": {"locator": 99999999}})", "",
         nullptr, nullptr},
        {"Zip64 directory offset beyond the end",
         R"({"entries": [{)" + good + R"(}], "zip64_end": {"offset": 18446744073709551615}})", "",
         "Invalid file header", nullptr},
        {"name length beyond the end", R"({"entries": [{)" + good + R"(, "name_len": 65535}]})", "",
         "Invalid file header", nullptr},
        {"extra length beyond the end", R"({"entries": [{)" + good + R"(, "extra_len": 65535}]})", "",
         "Invalid file header", nullptr},
        {"Zip64 block longer than the extra field",
         R"({"entries": [{)" + good + R"(, "usize": 4294967295, "zip64": [5], "zip64_size": 65000}]})", "", nullptr,
         nullptr},
        {"local header offset beyond the end", R"({"entries": [{)" + good + R"(, "offset": 4000000}]})", "", nullptr,
         "Invalid local file header"},
        {"Zip64 local header offset beyond any stream",
         R"({"entries": [{)" + good + R"(, "offset": 4294967295, "zip64": [18446744073709551615]}]})", "", nullptr,
         "Invalid local file header"},
        {"stored size larger than the data", R"({"entries": [{)" + good + R"(, "usize": 4294967280}]})", "", nullptr,
         "Content could not be retrieved"},
        {"size beyond 32 bits", R"({"entries": [{)" + good + R"(, "usize": 4294967295, "zip64": [1099511627776]}]})",
         "", nullptr, "Content could not be retrieved"},
        {"unsupported method", R"({"entries": [{)" + good + R"(, "method": 12}]})", "", nullptr,
         "Unsupported compression method"},
        {"corrupt deflate data", R"({"entries": [{)" + good + R"(, "method": 8, "comp_hex": "ffffffffffff"}]})", "",
         nullptr, "Content could not be retrieved"},
        {"deflate data cut short",
         R"({"entries": [{"name": "a.txt", "data_len": 100000, "method": 8, "comp_cut": 50}]})", "", nullptr,
         "Content could not be retrieved"},
        {"deflate data longer than the compressed size",
         R"({"entries": [{"name": "a.txt", "data_len": 100000, "method": 8, "csize": 40}]})", "", nullptr,
         "Content could not be retrieved"},
    };
    // One run of python builds all the described archives. Cases with literal bytes are left out,
    // so positions here do not match positions in cases.
    std::vector<std::string> jsons;
    for (const auto& c : cases) {
        if (!c.json.empty())
            jsons.push_back(c.json);
    }
    const std::vector<std::string> built = buildAll(jsons);
    std::size_t next = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // next advances only for cases that have a description, in the order used to collect them,
        // which keeps archive and case together. at() throws if the two ever fall out of step.
        const std::string bytes = c.json.empty() ? c.bytes : built.at(next++);
        std::istringstream stream(bytes);
        if (c.onOpen) {
            EXPECT_EQ(messageOf([&] { ZipArchive zip(stream); }), c.onOpen);
            continue;
        }
        // Held by pointer so that the construction can stand inside the assertion and the archive
        // still exists after it.
        std::unique_ptr<ZipArchive> zip;
        ASSERT_NO_THROW(zip.reset(new ZipArchive(stream)));
        // Read after opening, so the limit below covers the reading of entries. It is 256 MiB, far
        // less than the nearly 4 GiB or 1 TiB that some cases claim.
        const long before = peakRssKiB();
        if (c.onRead) {
            EXPECT_EQ(messageOf([&] { zip->getFileAsString("a.txt"); }), c.onRead);
            // The whole-archive check must notice the damage as well, but its wording is left open
            // because it may differ from that of the single read.
            EXPECT_NE(messageOf([&] { zip->verify(); }), "(no exception)");
        } else {
            EXPECT_EQ(zip->getFileAsString("a.txt"), "hello");
        }
        // A lying size never makes the reader allocate what it claims.
        EXPECT_LT(peakRssKiB() - before, 256 * 1024);
        // Opens the entries directly and not by name, so damaged ones are read as a stream too and
        // not only through the string function.
        for (const auto& e : zip->entries) {
            try {
                ZipArchiveFileInputStream in(stream, e);
                char buf[4096];
                // The last partial read sets failbit but still delivers bytes, so the count is
                // tested too. The loop ends once a read gives nothing.
                while (in.read(buf, sizeof buf) || in.gcount() > 0) {
                }
            } catch (const Poco::Exception&) {
                // Only that nothing worse than the reader's own exception
                // comes out of reading a bad entry is checked here.
            }
        }
    }
}

TEST_F(ZipArchiveTest, UnsupportedMethodsAreListedButNotOpened) {
    const std::string bytes = build(R"({"entries": [{"name": "m12.bin", "data": "xyz", "method": 12},
                                                     {"name": "ok.txt", "data": "fine"}]})");
    std::istringstream stream(bytes);
    ZipArchive zip(stream);
    // The unknown method 12 is mapped to its own value when the directory is read, and opening the
    // archive succeeds. The refusal comes only when that entry is used.
    EXPECT_EQ(zip.entries[0].compressionMethod, ZipArchiveFile::COMPRESSION_UNSUPPORTED);
    EXPECT_EQ(messageOf([&] { ZipArchiveFileInputStream in(stream, zip, "m12.bin"); }),
              "Unsupported compression method");
    EXPECT_EQ(messageOf([&] { zip.verify(); }), "Unsupported compression method");
    // One unreadable entry makes verify fail but does not stop the others from being fetched.
    EXPECT_EQ(zip.getFileAsString("ok.txt"), "fine");
    // Written out instead of using messageOf because the exception type matters here as well as
    // the text.
    try {
        ZipArchiveFileInputStream in(stream, zip, "missing.txt");
        FAIL() << "no exception";
    } catch (const Poco::FileNotFoundException& e) {
        EXPECT_EQ(e.message(), "File not found: missing.txt");
    }
}

TEST_F(ZipArchiveTest, ACountClaimedByALargeDamagedArchiveCostsNoMemory) {
    // A 3 GiB sparse file whose Zip64 end record claims 60 million entries
    // (a count that the stream and the directory size could hold) but whose
    // directory is zeros: the first header stops the reading, before the
    // table of the claimed size exists.
    const std::string path = dir.file("damaged.zip");
    // Seeking far ahead before the only write leaves a hole that reads as zeros and takes hardly
    // any disk space. The claimed directory is 60000000 * 46 = 2760000000 bytes, which fits below
    // the 3221225472 of the file, so a check of sizes alone would accept the count.
    python(R"(
import struct, sys
size = 3 << 30
count = 60000000
record64 = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count, count * 46, 0)
offset64 = size - 22 - 20 - len(record64)
locator = struct.pack('<IIQI', 0x07064b50, 0, offset64, 1)
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
with open(sys.argv[1], 'wb') as f:
    f.seek(offset64)
    f.write(record64 + locator + end)
)", {path});
    YEX::FileReadStream stream(path);
    // Measured just before the archive is opened, because here the constructor itself is the step
    // that must not allocate for the claimed entries.
    const long before = peakRssKiB();
    EXPECT_EQ(messageOf([&] { ZipArchive zip(stream); }), "Invalid file header");
    EXPECT_LT(peakRssKiB() - before, 256 * 1024);
}

TEST_F(ZipArchiveTest, EmptyDeflatedEntryWithoutCompressedBytesReadsEmpty) {
    // Some writers store an empty deflated entry with no compressed byte.
    const std::string bytes = build(R"({"entries": [{"name": "empty.txt", "data": "", "method": 8, "comp_hex": ""}]})");
    std::istringstream stream(bytes);
    ZipArchive zip(stream);
    ASSERT_EQ(zip.entries.size(), 1u);
    // Makes sure that the builder really left out the bytes; zlib on its own writes two even for
    // empty input, and the test would then cover the ordinary case.
    ASSERT_EQ(zip.entries[0].compressedSize, 0u);
    ZipArchiveFileInputStream in(stream, zip.entries[0]);
    char buf[16];
    // Asking for 16 bytes and getting none sets eofbit and failbit, which is how an ordinary end
    // looks. badbit would mean that the decompressor's lack of input was taken for a broken read.
    in.read(buf, sizeof buf);
    EXPECT_EQ(in.gcount(), 0);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.bad()) << "an empty entry is no read error";
    EXPECT_NO_THROW(zip.verify());
}

TEST_F(ZipArchiveTest, SeeksFarIntoAStoredEntryOfAbsurdSizeSafely) {
    // A stored Zip64 entry that claims 2^63 + 5 bytes: seeks near the limits
    // of a stream position read as end of file.
    const std::string bytes = build(R"({"entries": [{"name": "huge.bin", "data": "tiny",
        "usize": 4294967295, "csize": 4294967295, "zip64": [9223372036854775813, 9223372036854775813]}]})");
    std::istringstream stream(bytes);
    ZipArchive zip(stream);
    ZipArchiveFileInputStream in(stream, zip.entries[0]);
    char c = 0;
    // The four real bytes can still be read although the claimed size is larger than a signed
    // 64-bit position can express.
    EXPECT_TRUE(in.read(&c, 1));
    EXPECT_EQ(c, 't');
    // The first position is below the claimed size but has no data behind it. The second adds the
    // maximum to the current position, and the last two count from an end that does not fit a
    // signed position: 2^63 + 5 - 1 and 2^63 + 5 + 1. Sums like these can overflow if they are
    // formed without a check.
    struct Seek {
        std::streamoff off;
        std::ios_base::seekdir dir;
    } seeks[] = {
        {std::numeric_limits<std::streamoff>::max() - 1, std::ios_base::beg},
        {std::numeric_limits<std::streamoff>::max(), std::ios_base::cur},
        {-1, std::ios_base::end},
        {1, std::ios_base::end},
    };
    for (const auto& s : seeks) {
        // The failed read of the row before has to be cleared or the seeks would be ignored. Going
        // back to 0 gives the relative row a known start.
        in.clear();
        in.seekg(0);
        in.seekg(s.off, s.dir);
        in.read(&c, 1);
        // Only the absence of data is demanded, so it makes no difference whether the seek itself
        // fails or the read finds the end.
        EXPECT_EQ(in.gcount(), 0);
    }
}
