#include "base/DataSourceStreamBuf.h"
#include "base/NonLinearPartialInputStream.h"

#include <gtest/gtest.h>

#include <istream>
#include <sstream>
#include <string>

namespace {

// A data source over a string that counts how often it is asked for bytes.
class CountingSource : public YEX::DataSourceStreamBuf {
public:
    CountingSource(std::string data, int bufferSize) : YEX::DataSourceStreamBuf(bufferSize), _data(std::move(data)) {}

    Poco::UInt64 getDataSourceSize() override { return _data.size(); }
    int fetches = 0;
    int lastLength = 0;

protected:
    int readFromDataSource(char* buffer, int length) override {
        ++fetches;
        lastLength = length;
        if (_sourcePosition >= _data.size())
            return 0;
        size_t n = std::min<size_t>(static_cast<size_t>(length), _data.size() - _sourcePosition);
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
