#include "base/DataSourceStreamBuf.h"
#include "base/NonLinearPartialInputStream.h"

#include <gtest/gtest.h>

#include <istream>
#include <stdexcept>
#include <vector>
#include <sstream>
#include <string>

namespace {

// A data source over a string that counts how often it is asked for bytes.
// It delivers at most maxPerRead bytes a call and, when failAt is set,
// throws once a read starts at that offset.
class CountingSource : public YEX::DataSourceStreamBuf {
public:
    CountingSource(std::string data, int bufferSize) : YEX::DataSourceStreamBuf(bufferSize), _data(std::move(data)) {}

    Poco::UInt64 getDataSourceSize() override { return _data.size(); }
    void change(size_t at, char c) { _data[at] = c; }

    int fetches = 0;
    int lastLength = 0;
    int maxPerRead = 1 << 30;
    long failAt = -1;

protected:
    int readFromDataSource(char* buffer, int length) override {
        ++fetches;
        lastLength = length;
        if (failAt >= 0 && _sourcePosition == static_cast<Poco::UInt64>(failAt))
            throw std::runtime_error("read error");
        if (_sourcePosition >= _data.size())
            return 0;
        size_t n = std::min<size_t>({static_cast<size_t>(length), static_cast<size_t>(maxPerRead),
                                     _data.size() - _sourcePosition});
        _data.copy(buffer, n, _sourcePosition);
        return static_cast<int>(n);
    }

private:
    std::string _data;
};

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

} // namespace

TEST(DataSourceStreamBuf, FirstReadFetchesBufferLessPutBack) {
    const int B = 64;
    CountingSource buf(pattern(4 * B), B);
    std::istream in(&buf);
    char c;
    ASSERT_TRUE(in.get(c));
    EXPECT_EQ(buf.fetches, 1);
    EXPECT_EQ(buf.lastLength, B - 4);
    EXPECT_EQ(in.tellg(), std::streampos(1));
    EXPECT_EQ(buf.fetches, 1) << "tell must not read";
}

TEST(DataSourceStreamBuf, SeekInsideBufferNeedsNoFetch) {
    const std::string data = pattern(1000);
    CountingSource buf(data, 64);
    std::istream in(&buf);
    char tmp[10];
    ASSERT_TRUE(in.read(tmp, 10));
    int before = buf.fetches;
    EXPECT_EQ(in.seekg(2).tellg(), std::streampos(2));
    char c;
    ASSERT_TRUE(in.get(c));
    EXPECT_EQ(c, data[2]);
    EXPECT_EQ(buf.fetches, before);
}

TEST(DataSourceStreamBuf, SeekOutsideBufferRefetchesAtTarget) {
    const std::string data = pattern(1000);
    CountingSource buf(data, 64);
    std::istream in(&buf);
    char c;
    ASSERT_TRUE(in.get(c));
    // forwards past the buffered bytes, then back before them
    for (std::streamoff target : {500, 61, 999, 0, 300}) {
        in.seekg(target);
        ASSERT_TRUE(in.get(c)) << target;
        EXPECT_EQ(c, data[static_cast<size_t>(target)]) << target;
        EXPECT_EQ(in.tellg(), std::streampos(target + 1));
    }
    // relative seeks
    in.seekg(10, std::ios::beg);
    in.seekg(-5, std::ios::cur);
    ASSERT_TRUE(in.get(c));
    EXPECT_EQ(c, data[5]);
    in.seekg(-3, std::ios::end);
    std::string tail(3, '\0');
    ASSERT_TRUE(in.read(&tail[0], 3));
    EXPECT_EQ(tail, data.substr(997));
}

TEST(DataSourceStreamBuf, SeekToEndReportsSizeThenEndOfFile) {
    CountingSource buf(pattern(300), 64);
    std::istream in(&buf);
    in.seekg(0, std::ios::end);
    EXPECT_EQ(in.tellg(), std::streampos(300));
    char c;
    EXPECT_FALSE(in.get(c));
    EXPECT_TRUE(in.eof());
    // a seek clears the end state and the data reads again
    in.clear();
    in.seekg(299);
    ASSERT_TRUE(in.get(c));
}

TEST(DataSourceStreamBuf, StepBackIntoPutBackAreaIsServedFromBuffer) {
    const int B = 64;
    const std::string data = pattern(1000);
    CountingSource buf(data, B);
    std::istream in(&buf);
    std::string first(B - 4, '\0');
    ASSERT_TRUE(in.read(&first[0], B - 4)); // exactly one fetch consumed
    char c;
    ASSERT_TRUE(in.get(c)); // triggers the refill, keeps 4 put-back bytes
    EXPECT_EQ(c, data[B - 4]);
    int fetches = buf.fetches;
    in.seekg(-2, std::ios::cur); // back into the put-back area
    ASSERT_TRUE(in.get(c));
    EXPECT_EQ(c, data[B - 5]);
    EXPECT_EQ(buf.fetches, fetches);
}

TEST(DataSourceStreamBuf, SeekBackAfterTheEndReadsTheRightBytes) {
    // At the end the base moves the last bytes into its put-back area; a
    // seek back to just before the last fetch must not be served from there.
    const int B = 64;
    const std::string data = pattern(1000); // fetches of 60 bytes: the last starts at 960
    CountingSource buf(data, B);
    std::istream in(&buf);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(all, data);
    for (std::streamoff target : {958, 957, 959, 996, 999, 960}) {
        in.clear();
        in.seekg(target);
        char c = 0;
        ASSERT_TRUE(in.get(c)) << target;
        EXPECT_EQ(c, data[static_cast<size_t>(target)]) << target;
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, data.substr(static_cast<size_t>(target) + 1)) << target;
    }
}

TEST(DataSourceStreamBuf, NegativeTargetFailsAndKeepsPosition) {
    const std::string data = pattern(200);
    CountingSource buf(data, 64);
    std::istream in(&buf);
    in.seekg(20);
    EXPECT_EQ(buf.pubseekoff(-21, std::ios::cur, std::ios::in), std::streampos(std::streamoff(-1)));
    EXPECT_EQ(buf.pubseekoff(-201, std::ios::end, std::ios::in), std::streampos(std::streamoff(-1)));
    EXPECT_EQ(buf.pubseekpos(std::streampos(std::streamoff(-5)), std::ios::in), std::streampos(std::streamoff(-1)));
    in.seekg(-100, std::ios::cur);
    EXPECT_TRUE(in.fail());
    in.clear();
    char c;
    ASSERT_TRUE(in.get(c));
    EXPECT_EQ(c, data[20]);
}

TEST(DataSourceStreamBuf, MixedSmallAndLargeReadsGiveTheBytesInOrder) {
    const int B = 64; // 60 bytes a fetch
    const std::string data = pattern(5000);
    CountingSource buf(data, B);
    std::istream in(&buf);
    struct Read {
        std::streamsize size;
        int directLength; // what a read straight into the caller asks the source for; 0: none
    } reads[] = {
        {1, 0},      // a fetch of 60; 59 left
        {58, 0},     // 1 left
        {101, 100},  // the byte left, then 100 straight in
        {60, 60},    // exactly one fetch's length: straight in
        {59, 0},     // less than a fetch: through the buffer; 1 left
        {3, 0},      // the byte left and a fetch; 58 left
        {200, 142},  // the 58 left, then 142 straight in
        {7, 0},      // 53 left
        {1000, 947},
        {2, 0},
        {59, 0},
        {1, 0},
    };
    std::streamoff at = 0;
    for (const Read& r : reads) {
        SCOPED_TRACE("read of " + std::to_string(r.size) + " at " + std::to_string(at));
        std::string got(static_cast<size_t>(r.size), '\0');
        buf.lastLength = 0;
        ASSERT_TRUE(in.read(&got[0], r.size));
        EXPECT_EQ(got, data.substr(static_cast<size_t>(at), static_cast<size_t>(r.size)));
        at += r.size;
        EXPECT_EQ(in.tellg(), std::streampos(at));
        if (r.directLength)
            EXPECT_EQ(buf.lastLength, r.directLength);
        else
            EXPECT_TRUE(buf.lastLength == 0 || buf.lastLength == B - 4) << buf.lastLength;
    }
    // A source that delivers less than asked is read on until the count is met.
    buf.maxPerRead = 17;
    std::string got(500, '\0');
    ASSERT_TRUE(in.read(&got[0], 500));
    EXPECT_EQ(got, data.substr(static_cast<size_t>(at), 500));
    EXPECT_EQ(in.tellg(), std::streampos(at + 500));
}

TEST(DataSourceStreamBuf, LargeReadAsksTheSourceOnceForTheCallersMemory) {
    const std::string data = pattern(1 << 20);
    CountingSource buf(data, 32772);
    std::istream in(&buf);
    char c;
    ASSERT_TRUE(in.get(c));
    EXPECT_EQ(buf.fetches, 1);
    std::vector<char> big(600000);
    ASSERT_TRUE(in.read(big.data(), static_cast<std::streamsize>(big.size())));
    // the 32767 buffered bytes, then one read of the rest
    EXPECT_EQ(buf.fetches, 2);
    EXPECT_EQ(buf.lastLength, 600000 - 32767);
    EXPECT_EQ(std::string(big.data(), big.size()), data.substr(1, big.size()));
}

TEST(DataSourceStreamBuf, SeekBackAfterALargeReadIsServedFromThePutBackArea) {
    const int B = 64;
    const std::string data = pattern(5000);
    CountingSource buf(data, B);
    std::istream in(&buf);
    std::string got(10, '\0');
    ASSERT_TRUE(in.read(&got[0], 10));
    got.assign(300, '\0');
    ASSERT_TRUE(in.read(&got[0], 300)); // 50 buffered, 250 straight in
    const int fetches = buf.fetches;
    // The last four bytes read are in the put-back area.
    in.seekg(-4, std::ios::cur);
    EXPECT_EQ(in.tellg(), std::streampos(306));
    std::string four(4, '\0');
    ASSERT_TRUE(in.read(&four[0], 4));
    EXPECT_EQ(four, data.substr(306, 4));
    in.seekg(-3, std::ios::cur);
    char c;
    ASSERT_TRUE(in.get(c));
    EXPECT_EQ(c, data[307]);
    // unget is served from there too
    ASSERT_TRUE(in.unget());
    ASSERT_TRUE(in.get(c));
    EXPECT_EQ(c, data[307]);
    EXPECT_EQ(buf.fetches, fetches);
    // Five bytes back lies before what the buffer holds: fetched again.
    in.seekg(-5, std::ios::cur);
    ASSERT_TRUE(in.get(c));
    EXPECT_EQ(c, data[303]);
    EXPECT_EQ(buf.fetches, fetches + 1);
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, data.substr(304));
}

TEST(DataSourceStreamBuf, LargeReadsAcrossTheEnd) {
    const int B = 64;
    const std::string data = pattern(5000);
    for (std::streamoff start : {4000, 4990, 4999, 5000}) {
        SCOPED_TRACE(start);
        CountingSource buf(data, B);
        std::istream in(&buf);
        in.seekg(start);
        if (start >= 3) {
            // a byte through the buffer first, so that a read spans both
            char c;
            ASSERT_EQ(in.get(c).good(), start < 5000);
            in.clear();
            in.seekg(start);
        }
        std::string got(2000, '\0');
        in.read(&got[0], 2000);
        EXPECT_TRUE(in.eof());
        ASSERT_EQ(in.gcount(), 5000 - start);
        EXPECT_EQ(got.substr(0, static_cast<size_t>(in.gcount())), data.substr(static_cast<size_t>(start)));
        in.clear();
        EXPECT_EQ(in.tellg(), std::streampos(5000));
        if (start < 5000) {
            // The last byte is in the put-back area.
            in.seekg(-1, std::ios::cur);
            char c;
            ASSERT_TRUE(in.get(c));
            EXPECT_EQ(c, data[4999]);
        }
        // A large read at the end reads nothing and keeps the position.
        in.read(&got[0], 2000);
        EXPECT_EQ(in.gcount(), 0);
        in.clear();
        EXPECT_EQ(in.tellg(), std::streampos(5000));
    }
}

TEST(DataSourceStreamBuf, SyncAfterALargeReadDropsThePutBackBytes) {
    // A source whose bytes change after they were read, as a download's do.
    const int B = 64;
    const std::string data = pattern(2000);
    CountingSource buf(data, B);
    std::istream in(&buf);
    std::string got(500, '\0');
    ASSERT_TRUE(in.read(&got[0], 500));
    buf.change(498, 'N');
    EXPECT_EQ(in.sync(), 0);
    EXPECT_EQ(in.tellg(), std::streampos(500));
    in.seekg(-2, std::ios::cur);
    std::string again(3, '\0');
    ASSERT_TRUE(in.read(&again[0], 3));
    EXPECT_EQ(again, std::string("N") + data[499] + data[500]);
}

TEST(DataSourceStreamBuf, FailureDuringALargeReadKeepsThePositionOfWhatArrived) {
    const int B = 64;
    const std::string data = pattern(2000);
    CountingSource buf(data, B);
    buf.maxPerRead = 100;
    buf.failAt = 300;
    std::istream in(&buf);
    std::string got(1000, '\0');
    in.read(&got[0], 1000);
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(got.substr(0, 300), data.substr(0, 300)); // what arrived is in place
    in.clear();
    EXPECT_EQ(in.tellg(), std::streampos(300));
    in.seekg(-3, std::ios::cur);
    char c;
    ASSERT_TRUE(in.get(c));
    EXPECT_EQ(c, data[297]);
    buf.failAt = -1;
    in.seekg(0);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, data);
}

TEST(NonLinearPartialInputStream, WindowReadsItsBytesThenEnds) {
    const std::string data = pattern(1000);
    std::istringstream source(data);
    YEX::NonLinearPartialInputStream window(source, 50, 100);
    std::string got((std::istreambuf_iterator<char>(window)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, data.substr(50, 100));
    window.clear();
    window.seekg(0, std::ios::end);
    EXPECT_EQ(window.tellg(), std::streampos(100));
}

TEST(NonLinearPartialInputStream, TwoWindowsOverOneSourceReadInterleaved) {
    const std::string data = pattern(300000);
    std::istringstream source(data);
    // windows larger than their 8 KiB buffer, so each refill seeks the source
    YEX::NonLinearPartialInputStream a(source, 1000, 100000);
    YEX::NonLinearPartialInputStream b(source, 150000, 120000);
    std::string gotA, gotB;
    char chunk[3001];
    for (;;) {
        bool any = false;
        if (a.read(chunk, 3001) || a.gcount() > 0) {
            gotA.append(chunk, static_cast<size_t>(a.gcount()));
            any = true;
        }
        if (b.read(chunk, 1999) || b.gcount() > 0) {
            gotB.append(chunk, static_cast<size_t>(b.gcount()));
            any = true;
        }
        if (!any)
            break;
    }
    EXPECT_EQ(gotA, data.substr(1000, 100000));
    EXPECT_EQ(gotB, data.substr(150000, 120000));
}

TEST(NonLinearPartialInputStream, SeeksInsideTheWindow) {
    const std::string data = pattern(50000);
    std::istringstream source(data);
    YEX::NonLinearPartialInputStream w(source, 777, 40000);
    for (std::streamoff off : {39999, 0, 12345, 8191, 8192, 20000}) {
        w.clear();
        w.seekg(off);
        char c;
        ASSERT_TRUE(w.get(c)) << off;
        EXPECT_EQ(c, data[777 + static_cast<size_t>(off)]) << off;
    }
    w.seekg(40000);
    char c;
    EXPECT_FALSE(w.get(c));
}

TEST(NonLinearPartialInputStream, SourceThatEndsEarlyReadsAsEndOfFile) {
    const std::string data = pattern(100);
    std::istringstream source(data);
    YEX::NonLinearPartialInputStream w(source, 60, 100); // claims 40 bytes more than there are
    std::string got((std::istreambuf_iterator<char>(w)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, data.substr(60));
}

TEST(NonLinearPartialInputStream, WindowsOfAWindowReadAndSeekInterleaved) {
    const std::string data = pattern(400000);
    std::istringstream source(data);
    YEX::NonLinearPartialInputStream outer(source, 5000, 300000);
    // two windows inside the outer one, and one beside it on the source
    YEX::NonLinearPartialInputStream a(outer, 1000, 120000);
    YEX::NonLinearPartialInputStream b(outer, 150000, 100000);
    YEX::NonLinearPartialInputStream c(source, 320000, 50000);
    struct Reader {
        std::istream& in;
        size_t start;  // in the source
        size_t length;
        std::vector<std::streamsize> sizes;
        std::string got;
        size_t next = 0;
    } readers[] = {
        {a, 6000, 120000, {65536, 1, 8188, 8187, 30000}, {}},
        {b, 155000, 100000, {3, 40000, 8189, 100}, {}},
        {c, 320000, 50000, {50000, 7}, {}},
    };
    std::vector<char> chunk(70000);
    for (bool any = true; any;) {
        any = false;
        for (Reader& r : readers) {
            const std::streamsize want = r.sizes[r.next++ % r.sizes.size()];
            r.in.read(chunk.data(), want);
            if (r.in.gcount() > 0) {
                r.got.append(chunk.data(), static_cast<size_t>(r.in.gcount()));
                any = true;
            }
        }
    }
    for (Reader& r : readers)
        EXPECT_EQ(r.got, data.substr(r.start, r.length)) << r.start;

    // Seeks of the inner window, each followed by a large read.
    for (std::streamoff at : {99999, 0, 50000, 8188, 99000}) {
        b.clear();
        b.seekg(at);
        std::vector<char> big(40000);
        b.read(big.data(), static_cast<std::streamsize>(big.size()));
        const size_t n = static_cast<size_t>(b.gcount());
        EXPECT_EQ(n, std::min<size_t>(big.size(), 100000 - static_cast<size_t>(at))) << at;
        EXPECT_EQ(std::string(big.data(), n), data.substr(155000 + static_cast<size_t>(at), n)) << at;
    }
}
