// The usbmuxd client against the fake usbmuxd, which libusbmuxd's own tool
// (inetcat) proves first: property lists (read back by plistutil), the
// enumerator's passes, its stop while it waits for a packet, malformed
// packets and packets sent in pieces or cut short, and the companion app's
// protocol spliced through usbmuxd.
#include "support/TestSupport.h"

#include "fakes/FakeCompanionApp.h"
#include "fakes/FakeUsbmuxd.h"

#include "devicetransfer/ApplePropertyList.h"
#include "devicetransfer/DeviceEnumeratorItunes.h"
#include "devicetransfer/DeviceException.h"
#include "devicetransfer/DeviceFileTransfer.h"
#include "devicetransfer/DeviceItunes.h"

#include <Poco/File.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Thread.h>

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace QeraTest;
using VellTransfer::ApplePropertyList;
using VellTransfer::Device;
using VellTransfer::DeviceEnumeratorItunes;
using VellTransfer::DeviceItunes;

namespace {

// Reads each reported device's information, as the discovery does.
class RecordingTarget : public VellTransfer::DeviceEnumeratorTarget {
public:
    // The enumerator calls this while it runs on a thread of its own, hence the lock. A device
    // whose information cannot be read is only counted in dropped and refused with false, so
    // devices holds just those that answered.
    bool reportNewDevice(Poco::SharedPtr<Device>& device) override {
        try {
            device->initDeviceInformation();
        } catch (const Poco::Exception&) {
            ++dropped;
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        devices.push_back(device);
        return true;
    }
    std::mutex mutex;
    std::vector<Poco::SharedPtr<Device>> devices;
    int dropped = 0;
};

// One device, id 7, is attached for each case, and its port 8080 leads to the port the companion
// app really listens on. The socket path is static in DeviceEnumeratorItunes and so outlives a
// case: the constructor points it at the fake, and the destructor puts the usual path back even
// after a case has set another.
class UsbmuxdTest : public ::testing::Test {
protected:
    UsbmuxdTest() : app(dir.file("app")), usbmuxd(dir.path()) {
        FakeUsbmuxd::Device phone;
        phone.id = 7;
        phone.ports[8080] = app.port();
        usbmuxd.addDevice(phone);
        DeviceEnumeratorItunes::setSocketPath(usbmuxd.socketPath());
    }
    ~UsbmuxdTest() override { DeviceEnumeratorItunes::setSocketPath("/var/run/usbmuxd"); }

    // Runs the enumerator on a thread of its own until it ends by itself.
    void runToEnd(DeviceEnumeratorItunes& enumerator) {
        // Nothing calls stop here, so join returns only if the enumerator ends unaided; a pass
        // that goes on for good shows as a hang, not as a failed expectation.
        Poco::Thread thread;
        thread.start(enumerator);
        thread.join();
    }

    // dir has to stay first: app and usbmuxd take their folders from it while they are built, and
    // members are destroyed in reverse order, so both are gone before it.
    TempDir dir;
    FakeCompanionApp app;
    FakeUsbmuxd usbmuxd;
};

// plistutil's XML reading of a property list (converted to binary and back).
std::string throughPlistutil(const std::string& folder, const std::string& text) {
    // The file names are fixed and overwritten by each call, so calls on the same folder must
    // follow one another.
    writeFile(folder + "/in.plist", text);
    CommandResult toBinary = runShell("plistutil -i " + shellQuote(folder + "/in.plist") + " -o " +
                                      shellQuote(folder + "/out.bin") + " -f bin");
    EXPECT_EQ(toBinary.exitCode, 0) << toBinary.output;
    CommandResult back = runShell("plistutil -i " + shellQuote(folder + "/out.bin") + " -o - -f xml");
    EXPECT_EQ(back.exitCode, 0) << back.output;
    // One "key=value" per entry, in order.
    std::string entries;
    // The \2 asks for a closing tag of the same name as the opening one, so only keys with a plain
    // text value match: <key>DeviceID</key> with <integer>7</integer> gives "DeviceID=integer:7".
    // A self-closed value such as <true/> is passed over.
    const std::regex entry("<key>([^<]*)</key>\\s*<(\\w+)>([^<]*)</\\2>");
    for (std::sregex_iterator it(back.output.begin(), back.output.end(), entry), end; it != end; ++it)
        entries += (*it)[1].str() + "=" + (*it)[2].str() + ":" + (*it)[3].str() + "\n";
    return entries;
}

} // namespace

TEST_F(UsbmuxdTest, FakeServesTheClientLibrarysOwnTool) {
    ASSERT_TRUE(haveProgram("inetcat"));
    // The request's input stays open until inetcat has ended, which it
    // does when the device side closes after its answer.
    CommandResult result = runPython(dir.path(),
                                     "import os, subprocess, sys\n"
                                     "env = dict(os.environ, USBMUXD_SOCKET_ADDRESS='UNIX:' + sys.argv[1])\n"
                                     "p = subprocess.Popen(['inetcat', '-u', sys.argv[2], '8080'], env=env,\n"
                                     "                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)\n"
                                     "p.stdin.write(b'GET /$hello HTTP/1.0\\r\\n\\r\\n')\n"
                                     "p.stdin.flush()\n"
                                     "sys.stdout.write(p.stdout.read().decode())\n"
                                     "sys.exit(p.wait())\n",
                                     {usbmuxd.socketPath(), "00008030-0011223344556677"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("200 OK"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("hello"), std::string::npos) << result.output;
    // The tool is given the device's identifier and not its usbmuxd number, so it has to list the
    // devices before it can connect.
    bool listed = false, connected = false;
    for (const auto& packet : usbmuxd.packets()) {
        listed = listed || packet.messageType == "ListDevices";
        // The port stands in the integer in network byte order: 8080 is 0x1F90, its two bytes
        // swapped make 0x901F, and that is 36895.
        connected = connected || (packet.messageType == "Connect" && packet.text.find("<integer>36895</integer>") !=
                                                                         std::string::npos);
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(connected);
}

TEST_F(UsbmuxdTest, RequestsAreReadByPlistutilWithTheirKeysInOrder) {
    // The whole text is compared, so an added, missing or moved key fails as a wrong value does.
    EXPECT_EQ(throughPlistutil(dir.path(), DeviceEnumeratorItunes::listenRequest()->getContents()),
              "BundleID=string:com.apple.SyncServices.AppleMobileDeviceHelper\n"
              "ClientVersionString=string:usbmuxd-??? built for ???\n"
              "MessageType=string:Listen\n");
    EXPECT_EQ(throughPlistutil(dir.path(), DeviceEnumeratorItunes::connectRequest(7, 8080)->getContents()),
              "BundleID=string:com.apple.SyncServices.AppleMobileDeviceHelper\n"
              "ClientVersionString=string:usbmuxd-??? built for ???\n"
              "DeviceID=integer:7\n"
              "MessageType=string:Connect\n"
              "PortNumber=integer:36895\n");
    const std::string empty = ApplePropertyList().getContents();
    EXPECT_NE(empty.find("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""), std::string::npos) << empty;
    // The exit codes checked inside throughPlistutil show that the empty list was accepted; the
    // empty result then means that it held no entries.
    EXPECT_EQ(throughPlistutil(dir.path(), empty), "");
}

TEST_F(UsbmuxdTest, PropertyListValues) {
    ApplePropertyList list("<plist version=\"1.0\"><dict><key>On</key><true/><key>N</key><integer>1,234</integer>"
                           "<key>T</key><string>text</string><key>D</key><dict><key>DeviceID</key><integer>9</integer>"
                           "</dict></dict></plist>");
    // On is present but <true/> has no text, so get gives an empty string; the default is for a
    // missing key. getInt reads past the comma in 1,234, and falls back to its default for text
    // that is no number.
    EXPECT_EQ(list.get("On", "default"), "");
    EXPECT_EQ(list.getInt("N", -1), 1234);
    EXPECT_EQ(list.getInt("T", -1), -1);
    EXPECT_EQ(list.get("Missing", "default"), "default");
    ASSERT_TRUE(list.getDict("D"));
    EXPECT_EQ(list.getDict("D")->getInt("DeviceID", 0), 9);
    EXPECT_FALSE(list.getDict("Missing"));
    // T exists and is overwritten, New does not and is added.
    list.set("T", std::string("changed"));
    list.set("New", 5);
    EXPECT_EQ(list.get("T"), "changed");
    EXPECT_EQ(list.getInt("New", 0), 5);
    // The two kinds of bad input differ: text that is not well formed throws from the constructor,
    // while sound XML with another root still builds a list, which then reports itself as not
    // valid.
    EXPECT_THROW(ApplePropertyList("<plist><dict>"), Poco::Exception);
    EXPECT_FALSE(ApplePropertyList("<other/>").valid());
}

TEST_F(UsbmuxdTest, AttachedDeviceIsReportedWithItsInformationThroughTheSplice) {
    DeviceEnumeratorItunes enumerator;
    RecordingTarget target;
    enumerator.setTarget(&target);
    runToEnd(enumerator);
    // The enumerator's thread has been joined by now, so devices is read without its mutex.
    ASSERT_EQ(target.devices.size(), 1u);
    auto* device = dynamic_cast<DeviceItunes*>(target.devices[0].get());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->deviceId(), 7);
    EXPECT_EQ(device->displayName(), "Test Tablet");
    EXPECT_EQ(device->capacity(), 64000000000u);
    EXPECT_EQ(app.requestLines().back(), "GET /$hello");
    // Every request its own usbmuxd connection and Connect to port 8080.
    int connects = 0;
    for (const auto& packet : usbmuxd.packets()) {
        // Listen and Connect carry the same header values: protocol version 1, type 8 for a
        // property list, and tag 2.
        EXPECT_EQ(packet.version, 1u);
        EXPECT_EQ(packet.type, 8u);
        EXPECT_EQ(packet.tag, 2u);
        if (packet.messageType == "Connect") {
            ++connects;
            // The raw text is searched, line break and tabs included, so this pins the layout of
            // the list as well as the swapped port.
            EXPECT_NE(packet.text.find("<key>PortNumber</key>\n\t\t<integer>36895</integer>"), std::string::npos)
                << packet.text;
        }
    }
    // Reading one device's information costs four connections; a request repeated, left out or
    // sent over a shared connection would change the count.
    EXPECT_EQ(connects, 4);
}

TEST_F(UsbmuxdTest, UploadThroughUsbmuxdArrivesWhole) {
    // No enumerator is needed for a transfer: the device is built straight from the number usbmuxd
    // knows it by.
    DeviceItunes device(7);
    device.initDeviceInformation();
    // These are 3,145,733 bytes, five more than three whole mebibytes, so a short tail has to
    // arrive too.
    const std::string bytes = randomBytes(3 * 1048576 + 5, 11);
    std::unique_ptr<VellTransfer::DeviceFileTransfer> transfer = device.startFileTransfer("movie.m4v", bytes.size());
    transfer->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Both calls come before the file is read back; the expectations hold for a transfer that has
    // been committed and finished.
    transfer->commit();
    transfer->finish();
    EXPECT_EQ(readFile(app.filesFolder() + "/movie.m4v"), bytes);
    EXPECT_TRUE(Poco::File(app.filesFolder() + "/movie.m4v.vlli").exists());
}

TEST_F(UsbmuxdTest, DeviceWithoutTheCompanionPortGivesNoSession) {
    DeviceItunes device(8); // unknown to the fake: Connect is refused
    try {
        device.initDeviceInformation();
        // Without this line a call that did not throw would pass unnoticed, since the message is
        // checked only in the handler.
        ADD_FAILURE() << "no failure";
    } catch (const VellTransfer::DeviceException& e) {
        EXPECT_EQ(e.message(), "Could not open session");
    }
    // With no socket at the path, createSocket reports it by an empty pointer, while the device's
    // own call still ends in an exception.
    DeviceEnumeratorItunes::setSocketPath(dir.file("nothing-here"));
    EXPECT_FALSE(DeviceEnumeratorItunes::createSocket());
    EXPECT_THROW(device.initDeviceInformation(), VellTransfer::DeviceException);
}

TEST_F(UsbmuxdTest, RefusedListenEndsTheEnumeratorAtOnce) {
    // The switches are given by position: the Number in the reply to Listen, whether Number is
    // left out, whether a packet follows the reply, and that packet's type and length. Both cases
    // let the packet follow, so an enumerator that overlooked the refusal could still report the
    // device.
    const struct {
        const char* what;
        FakeUsbmuxd::Switches switches;
    } cases[] = {{"Number 1", {1, false, true, 8, 0}}, {"no Number", {0, true, true, 8, 0}}};
    for (const auto& c : cases) {
        usbmuxd.setSwitches(c.switches);
        DeviceEnumeratorItunes enumerator;
        RecordingTarget target;
        enumerator.setTarget(&target);
        runToEnd(enumerator);
        EXPECT_TRUE(target.devices.empty()) << c.what;
    }
    // Nothing listens at this path. No target is set and nothing is compared: the check is that
    // runToEnd returns.
    DeviceEnumeratorItunes::setSocketPath(dir.file("nothing-here"));
    DeviceEnumeratorItunes enumerator;
    runToEnd(enumerator);
}

// A packet after the reply that is no property list, or whose length is
// below the header's own or beyond any property list, ends the pass
// without a device; the next pass starts with a new Listen.
TEST_F(UsbmuxdTest, MalformedPacketsEndThePassWithoutADevice) {
    // The header is 16 bytes and counts towards the length, so 15 is the largest value that is too
    // small. 0xFFFFFFF0 is 4,294,967,280, just 16 short of 4 GiB, and must be refused before
    // anything of that size is awaited.
    const struct {
        const char* what;
        unsigned type;
        Poco::UInt32 length;
    } cases[] = {{"type 1", 1, 0}, {"length 8", 8, 8}, {"length 15", 8, 15}, {"length 4 GiB", 8, 0xFFFFFFF0u}};
    for (const auto& c : cases) {
        TempDir folder;
        // A fake for each case starts its count of Listens at zero; with a shared one the wait for
        // two below could be met by an earlier case.
        FakeUsbmuxd fresh(folder.path());
        FakeUsbmuxd::Device phone;
        phone.id = 7;
        phone.ports[8080] = app.port();
        fresh.addDevice(phone);
        fresh.setSwitches({0, false, true, c.type, c.length});
        DeviceEnumeratorItunes::setSocketPath(fresh.socketPath());
        DeviceEnumeratorItunes enumerator;
        RecordingTarget target;
        enumerator.setTarget(&target);
        Poco::Thread thread;
        thread.start(enumerator);
        // The second Listen proves that the first pass is over, bad packet included. Stopping
        // earlier could end the enumerator before it had read that packet, and the empty list
        // would prove nothing.
        fresh.waitForListens(2);
        enumerator.stop();
        thread.join();
        EXPECT_TRUE(target.devices.empty()) << c.what;
    }
}

TEST_F(UsbmuxdTest, StopWakesTheEnumeratorWaitingAfterListen) {
    // The third value holds back the packet after the reply, so the enumerator is left waiting
    // with nothing to read.
    usbmuxd.setSwitches({0, false, false, 8, 0});
    DeviceEnumeratorItunes enumerator;
    RecordingTarget target;
    enumerator.setTarget(&target);
    Poco::Thread thread;
    thread.start(enumerator);
    // Without this wait, stop could come before the enumerator had even connected, and the case
    // would not reach the waiting state.
    usbmuxd.waitForListens(1);
    enumerator.stop();
    thread.join();
    EXPECT_TRUE(target.devices.empty());
    // A second connection would mean that the enumerator began another pass after it was told to
    // stop.
    EXPECT_EQ(usbmuxd.connections(), 1);
}

// A usbmuxd peer that sends a packet in pieces, each only once the reader
// has taken the one before it (its receive queue is empty again), or that
// closes the connection within the packet: the pieces make the whole list,
// a packet cut short gives none.
TEST_F(UsbmuxdTest, PacketsInPiecesAreReadWholeAndCutOnesGiveNone) {
    const std::string text = DeviceEnumeratorItunes::connectRequest(7, 8080)->getContents();
    std::string packet(16, '\0');
    // The header is four 32-bit numbers, lowest byte first: the length with these 16 bytes
    // included, then version, type and tag. A text of 500 bytes would give 516, or 0x204, and so
    // the bytes 04 02 00 00.
    const Poco::UInt32 fields[4] = {static_cast<Poco::UInt32>(16 + text.size()), 1, 8, 2};
    for (int i = 0; i < 16; ++i)
        packet[static_cast<std::size_t>(i)] = static_cast<char>(fields[i / 4] >> (8 * (i % 4)));
    packet += text;
    const struct {
        const char* what;
        // The first case's 1, 3 and 12 add up to the 16 bytes of the header, and 100 bytes of the
        // body follow. In the second, 15 stops one byte before the header's end, and the next two
        // single bytes fall on either side of it.
        std::vector<std::size_t> pieces; // lengths sent one after another
        bool closeAfter;                 // close once they are sent (else the rest follows)
        bool whole;
    } cases[] = {
        {"header in three pieces, body in two", {1, 3, 12, 100}, false, true},
        {"byte by byte across the header's end", {15, 1, 1}, false, true},
        {"closed within the header", {7}, true, false},
        {"closed after the header", {16}, true, false},
        {"closed within the body", {16, text.size() / 2}, true, false},
    };
    const std::string path = dir.file("pieces");
    for (const auto& c : cases) {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ::unlink(path.c_str());
        // The path is the same for all cases, and bind fails on a socket file that is still there,
        // hence the unlink before it.
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        DeviceEnumeratorItunes::setSocketPath(path);
        // The connection completes in the listener's queue before it is accepted, so one thread
        // can do both ends in turn.
        std::unique_ptr<Poco::Net::StreamSocket> socket = DeviceEnumeratorItunes::createSocket();
        ASSERT_TRUE(socket) << c.what;
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(peer, 0);
        ::close(listener);

        // Tells the sending loop that the reader has returned and will empty its queue no more.
        // The list itself is read only after the join.
        std::atomic<bool> done{false};
        std::unique_ptr<ApplePropertyList> list;
        std::thread reader([&] {
            list = DeviceEnumeratorItunes::readPList(*socket);
            done = true;
        });
        const int readerFd = socket->impl()->sockfd();
        std::size_t at = 0;
        for (std::size_t length : c.pieces) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error here instead of a
            // signal that ends the test program.
            ASSERT_EQ(::send(peer, packet.data() + at, length, MSG_NOSIGNAL), static_cast<ssize_t>(length));
            at += length;
            int queued = 1;
            // FIONREAD on the reader's own descriptor tells how many bytes it has yet to take.
            // Without this wait the pieces could pile up and be read in one go, and the split
            // would not be tested.
            while (!done && ::ioctl(readerFd, FIONREAD, &queued) == 0 && queued > 0)
                std::this_thread::yield();
        }
        if (c.closeAfter) {
            ::close(peer);
        } else {
            ::send(peer, packet.data() + at, packet.size() - at, MSG_NOSIGNAL);
        }
        reader.join();
        // For a whole packet the peer stays open until the reader has returned, so the reader must
        // find the end by the length and not by the connection closing.
        if (!c.closeAfter)
            ::close(peer);
        EXPECT_EQ(static_cast<bool>(list), c.whole) << c.what;
        if (list) {
            EXPECT_EQ(list->get("MessageType"), "Connect") << c.what;
            EXPECT_EQ(list->getInt("PortNumber", 0), 36895) << c.what;
        }
    }
}
