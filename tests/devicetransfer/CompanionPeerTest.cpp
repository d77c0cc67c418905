// The companion-app device against a peer written on python's http.server
// (fakes/companion-peer), strict about the request line as a conformant
// HTTP/1.1 server is: names with spaces and other characters a path cannot
// carry as they stand are read back, removed after a cancelled upload, and
// an empty title arrives as an empty file beside its import meta file.
#include "support/BackgroundProcess.h"
#include "support/TestSupport.h"

#include "devicetransfer/DeviceFileTransfer.h"
#include "devicetransfer/DeviceVMTP.h"

#include <Poco/File.h>
#include <Poco/NumberParser.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;
using VellTransfer::DeviceFileTransfer;
using VellTransfer::DeviceVMTP;

namespace {

const std::size_t MiB = 1048576;

class CompanionPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        peer.start({SYSTEM_PYTHON, QERA_TEST_FAKES "/companion-peer", dir.path()}, dir.file("peer.log"));
        ASSERT_TRUE(waitUntil([&] { return Poco::File(dir.file("port")).exists() || !peer.running(); }));
        ASSERT_TRUE(peer.running()) << readFile(dir.file("peer.log"));
        device = std::make_unique<DeviceVMTP>(
            "127.0.0.1", static_cast<Poco::UInt16>(Poco::NumberParser::parse(readFile(dir.file("port")))));
        device->initDeviceInformation();
    }

    std::string onPeer(const std::string& name) const { return dir.file("files/" + name); }
    // The request lines the peer received, with its answers.
    std::string requests() const { return readFile(dir.file("requests")); }

    TempDir dir;
    BackgroundProcess peer;
    std::unique_ptr<DeviceVMTP> device;
};

} // namespace

TEST_F(CompanionPeerTest, NamesWithSpacesAndSignsAreReadBackAndRemovedAfterACancel) {
    EXPECT_EQ(device->name(), "Python Peer");
    const std::vector<std::string> names = {"Big Box.vellaudio", "50% + more?.bin", "\xC3\xA9t\xC3\xA9 #1.bin"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string bytes = randomBytes(MiB + 33, 5);
        std::unique_ptr<DeviceFileTransfer> transfer = device->startFileTransfer(name, bytes.size());
        transfer->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        transfer->commit();
        transfer->finish();
        std::unique_ptr<std::istream> in = device->openFile(name);
        std::ostringstream back;
        back << in->rdbuf();
        EXPECT_EQ(back.str(), bytes);

        // A cancelled copy of a second title of the name: the first chunk
        // has made the file on the peer, the revert removes it.
        device->removeFile(name);
        device->removeFile(name + ".vlli");
        transfer = device->startFileTransfer(name, 3 * MiB);
        transfer->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        transfer->stream().flush();
        ASSERT_TRUE(Poco::File(onPeer(name)).exists());
        EXPECT_NO_THROW(transfer->finish());
        EXPECT_FALSE(Poco::File(onPeer(name)).exists());
    }
    EXPECT_EQ(requests().find(" -> 400"), std::string::npos) << requests();
}

TEST_F(CompanionPeerTest, AnEmptyTitleArrivesAsAnEmptyFileBesideItsMetaFile) {
    std::unique_ptr<DeviceFileTransfer> transfer = device->startFileTransfer("Empty Title.vellmovie", 0);
    transfer->commit();
    transfer->finish();
    ASSERT_TRUE(Poco::File(onPeer("Empty Title.vellmovie")).exists());
    EXPECT_EQ(Poco::File(onPeer("Empty Title.vellmovie")).getSize(), 0u);
    EXPECT_NE(readFile(onPeer("Empty Title.vellmovie.vlli")).find("Empty Title.vellmovie"), std::string::npos);
}
