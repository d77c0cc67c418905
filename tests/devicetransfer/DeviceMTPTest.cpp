// MTP devices over the fake libmtp: identification and its failures, the
// import folder, uploads pulled through the data callback in irregular
// lengths, and sends that fail midway, are cancelled or run short.
#include "support/TestSupport.h"

#include "fakes/FakeMTPLibrary.h"

#include "devicetransfer/DeviceEnum.h"
#include "devicetransfer/DeviceEnumeratorMTP.h"
#include "devicetransfer/DeviceException.h"
#include "devicetransfer/DeviceMTP.h"

#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace QeraTest;
using VellTransfer::DeviceException;
using VellTransfer::DeviceMTP;

namespace {

// The three values go into the markup unescaped, so callers may pass only text without ampersands
// or angle brackets. An empty argument still yields its element, which is how the tests tell an
// empty value from a missing one.
std::string deviceInfo(const std::string& name, const std::string& importPath, const std::string& profile) {
    return "<?xml version=\"1.0\"?><VellDeviceInfo><DisplayName>" + name + "</DisplayName><ImportPath>" + importPath +
           "</ImportPath><VideoProfile>" + profile + "</VideoProfile></VellDeviceInfo>";
}

// The fake lives as long as the fixture, and the test framework builds a new fixture for each
// test, so device indexes and the counts of opens, sends and dumps belong to one test alone.
// Devices made in a test body are destroyed before the fake they point into.
class DeviceMTPTest : public ::testing::Test {
protected:
    // A device with the companion app installed and its device information.
    std::size_t phone(const std::string& info, FakeMTPLibrary::FakeDevice device = FakeMTPLibrary::FakeDevice()) {
        // The order matters: the index names the device that gets the folders, and the returned
        // folder id is the parent of the information file.
        const std::size_t index = mtp.addDevice(device);
        const uint32_t folder = mtp.addFolders(index, transfer());
        mtp.addObject(index, folder, "VellDeviceInfo.xml", false, info);
        return index;
    }
    // The path starts and ends with a slash, so a file name or a relative folder can be appended
    // directly. It is built anew on each call from the current application id.
    static std::string transfer() { return "/Android/data/" + VellTransfer::Device::getAppIdAndroid() + "/transfer/"; }

    void upload(DeviceMTP& device, const std::string& name, const std::string& bytes) {
        std::unique_ptr<VellTransfer::DeviceFileTransfer> transfer = device.startFileTransfer(name, bytes.size());
        transfer->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        transfer->commit();
        transfer->finish();
    }

    FakeMTPLibrary mtp;
};

} // namespace

TEST_F(DeviceMTPTest, IdentificationReadsTheDeviceAndItsInformation) {
    // The empty display name leaves the model's name in place, and the profile "1,024" with its
    // grouping comma still has to read as a non-zero number, which makes nativeVideo() true below.
    const std::size_t index = phone(deviceInfo("", "Movies", "1,024"));
    DeviceMTP device(mtp.raw(index));
    EXPECT_EQ(device.name(), "Pixel 7 (Internal shared storage)");
    // Both sizes are larger than 32 bits can hold, so a narrowing anywhere on the way from the
    // library would show here.
    EXPECT_EQ(device.capacity(), 64000000000u);
    EXPECT_TRUE(device.nativeVideo());
    EXPECT_EQ(device.importPath(), "Movies");
    EXPECT_EQ(device.availableSpace(), 20000000000u);
    // Every opening must be matched by a release once the constructor and the queries are done.
    // The device object still exists here, so it may not keep the library's handle open between
    // calls.
    EXPECT_EQ(mtp.opens(), mtp.releases());

    // With neither a model nor a storage description the name falls back to the device's friendly
    // name, and no parentheses are added.
    FakeMTPLibrary::FakeDevice unnamed;
    unnamed.model = "";
    unnamed.storages[0].description = "";
    DeviceMTP friendly(mtp.raw(phone(deviceInfo("", "", "0"), unnamed)));
    EXPECT_EQ(friendly.name(), "Anna's phone");
    // A display name in the information document takes precedence over what the device itself
    // reports. displayName() is asked here because name() would add the storage description.
    DeviceMTP renamed(mtp.raw(phone(deviceInfo("Tablet", "", "0"))));
    EXPECT_EQ(renamed.displayName(), "Tablet");
}

TEST_F(DeviceMTPTest, IdentificationFailures) {
    FakeMTPLibrary::FakeDevice bare;
    // The first two devices start from the same description and differ only in their folders: one
    // has a transfer folder of another application, the other has the right folder but no
    // information file in it.
    const std::size_t noApp = mtp.addDevice(bare);
    mtp.addFolders(noApp, "/Android/data/other.app/transfer/");
    const std::size_t noInfo = mtp.addDevice(bare);
    mtp.addFolders(noInfo, transfer());
    FakeMTPLibrary::FakeDevice noStorage;
    noStorage.storages.clear();
    FakeMTPLibrary::FakeDevice closed;
    closed.openFails = true;
    FakeMTPLibrary::FakeDevice uncopyable;
    uncopyable.copyFails = true;
    // The last three cases use a complete, well-formed document, so the fault set on the device is
    // what makes them fail. The calls to phone() run while the table is initialised, so all
    // devices are there before the first one is identified.
    const struct {
        std::size_t index;
        const char* message;
    } cases[] = {
        {noApp, "App not installed"},
        {noInfo, "Device info not found"},
        {phone("<VellDeviceInfo/>", noStorage), "Could not find root storage"},
        {phone("<VellDeviceInfo/>", closed), "Could not open MTP device"},
        {phone("<VellDeviceInfo/>", uncopyable), "Device info not found"},
    };
    // Identification happens in the constructor, so the line after it is reached only when no
    // exception came. ADD_FAILURE lets the loop go on to the other cases.
    for (const auto& c : cases) {
        try {
            DeviceMTP device(mtp.raw(c.index));
            ADD_FAILURE() << c.message << ": identified";
        } catch (const DeviceException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // The root element is never closed, so the XML parser's own error is expected, named by its
    // Poco base class instead of by one of the messages above.
    EXPECT_THROW(DeviceMTP(mtp.raw(phone("<VellDeviceInfo>"))), Poco::Exception);
    // This covers the failed constructors too. An object whose constructor throws never runs its
    // own destructor, so whatever was opened has to be released on the way out.
    EXPECT_EQ(mtp.opens(), mtp.releases());
}

TEST_F(DeviceMTPTest, InformationFileNameIgnoresCaseAndTheLastEntryCounts) {
    // The folder is built by hand because phone() adds a single information file and this test
    // needs two entries that differ only in case. Both match, and the one added second supplies
    // the display name.
    const std::size_t index = mtp.addDevice(FakeMTPLibrary::FakeDevice());
    const uint32_t folder = mtp.addFolders(index, transfer());
    mtp.addObject(index, folder, "VellDeviceInfo.xml", false, deviceInfo("First", "", "0"));
    mtp.addObject(index, folder, "vellDEVICEinfo.XML", false, deviceInfo("Last", "", "0"));
    DeviceMTP device(mtp.raw(index));
    EXPECT_EQ(device.displayName(), "Last");
}

TEST_F(DeviceMTPTest, UploadsGoIntoTheImportFolderWithTheirMetaFile) {
    // A relative import path is resolved below the transfer folder and an absolute one stands by
    // itself. The last column counts the folders the device has to make: "./inbox/../queue"
    // reduces to "queue/", so one folder is made and "inbox" is not.
    const struct {
        const char* importPath;
        const char* folder;
        int created;
    } cases[] = {
        {"", "", 0},
        {"inbox/movies", "inbox/movies/", 2},
        {"./inbox/../queue", "queue/", 1},
        {"/Movies/Vell", "/Movies/Vell/", 2},
    };
    // This is 3145733 bytes, five more than three whole mebibytes, so the data does not end on a
    // round block.
    const std::string bytes = randomBytes(3 * 1048576 + 5, 5);
    for (const auto& c : cases) {
        // Each case has its own fake, hiding the fixture's, so the folder count starts over and no
        // folder made for an earlier case is found again.
        FakeMTPLibrary fake;
        const std::size_t index = fake.addDevice(FakeMTPLibrary::FakeDevice());
        const uint32_t folder = fake.addFolders(index, transfer());
        fake.addObject(index, folder, "VellDeviceInfo.xml", false, deviceInfo("", c.importPath, "0"));
        DeviceMTP device(fake.raw(index));
        // The target must be worked out before the local variable named transfer is declared, as
        // that hides the fixture's function of the same name. For the empty folder the first
        // character is the terminating null, so the relative branch is taken and the target is the
        // transfer folder itself.
        const std::string target = c.folder[0] == '/' ? std::string(c.folder) : transfer() + c.folder;
        EXPECT_EQ(device.importFolder(), target) << c.importPath;
        std::unique_ptr<VellTransfer::DeviceFileTransfer> transfer = device.startFileTransfer("clip.mp4", bytes.size());
        transfer->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        transfer->commit();
        transfer->finish();
        const FakeMTPLibrary::Object* uploaded = fake.findPath(index, target + "clip.mp4");
        // The assertion ends the test on a null pointer, which the next line would dereference.
        // The bytes are compared inside EXPECT_TRUE so that a mismatch does not print megabytes of
        // random data.
        ASSERT_NE(uploaded, nullptr) << c.importPath;
        EXPECT_TRUE(uploaded->bytes == bytes) << c.importPath;
        const FakeMTPLibrary::Object* meta = fake.findPath(index, target + "clip.mp4.vlli");
        ASSERT_NE(meta, nullptr) << c.importPath;
        // The meta file names the upload by its bare file name, without the folder both of them
        // lie in.
        EXPECT_NE(meta->bytes.find("<VellURL>clip.mp4</VellURL>"), std::string::npos);
        EXPECT_EQ(fake.createdFolders(), c.created) << c.importPath;
        EXPECT_EQ(fake.opens(), fake.releases());
    }
}

// A send that fails midway or runs short is no copy: commit fails and no
// meta file follows. An upload ended without commit cancels the send.
TEST_F(DeviceMTPTest, FailedShortAndCancelledSendsAreNotCopies) {
    const std::size_t index = phone(deviceInfo("", "", "0"));
    DeviceMTP device(mtp.raw(index));
    // The size is 2097229 bytes, so the failure set at 1048576 falls about halfway through the
    // send.
    const std::string bytes = randomBytes(2 * 1048576 + 77, 6);

    mtp.setFailAfter(1048576);
    {
        auto transfer = device.startFileTransfer("failed.mp4", bytes.size());
        transfer->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Nothing is checked after the write, because a failed send is reported by commit(). The
        // transfer must still be finished afterwards.
        EXPECT_THROW(transfer->commit(), DeviceException);
        EXPECT_FALSE(transfer->committed());
        transfer->finish();
    }
    // The negative value turns the failure off, so the next two sends end for reasons of their
    // own.
    mtp.setFailAfter(-1);
    {
        auto transfer = device.startFileTransfer("short.mp4", bytes.size());
        // The transfer was announced with 2097229 bytes but gets only 1000, so commit() finds the
        // promised length not reached.
        transfer->stream().write(bytes.data(), 1000);
        EXPECT_THROW(transfer->commit(), DeviceException);
        transfer->finish();
    }
    {
        auto transfer = device.startFileTransfer("cancelled.mp4", bytes.size());
        // Half of the announced bytes are written and commit() is left out, so finish() has to
        // call off a send that is still waiting for data.
        transfer->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
        transfer->finish();
    }
    const auto sends = mtp.sends();
    // A meta file would be a send of its own, so exactly three entries also show that none was
    // attempted.
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[0].result, -1);
    EXPECT_LT(sends[0].pulled, bytes.size());
    // The data callback tells the two endings apart: running out of data at commit() is an error,
    // while ending without a commit is a cancellation.
    EXPECT_EQ(sends[1].callbackResult, LIBMTP_HANDLER_RETURN_ERROR);
    EXPECT_EQ(sends[2].callbackResult, LIBMTP_HANDLER_RETURN_CANCEL);
    for (const char* name : {"failed.mp4", "short.mp4", "cancelled.mp4"}) {
        // Each transfer above had a block of its own, so transfer() means the fixture's path
        // function again here. Neither a partial file nor a meta file may be left on the device.
        EXPECT_EQ(mtp.findPath(index, transfer() + name + ".vlli"), nullptr) << name;
        EXPECT_EQ(mtp.findPath(index, transfer() + name), nullptr) << name;
    }
    EXPECT_EQ(mtp.dumps(), 3);
    EXPECT_EQ(mtp.opens(), mtp.releases());
}

TEST_F(DeviceMTPTest, DeviceIsNeitherListedNorReadNorCleaned) {
    const std::size_t index = phone(deviceInfo("", "", "0"));
    DeviceMTP device(mtp.raw(index));
    VellTransfer::DeviceFileList list{VellTransfer::DeviceFile("kept", 1)};
    // The count is taken after construction because identification opens the device itself. Later
    // calls are measured against this value.
    const int opens = mtp.opens();
    // The list is filled beforehand to show that it is left as it was: the entry is neither
    // cleared nor joined by others.
    device.listFiles(list);
    device.removeFile("kept");
    device.notifyIncompleteTransfer();
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(mtp.opens(), opens);
    try {
        device.openFile("kept");
        ADD_FAILURE();
    } catch (const DeviceException& e) {
        EXPECT_EQ(e.message(), "Unsupported");
    }
}

TEST_F(DeviceMTPTest, EnumeratorReportsOnlyDevicesWithTheApp) {
    // The device without the application comes first, so the test also shows that its failed
    // identification does not end the search.
    mtp.addDevice(FakeMTPLibrary::FakeDevice()); // no companion app
    phone(deviceInfo("With app", "", "0"));
    VellTransfer::DeviceEnumeratorMTP enumerator;
    struct Target : VellTransfer::DeviceEnumeratorTarget {
        bool reportNewDevice(Poco::SharedPtr<VellTransfer::Device>& device) override {
            names.push_back(device->displayName());
            return true;
        }
        std::vector<std::string> names;
    } target;
    // The target is set before the thread starts, and both it and the enumerator are locals that
    // must outlive the thread. The join ensures this, and it also lets the names be read below
    // without a lock.
    enumerator.setTarget(&target);
    Poco::Thread thread;
    thread.start(enumerator);
    thread.join();
    EXPECT_EQ(target.names, (std::vector<std::string>{"With app"}));
}
