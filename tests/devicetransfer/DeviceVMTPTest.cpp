// The companion app's protocol against the fake companion app: the device
// information, the free space, listing, reading and removing files, the
// failures of a peer that refuses, closes or never answers, and the chunked
// upload, whose chunks an independent python3 reader reassembles from the
// fake's log for cmp against the source.
#include "support/TestSupport.h"

#include "fakes/FakeCompanionApp.h"

#include "devicetransfer/DeviceException.h"
#include "devicetransfer/DeviceFileTransfer.h"
#include "devicetransfer/DeviceVMTP.h"

#include <Poco/File.h>
#include <Poco/Net/NetException.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;
using VellTransfer::DeviceException;
using VellTransfer::DeviceFileTransfer;
using VellTransfer::DeviceVMTP;

namespace {

// Chunk counts in these tests are worked out with this size: 3 * MiB + 5 bytes make three full
// chunks and a fourth of five bytes.
const std::size_t MiB = 1048576;

// Each test has its own folder, fake application and device, so the request log starts empty. The
// constructor of the device sends nothing, as the first test's exact log shows.
class DeviceVMTPTest : public ::testing::Test {
protected:
    DeviceVMTPTest() : app(dir.file("app")), device("127.0.0.1", app.port()) {}

    // Uploads the bytes in writes of irregular lengths; commits when asked.
    void upload(const std::string& name, const std::string& bytes, bool commit = true) {
        std::unique_ptr<DeviceFileTransfer> transfer = device.startFileTransfer(name, bytes.size());
        // The size is announced before any byte is written, and the chunks are sent from the
        // stream as it fills. The uneven steps make the writes disagree with the chunk boundaries.
        std::size_t at = 0, step = 7919;
        while (at < bytes.size()) {
            // The last write is cut to what remains. Empty input never enters the loop, so for it
            // finish() and commit() have only the announced size of 0 to go by.
            const std::size_t n = std::min(step, bytes.size() - at);
            transfer->stream().write(bytes.data() + at, static_cast<std::streamsize>(n));
            at += n;
            // The steps run 7919, 23758, 71275, 213826 and then, after the remainder, 241470.
            // Adding 1 keeps a step from being 0, which would make the loop endless, and no step
            // exceeds 400009, so a full chunk always takes several writes.
            step = step * 3 % 400009 + 1;
        }
        if (commit)
            transfer->commit();
        transfer->finish();
    }

    // The reassembler's line for each file, keyed by path.
    std::vector<std::string> reassemble(const std::string& into) {
        runShell("mkdir -p " + shellQuote(into));
        // The fakes folder is a macro that must expand to a string literal, as it is joined to the
        // literals around it. The log is read from its beginning, so the result covers all uploads
        // of the test so far, meta files included.
        CommandResult result = runShell(std::string(SYSTEM_PYTHON) + " " + QERA_TEST_FAKES "/reassemble-chunks " +
                                        shellQuote(app.chunkLog()) + " " + shellQuote(into));
        // A failed run is reported with its output but does not stop the helper, so the caller
        // still gets the lines that were printed.
        EXPECT_EQ(result.exitCode, 0) << result.output;
        std::vector<std::string> lines;
        std::istringstream in(result.output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Chunks are sent as POST requests and other requests as GET, so the number of lines is the
    // number of chunks that reached the fake, those of meta files included.
    std::vector<std::string> posts() {
        std::vector<std::string> lines;
        for (const auto& line : app.requestLines())
            if (line.rfind("POST", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // The order of these members matters: the fake needs the folder, and the device needs the
    // fake's port. They are destroyed the other way round, so the folder outlasts the fake that
    // stores files in it.
    TempDir dir;
    FakeCompanionApp app;
    DeviceVMTP device;
};

} // namespace

TEST_F(DeviceVMTPTest, InformationIsReadInOrderAndTheFreeSpaceIsWhatRemains) {
    device.initDeviceInformation();
    EXPECT_EQ(device.displayName(), "Test Tablet");
    EXPECT_TRUE(device.nativeVideo());
    EXPECT_EQ(device.capacity(), 64000000000u);
    // The log is compared before the free space is asked for below, so it holds just the requests
    // made by the identification.
    EXPECT_EQ(app.requestLines(), (std::vector<std::string>{"GET /$deviceprofile.xml", "GET /$deviceinfo",
                                                            "GET /$info", "GET /$hello"}));
    EXPECT_EQ(device.availableSpace(), 10000000000u);
    // The used space is the capacity less the free space: 64000000000 - 10000000000.
    EXPECT_EQ(device.usedSpace(), 54000000000u);
}

TEST_F(DeviceVMTPTest, IdentityVariantsOfThePeer) {
    // The capacity reads as 1000 in every case, even from " 1,000" with its space and comma. The
    // word "true" does not count as native video, and a free space of 2000 is limited to the
    // capacity.
    const struct {
        const char* name;
        const char* video;
        const char* capacity;
        const char* freeSpace;
        bool nativeVideo;
        Poco::UInt64 available;
    } cases[] = {
        {"Tom &amp; Jerry's Pad", "1", " 1,000", "250", true, 250},
        {"", "true", "1000", "", false, 1000},        // no free space: the whole capacity
        {"Phone", "0", "1000", "lots", false, 1000},   // malformed free space counts as none
        {"Phone", "1", "1000", "2000", true, 1000},    // more free than capacity
    };
    for (const auto& c : cases) {
        FakeCompanionApp::Identity identity;
        identity.friendlyName = c.name;
        identity.nativeVideo = c.video;
        identity.capacity = c.capacity;
        identity.freeSpace = c.freeSpace;
        app.setIdentity(identity);
        // A new device for each case keeps a value from the previous peer from passing for one
        // that was just read.
        DeviceVMTP peer("127.0.0.1", app.port());
        peer.initDeviceInformation();
        EXPECT_EQ(peer.nativeVideo(), c.nativeVideo) << c.name;
        EXPECT_EQ(peer.capacity(), 1000u) << c.name;
        EXPECT_EQ(peer.availableSpace(), c.available) << c.name;
    }
}

TEST_F(DeviceVMTPTest, MalformedCapacityFailsTheInformation) {
    // Unlike the free space, the capacity has no fallback: an empty value or one with a unit ends
    // the identification with a syntax error.
    for (const char* capacity : {"", "12 GB"}) {
        FakeCompanionApp::Identity identity;
        identity.capacity = capacity;
        app.setIdentity(identity);
        EXPECT_THROW(device.initDeviceInformation(), Poco::SyntaxException) << capacity;
    }
}

TEST_F(DeviceVMTPTest, PeerFailuresOfTheInformationRequests) {
    // The arguments are seconds and microseconds, so the device waits 0.2 seconds. The case that
    // is never answered would otherwise last for the full default timeout.
    device.setTimeout(Poco::Timespan(0, 200000));
    const struct {
        const char* path;
        // The switches hold the status to answer with, whether to close silently, whether to leave
        // the request unanswered, which request is meant, and how many matching requests to let
        // through first.
        FakeCompanionApp::Switches switches;
        const char* expected; // the exception's name
    } cases[] = {
        {"/$info", {404, false, false, "/$info", 0}, "Device Error"},
        {"/$deviceinfo", {0, true, false, "/$deviceinfo", 0}, "No message received"},
        {"/$deviceprofile.xml", {0, false, true, "/$deviceprofile.xml", 0}, "Timeout"},
    };
    for (const auto& c : cases) {
        app.setSwitches(c.switches);
        try {
            device.initDeviceInformation();
            ADD_FAILURE() << c.path << " did not fail";
        } catch (const Poco::Exception& e) {
            // The name identifies the kind of exception, which differs for a refusal, a closed
            // connection and a timeout, while the message is fixed only for the refusal.
            EXPECT_STREQ(e.name(), c.expected) << c.path << ": " << e.displayText();
            if (std::string(c.expected) == "Device Error")
                EXPECT_EQ(e.message(), "Could not get document");
        }
    }
    // The fake still holds the request it never answered, and this lets it go before the fixture
    // is taken down.
    app.releaseStalls();
}

TEST_F(DeviceVMTPTest, ListingTakesEveryElementAfterTheFirstEntryAndSkipsIncompleteOnes) {
    FakeCompanionApp::Identity identity;
    // The element before the first fileinfo is passed over, but after it an element of another
    // name counts too if it has a name and a size. An empty size and a missing one both drop the
    // entry.
    identity.listBody = "<filelist><other/><fileinfo><name>a.mp4</name><size>1,024</size></fileinfo>"
                        "<item><name>b.mp4</name><size>5</size></item>"
                        "<fileinfo><name>c.mp4</name><size></size></fileinfo>"
                        "<fileinfo><name>d.mp4</name></fileinfo></filelist>";
    app.setIdentity(identity);
    // The stale entry must be gone afterwards, as a listing replaces the caller's list and does
    // not add to it.
    VellTransfer::DeviceFileList list{VellTransfer::DeviceFile("stale", 1)};
    device.listFiles(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name(), "a.mp4");
    EXPECT_EQ(list[0].size(), 1024u);
    EXPECT_EQ(list[1].name(), "b.mp4");
    EXPECT_EQ(list[1].size(), 5u);
}

TEST_F(DeviceVMTPTest, UploadedFilesAreListedReadBackAndRemoved) {
    // Seventeen bytes over one mebibyte make two chunks, so what is read back has been put
    // together from both.
    const std::string bytes = randomBytes(MiB + 17, 3);
    upload("clip.mp4", bytes);
    VellTransfer::DeviceFileList list;
    device.listFiles(list);
    // The second entry is the meta file, which the peer lists like any other file.
    ASSERT_EQ(list.size(), 2u);
    std::unique_ptr<std::istream> in = device.openFile("clip.mp4");
    std::ostringstream back;
    back << in->rdbuf();
    EXPECT_EQ(back.str(), bytes);
    device.removeFile("clip.mp4");
    device.listFiles(list);
    ASSERT_EQ(list.size(), 1u);
    // Removing a file leaves its meta file behind, as only the exact name given is removed.
    EXPECT_EQ(list[0].name(), "clip.mp4.vlli");
    // A missing file is reported when it is opened, not by a stream that turns out to be empty.
    EXPECT_THROW(device.openFile("clip.mp4"), DeviceException);
}

TEST_F(DeviceVMTPTest, ChunksOfEverySizeReassembleToTheSource) {
    // The sizes lie on and around the chunk boundary, where a missing, an extra or an empty last
    // chunk would appear.
    const std::size_t sizes[] = {0, 1, MiB - 1, MiB, MiB + 1, 3 * MiB + 5};
    std::string expected;
    for (std::size_t size : sizes) {
        const std::string name = "file-" + std::to_string(size) + ".bin";
        // The size also serves as the seed, so the files differ in content and a mix-up between
        // them would be noticed.
        writeFile(dir.file(name), randomBytes(size, static_cast<unsigned>(size)));
        upload(name, readFile(dir.file(name)));
        // An empty file goes as one chunk without data, which makes it on
        // the device.
        const std::size_t chunks = size == 0 ? 1 : (size + MiB - 1) / MiB;
        expected += name + " chunks=" + std::to_string(chunks) + " total=" + std::to_string(size) +
                    " size=" + std::to_string(size) + "\n";
    }
    const std::vector<std::string> lines = reassemble(dir.file("out"));
    std::string got, metas;
    // Every upload is followed by its meta file, so the lines are sorted into two texts, and only
    // those of the files themselves are compared with the expected ones.
    for (const std::string& line : lines)
        (line.find(".vlli ") != std::string::npos ? metas : got) += line + "\n";
    EXPECT_EQ(got, expected);
    for (std::size_t size : sizes) {
        const std::string name = "file-" + std::to_string(size) + ".bin";
        CommandResult cmp = runShell("cmp " + shellQuote(dir.file(name)) + " " + shellQuote(dir.file("out/" + name)));
        EXPECT_EQ(cmp.exitCode, 0) << name << ": " << cmp.output;
        // The fake has the file too: the meta file never names a missing one.
        EXPECT_TRUE(Poco::File(app.filesFolder() + "/" + name).exists()) << name;
        // Every file, the empty one too, has its meta file, which xmllint reads.
        const std::string meta = dir.file("out/" + name + ".vlli");
        CommandResult lint = runShell("xmllint --noout " + shellQuote(meta));
        EXPECT_EQ(lint.exitCode, 0) << name << ": " << lint.output;
        CommandResult read = runPython(dir.path(),
                                       "import sys, xml.etree.ElementTree as ET\n"
                                       "root = ET.parse(sys.argv[1]).getroot()\n"
                                       "print(root.tag, *[c.tag + '=' + (c.text or '') for c in root])\n",
                                       {meta});
        EXPECT_EQ(read.output, "MetaVellDVD Action=import VellURL=" + name + " VersionNeeded=1\n");
    }
    // The fake wrote each chunk at its offset as well.
    CommandResult cmp = runShell("cmp " + shellQuote(dir.file("file-3145733.bin")) + " " +
                                 shellQuote(app.filesFolder() + "/file-3145733.bin"));
    // The number in the name is 3 * 1048576 + 5, the largest size above. The copy stored by the
    // fake is compared here, while the loop compared the one rebuilt from the log.
    EXPECT_EQ(cmp.exitCode, 0) << cmp.output;
    EXPECT_EQ(metas.size() > 0, true);
}

// A chunk's answer is read once the next chunk is on its way, but the
// first chunk, which makes the file on the peer, is answered before any
// other goes out, and the commit returns only when every chunk is answered
// (the fake stores a chunk before it answers it).
TEST_F(DeviceVMTPTest, FirstChunkIsAnsweredBeforeTheNextAndTheCommitWaitsForEveryAnswer) {
    // One byte less than five mebibytes makes four full chunks and a shorter fifth.
    const std::string bytes = randomBytes(5 * MiB - 1, 21);
    std::unique_ptr<DeviceFileTransfer> transfer = device.startFileTransfer("overlap.bin", bytes.size());
    transfer->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    transfer->commit();
    // The stored file is read before finish(), so the commit alone must have waited for the last
    // chunk.
    EXPECT_EQ(readFile(app.filesFolder() + "/overlap.bin"), bytes);
    // The chunks are gathered before finish() sends the meta file, whose own POST would otherwise
    // be counted as a sixth.
    std::vector<FakeCompanionApp::Request> chunks;
    for (const auto& request : app.requests())
        if (request.method == "POST")
            chunks.push_back(request);
    ASSERT_EQ(chunks.size(), 5u);
    // The second chunk arrived when at least one answer had already been given, and that can only
    // have been the answer to the first.
    EXPECT_GE(chunks[1].answersBefore, 1u);
    transfer->finish();
    EXPECT_TRUE(Poco::File(app.filesFolder() + "/overlap.bin.vlli").exists());
}

TEST_F(DeviceVMTPTest, PathFieldHoldsUpTo199BytesAndSpacesAsTheyStand) {
    const std::string longest(199, 'n');
    const std::string spaced = "My Movie (2024).m4v";
    {
        // The stream alone: the meta file's name would not fit the field.
        std::unique_ptr<std::ostream> out = device.createFile(longest, 3);
        *out << "abc";
    }
    // This upload makes two posts, one for the file and one for its meta file.
    upload(spaced, "def");
    // One byte more than the longest name is refused, as are names with line breaks, and
    // removeFile() applies the same check.
    EXPECT_THROW(device.startFileTransfer(std::string(200, 'n'), 1), DeviceException);
    EXPECT_THROW(device.startFileTransfer("two\nlines", 1), DeviceException);
    EXPECT_THROW(device.removeFile("two\rlines"), DeviceException);
    const std::vector<std::string> lines = reassemble(dir.file("out"));
    EXPECT_EQ(readFile(dir.file("out/" + longest)), "abc");
    EXPECT_EQ(readFile(dir.file("out/" + spaced)), "def");
    // One post for the longest name and two for the spaced one make three, so none of the refused
    // names reached the peer.
    EXPECT_EQ(posts().size(), 3u);
    EXPECT_EQ(lines.size(), 3u);
}

TEST_F(DeviceVMTPTest, PositionIsAskedWithoutFlushingAndASeekSendsTheBufferFirst) {
    std::unique_ptr<std::ostream> out = device.createFile("seek.bin", 8);
    out->write("abcd", 4);
    // The four bytes are still in the buffer, and the position counts only what has been sent.
    // Asking for it must not send them.
    EXPECT_EQ(out->tellp(), 0);
    EXPECT_TRUE(posts().empty());
    // The buffered bytes belong at offset 0, so they have to go out before the position moves to
    // 6.
    out->seekp(6);
    EXPECT_EQ(posts().size(), 1u);
    out->write("gh", 2);
    // This second seek sends "gh" at offset 6, and destroying the stream sends "ef" at offset 4,
    // which makes three posts. The file comes out right because each chunk carries its own offset.
    out->seekp(4);
    out->write("ef", 2);
    out.reset();
    EXPECT_EQ(posts().size(), 3u);
    EXPECT_EQ(readFile(app.filesFolder() + "/seek.bin"), "abcdefgh");
}

TEST_F(DeviceVMTPTest, CancelledUploadPostsItsRestThenRemovesAndGreets) {
    upload("gone.bin", randomBytes(100, 1), false);
    // A hundred bytes do not fill a chunk, so they are still buffered when the transfer ends and
    // go out as the single post. The removal must come after it, or the late chunk would make the
    // file again.
    EXPECT_EQ(app.requestLines(), (std::vector<std::string>{"POST /", "GET /$remove/gone.bin", "GET /$hello"}));
    EXPECT_FALSE(Poco::File(app.filesFolder() + "/gone.bin").exists());
}

// Each chunk counts only when the peer answers it with success: a refused,
// dropped or unanswered chunk fails the commit, and the upload is reverted
// without a meta file.
TEST_F(DeviceVMTPTest, RefusedChunksFailTheUploadAndRevertIt) {
    // The device waits 0.3 seconds, which bounds the case whose first chunk is never answered.
    device.setTimeout(Poco::Timespan(0, 300000));
    const struct {
        const char* what;
        // The last value is the number of chunks to let through first. The upload of 3 * MiB + 5
        // bytes has four chunks, so 2 hits the third and 3 the last.
        FakeCompanionApp::Switches switches;
    } cases[] = {
        {"500 on the first chunk", {500, false, false, "POST", 0}},
        {"500 on the third chunk", {500, false, false, "POST", 2}},
        {"403 on the last chunk", {403, false, false, "POST", 3}},
        {"silent close", {0, true, false, "POST", 1}},
        {"no answer", {0, false, true, "POST", 0}},
    };
    int index = 0;
    for (const auto& c : cases) {
        app.setSwitches(c.switches);
        // Each case has its own file name, so a file left by one case cannot affect the checks of
        // another.
        const std::string name = "refused-" + std::to_string(index++) + ".bin";
        std::unique_ptr<DeviceFileTransfer> transfer = device.startFileTransfer(name, 3 * MiB + 5);
        const std::string bytes = randomBytes(3 * MiB + 5, 9);
        transfer->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        try {
            // The write before this does not throw, even when a chunk was refused during it. The
            // commit reports each kind of failure with the same message, and the stream stays in a
            // failed state.
            transfer->commit();
            ADD_FAILURE() << c.what << ": committed";
        } catch (const DeviceException& e) {
            EXPECT_EQ(e.message(), "Could not send the file") << c.what;
        }
        EXPECT_FALSE(transfer->committed()) << c.what;
        EXPECT_FALSE(transfer->stream().good()) << c.what;
        // The fault is cleared before finish(), so the requests that revert the upload meet a peer
        // that answers normally.
        app.setSwitches({});
        transfer->finish();
        const std::vector<std::string> lines = app.requestLines();
        // The log grows over all cases, so the current one is found at its end. The assertion
        // keeps the unsigned size() - 2 from wrapping around on a shorter log.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "GET /$remove/" + name) << c.what;
        EXPECT_EQ(lines.back(), "GET /$hello") << c.what;
        for (const auto& line : lines)
            EXPECT_EQ(line.find(".vlli"), std::string::npos) << c.what;
        EXPECT_FALSE(Poco::File(app.filesFolder() + "/" + name).exists()) << c.what;
    }
    app.releaseStalls();
}

TEST_F(DeviceVMTPTest, UnreachablePeerFailsTheRequest) {
    // The port comes from a fake that is destroyed at the end of the inner block, so nothing
    // listens there when the device connects.
    Poco::UInt16 port = 0;
    {
        FakeCompanionApp gone(dir.file("gone"));
        port = gone.port();
    }
    DeviceVMTP peer("127.0.0.1", port);
    EXPECT_THROW(peer.initDeviceInformation(), Poco::Net::NetException);
    std::unique_ptr<DeviceFileTransfer> transfer = peer.startFileTransfer("a.bin", 1);
    transfer->stream() << 'x';
    // The single byte was only buffered, so the connection is first needed here. The commit turns
    // the network error into the device's own exception.
    EXPECT_THROW(transfer->commit(), DeviceException);
    // Reverting the upload needs a request as well, and its network error reaches the caller
    // unchanged.
    EXPECT_THROW(transfer->finish(), Poco::Net::NetException);
}
