/*
 * Opens real files in a temporary directory through YEX::FileReadStream and checks how opening
 * fails, how reads and seeks behave over long and very large files, and how one stream object
 * serves two files in turn. Each test creates its own TempDir, so no state passes between them and
 * their order does not matter.
 */
#include "base/FileReadStream.h"

#include "support/TestSupport.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using QeraTest::TempDir;

TEST(FileReadStream, MissingFileThrowsFileNotFoundNamingPath) {
    TempDir dir;
    const std::string path = dir.file("no-such-file.bin");
    try {
        YEX::FileReadStream in(path);
        FAIL() << "no exception";
    } catch (const Poco::FileNotFoundException& e) {
        EXPECT_NE(e.displayText().find(path), std::string::npos) << e.displayText();
    }
}

TEST(FileReadStream, UnreadableFileThrowsAccessDenied) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string path = dir.file("secret");
    QeraTest::writeFile(path, "x");
    chmod(path.c_str(), 0);
    EXPECT_THROW(YEX::FileReadStream in(path), Poco::FileAccessDeniedException);
}

TEST(FileReadStream, ReadsAndSeeksAcrossBufferRefills) {
    TempDir dir;
    std::string data(100000, '\0');
    // The period 253 shares no factor with a power-of-two buffer size, so a block skipped or
    // delivered twice shows up. Byte 32768, for example, is 32768 % 253 = 131, while byte 0 is 0.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 253);
    QeraTest::writeFile(dir.file("f"), data);
    YEX::FileReadStream in(dir.file("f"));
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, data);
    in.clear();
    in.seekg(-10, std::ios::end);
    std::string tail(10, '\0');
    ASSERT_TRUE(in.read(&tail[0], 10));
    EXPECT_EQ(tail, data.substr(data.size() - 10));
    in.seekg(32768);
    char c;
    ASSERT_TRUE(in.get(c));
    EXPECT_EQ(c, data[32768]);
}

TEST(FileReadStream, ReadsPastFourGiBInSparseFile) {
    TempDir dir;
    const std::string path = dir.file("sparse");
    // The sum is 4294979641. An offset cut to 32 bits would land on 12345 instead, inside the
    // hole, and read zeros.
    const Poco::UInt64 far = (Poco::UInt64(4) << 30) + 12345; // past 4 GiB
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const std::string marker = "beyond-four-gib";
    // Writing only at the far offset leaves a hole before the marker. It reads as zero bytes,
    // which is why three '\0' are expected ahead of the marker below.
    ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), static_cast<off_t>(far)), static_cast<ssize_t>(marker.size()));
    ::close(fd);

    YEX::FileReadStream in(path);
    EXPECT_EQ(in.rdbuf()->getDataSourceSize(), far + marker.size());
    in.seekg(static_cast<std::streamoff>(far - 3));
    std::string got(3 + marker.size(), 'x');
    ASSERT_TRUE(in.read(&got[0], static_cast<std::streamsize>(got.size())));
    EXPECT_EQ(got, std::string(3, '\0') + marker);
    EXPECT_EQ(static_cast<Poco::UInt64>(in.tellg()), far + marker.size());
    in.seekg(-static_cast<std::streamoff>(marker.size()), std::ios::end);
    std::string again(marker.size(), '\0');
    ASSERT_TRUE(in.read(&again[0], static_cast<std::streamsize>(again.size())));
    EXPECT_EQ(again, marker);
}

TEST(FileReadStream, CloseAndReopen) {
    TempDir dir;
    QeraTest::writeFile(dir.file("a"), "first");
    QeraTest::writeFile(dir.file("b"), "second");
    YEX::FileReadStream in;
    in.open(dir.file("a"));
    std::string s;
    in >> s;
    EXPECT_EQ(s, "first");
    in.close();
    // Extracting "first" ran into the end of the file and set eofbit. The next extraction works
    // only if closing and reopening has reset the stream's state.
    in.open(dir.file("b"));
    in >> s;
    EXPECT_EQ(s, "second");
}
