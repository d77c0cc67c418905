// Helpers of the download tests: packages made by python's zipfile, resume
// files written and read by python's struct (an independent reader and
// writer of the "DNFO" format), and waiting with a bound.
#pragma once

#include "support/TestSupport.h"

#include "net/Download.h"
#include "platform/ThreadName.h"

#include <Poco/Delegate.h>
#include <Poco/DirectoryIterator.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace DownloadTest {

// The chunk size of downloads.
constexpr Poco::UInt64 C = YEX::Download::DEFAULT_CHUNK_SIZE;

// The format module of the tests, in python: write_info builds resume
// information from a description, read_info parses a file and
// reassembles the data of the filled chunks in content order.
inline const char* resumeFormatModule() {
    return R"PY(
import struct, json, os, zlib, hashlib

MAGIC = b"DNFO"

def write_info(path, total, chunk_size=524288, version=4, url="", ident="", max_part=0,
               slots=None, crcs=None, count=None, data=None, truncate_table=None, magic=MAGIC):
    n = (total + chunk_size - 1) // chunk_size if chunk_size > 0 else 0
    if count is None:
        count = n
    slots = slots if slots is not None else {}
    crcs = crcs if crcs is not None else {}
    ub, ib = url.encode(), ident.encode()
    head = magic + struct.pack("<IIiQHHQ", version, count, chunk_size, total, len(ub), len(ib), max_part)
    head += b"\0" * (128 - len(head))
    table = b""
    entries = count if truncate_table is None else min(count, truncate_table // 4 + 1)
    for i in range(entries):
        s = slots.get(i, -1)
        table += struct.pack("<i", s)
        if version >= 4:
            table += struct.pack("<I", crcs.get(i, 0) if s >= 0 else 0)
    if truncate_table is not None:
        table = table[:truncate_table]
        ub = ib = b""
    blob = head + table + ub + ib
    with open(path, "wb") as f:
        f.write(blob)
        if data is not None:
            f.write(data)
    return len(blob)

def read_info(path, data_path=None):
    # Only the header and the table are read whole; the chunks are read one
    # at a time from their slots, so a large file is never held in memory.
    with open(path, "rb") as f:
        head = f.read(128)
        magic = head[:4]
        version, count, chunk, total, ul, il, max_part = struct.unpack_from("<IIiQHHQ", head, 4)
        e = 8 if version >= 4 else 4
        table = f.read(count * e)
        url = f.read(ul).decode()
        ident = f.read(il).decode()
    slots, crcs = [], []
    for i in range(count):
        slots.append(struct.unpack_from("<i", table, i * e)[0])
        crcs.append(struct.unpack_from("<I", table, i * e + 4)[0] if e == 8 else 0)
    header_size = 128 + count * e + ul + il
    info = dict(magic=magic.decode("latin-1"), version=version, count=count, chunk=chunk, total=total,
                url=url, id=ident, max_part=max_part, slots=slots, crcs=crcs, header_size=header_size,
                zero_tail=head[36:128] == b"\0" * 92)
    # Reassemble the filled chunks in content order from their slots.
    base = header_size if data_path is None else 0
    filled = [i for i in range(count) if slots[i] >= 0]
    info["filled"] = filled
    crc_ok = True
    h = hashlib.sha256()
    complete = len(filled) == count
    with open(path if data_path is None else data_path, "rb") as src:
        for i in range(count):
            length = min(chunk, total - i * chunk)
            if slots[i] < 0:
                continue
            src.seek(base + slots[i] * chunk)
            piece = src.read(length)
            if version >= 4 and zlib.crc32(piece) != crcs[i]:
                crc_ok = False
            if complete:
                h.update(piece)
    info["crc_ok"] = crc_ok
    info["sha256"] = h.hexdigest() if complete else ""
    return info
)PY";
}

// Runs python code with the format module importable as "fmt"; fails the
// test when python fails. Returns python's output.
inline std::string runFormatScript(const std::string& dir, const std::string& code,
                                   const std::vector<std::string>& args = {}) {
    QeraTest::writeFile(dir + "/fmt.py", resumeFormatModule());
    std::string script = "import sys\nsys.path.insert(0, " + QeraTest::shellQuote(dir) + ")\nimport fmt\n" + code;
    QeraTest::CommandResult r = QeraTest::runPython(dir, script, args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

// Parses a resume file (and its separate data file) with python.
inline Poco::JSON::Object::Ptr readInfo(const std::string& dir, const std::string& path,
                                        const std::string& dataPath = "") {
    std::string code = "import json\nprint(json.dumps(fmt.read_info(sys.argv[1], sys.argv[2] or None)))\n";
    std::string out = runFormatScript(dir, code, {path, dataPath});
    Poco::JSON::Parser parser;
    return parser.parse(out).extract<Poco::JSON::Object::Ptr>();
}

// A package made by python's zipfile: entries of pseudo-random bytes of
// the given sizes, stored or deflated (compressible text for deflate).
struct PackageEntry {
    std::string name;
    std::size_t size;
    bool deflate;
};

inline void makePackage(const std::string& dir, const std::string& path, const std::vector<PackageEntry>& entries,
                        int seed = 1) {
    std::string code = "import zipfile, random, sys\nrandom.seed(" + std::to_string(seed) +
                       ")\nwith zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
    for (const PackageEntry& e : entries) {
        if (e.deflate)
            code += "    z.writestr(zipfile.ZipInfo('" + e.name + "'), ''.join(random.choices('abcdefgh \\n', k=" +
                    std::to_string(e.size) + ")).encode(), compress_type=zipfile.ZIP_DEFLATED)\n";
        else
            code += "    z.writestr(zipfile.ZipInfo('" + e.name + "'), random.randbytes(" + std::to_string(e.size) +
                    "), compress_type=zipfile.ZIP_STORED)\n";
    }
    QeraTest::CommandResult r = QeraTest::runPython(dir, code, {path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// The files below a folder that this process holds open, as the kernel
// lists its descriptors.
inline std::vector<std::string> openFilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (Poco::DirectoryIterator it(std::string("/proc/self/fd")), end; it != end; ++it) {
        char target[4096];
        const ssize_t n = readlink(it.path().toString().c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        const std::string path(target, static_cast<std::size_t>(n));
        if (path.compare(0, folder.size() + 1, folder + "/") == 0)
            files.push_back(path);
    }
    return files;
}

inline std::string sha256OfFile(const std::string& path) {
    QeraTest::CommandResult r = QeraTest::runShell("sha256sum " + QeraTest::shellQuote(path));
    return r.output.substr(0, 64);
}

inline bool waitForStatus(YEX::Download& d, YEX::Download::Status status,
                          long timeoutMs = QeraTest::HANG_GUARD_MS) {
    return QeraTest::waitUntil([&] { return d.status() == status; }, timeoutMs);
}

// Waits until a download is complete or failed.
inline bool waitSettled(YEX::Download& d, long timeoutMs = QeraTest::HANG_GUARD_MS) {
    return QeraTest::waitUntil([&] {
        const YEX::Download::Status s = d.status();
        return s == YEX::Download::STATUS_COMPLETED || s == YEX::Download::STATUS_FAILED;
    }, timeoutMs);
}

// Records the statuses a download goes through and the threads they came on.
class StatusRecorder {
public:
    explicit StatusRecorder(YEX::Download& d) : _download(d) {
        _download.statusChanged += Poco::delegate(this, &StatusRecorder::onStatus);
    }
    ~StatusRecorder() { _download.statusChanged -= Poco::delegate(this, &StatusRecorder::onStatus); }

    std::vector<int> statuses() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _statuses;
    }
    std::vector<std::string> threadNames() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _threads;
    }

private:
    void onStatus(const void*, const YEX::Download::Status& s) {
        std::lock_guard<std::mutex> lock(_mutex);
        _statuses.push_back(s);
        _threads.push_back(QeraPlatform::currentThreadName());
    }

    YEX::Download& _download;
    mutable std::mutex _mutex;
    std::vector<int> _statuses;
    std::vector<std::string> _threads;
};

// Calls a function for every raise of an event while it lives.
template <class TArgs>
class EventHook {
public:
    EventHook(Poco::BasicEvent<TArgs>& event, std::function<void(TArgs&)> f) : _event(event), _f(std::move(f)) {
        _event += Poco::delegate(this, &EventHook::on);
    }
    ~EventHook() {
        if (!_forgotten)
            _event -= Poco::delegate(this, &EventHook::on);
    }
    // The event's owner is gone: nothing to unsubscribe from any more.
    void forget() { _forgotten = true; }
    void on(const void*, TArgs& args) { _f(args); }

private:
    Poco::BasicEvent<TArgs>& _event;
    bool _forgotten = false;
    std::function<void(TArgs&)> _f;
};

} // namespace DownloadTest
