// The device model on a device that keeps its files in memory: names, the
// companion-app identity, the ending of uploads (committed, reverted, the
// import meta file and its well-formedness by xmllint and python3), the
// device-information document, and that a transfer's failures reach the
// caller of finish() while its destructor never throws.
#include "support/TestSupport.h"

#include "devicetransfer/Device.h"
#include "devicetransfer/DeviceException.h"
#include "devicetransfer/DeviceFileTransfer.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/SAX/InputSource.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace QeraTest;
using VellTransfer::Device;
using VellTransfer::DeviceException;
using VellTransfer::DeviceFileTransfer;

namespace {

// The transfer logic under test lives in the base class, and this device supplies only the
// storage. Creations, removals and notices of incomplete transfers are logged in order, so a test
// can check both what is left on the device and how it came about.
class MemoryDevice : public Device {
public:
    // A stream that stores its bytes on the device when it goes away.
    class Upload : public std::ostringstream {
    public:
        // The stream keeps a reference to the device, which must therefore outlive every stream it
        // hands out.
        Upload(MemoryDevice& device, const std::string& name) : _device(device), _name(name) {}
        // The file appears in the map only now, not at creation or on a write, and partial data is
        // stored as well. A removal that ran before the stream's destruction would thus be undone
        // by it.
        ~Upload() override { _device.files[_name] = str(); }

    private:
        MemoryDevice& _device;
        std::string _name;
    };

    void initDeviceInformation() override {}
    void removeFile(const std::string& name) override {
        // The call is logged before the possible throw, so failed removals show in the log too.
        calls.push_back("remove " + name);
        if (failRemove)
            throw DeviceException("Could not remove");
        files.erase(name);
    }
    std::unique_ptr<std::istream> openFile(const std::string& name) override {
        // An unknown name makes at() throw std::out_of_range. The reader gets its own copy of the
        // bytes, so a later removal does not disturb it.
        return std::make_unique<std::istringstream>(files.at(name));
    }
    // The announced size is ignored, so this device never objects to an upload that is shorter or
    // longer than promised.
    std::unique_ptr<std::ostream> createFile(const std::string& name, Poco::UInt64) override {
        calls.push_back("create " + name);
        return std::make_unique<Upload>(*this, name);
    }
    void notifyIncompleteTransfer() override { calls.push_back("incomplete"); }

    void describe(const std::string& display, const std::string& storage) {
        setDisplayName(display);
        setStorageDescription(storage);
    }
    // This feeds a document straight to the base class's parser, so a test can read several
    // documents into one device in turn.
    void readInfo(const std::string& document) {
        std::istringstream in(document);
        parseDeviceInfo(in);
    }

    std::map<std::string, std::string> files;
    std::vector<std::string> calls;
    // While set, each removal throws and leaves the file where it is, which makes the revert of an
    // uncommitted upload fail.
    bool failRemove = false;
};

// Without the commit, finish() takes the upload back. The flag is thus the only difference between
// the two endings the tests compare.
void upload(MemoryDevice& device, const std::string& name, const std::string& bytes, bool commit) {
    std::unique_ptr<DeviceFileTransfer> transfer = device.startFileTransfer(name, bytes.size());
    transfer->stream() << bytes;
    if (commit)
        transfer->commit();
    transfer->finish();
}

} // namespace

TEST(DeviceModel, NameCarriesTheStorageDescriptionWhenThereIsOne) {
    // Parentheses appear only with a storage description: "Phone" and "Internal storage" give
    // "Phone (Internal storage)", while two empty values give an empty name and not a pair of
    // brackets.
    const struct {
        const char* display;
        const char* storage;
        const char* name;
    } cases[] = {{"Phone", "", "Phone"}, {"Phone", "Internal storage", "Phone (Internal storage)"}, {"", "", ""}};
    for (const auto& c : cases) {
        MemoryDevice device;
        device.describe(c.display, c.storage);
        EXPECT_EQ(device.name(), c.name) << c.display << "/" << c.storage;
    }
}

TEST(DeviceModel, ApplicationIdentityKeepsItsValueOnEmptyArgumentsAndNamesLaterFolders) {
    // The application id is static and shared by all devices in the process, so the test keeps the
    // old value and puts it back at the end.
    const std::string before = Device::getAppIdAndroid();
    MemoryDevice earlier;
    EXPECT_EQ(earlier.transferFolder(), "/Android/data/" + before + "/transfer/");
    Device::setAppIdAndroid("");
    EXPECT_EQ(Device::getAppIdAndroid(), before);
    Device::setAppIdAndroid("org.example.reader");
    // A device fixes its transfer folder when it is constructed. The one made before the change
    // keeps the old path, and only this later one gets the new path.
    MemoryDevice later;
    EXPECT_EQ(later.transferFolder(), "/Android/data/org.example.reader/transfer/");
    EXPECT_EQ(earlier.transferFolder(), "/Android/data/" + before + "/transfer/");
    // The expectations above do not end the test when they fail, so the old id is restored for
    // later tests in any case.
    Device::setAppIdAndroid(before);

    EXPECT_EQ(Device::getAppDisplayName(), "Vell Player");
    // The empty argument changes nothing, so there is nothing to restore here.
    Device::setAppDisplayName("");
    EXPECT_EQ(Device::getAppDisplayName(), "Vell Player");
}

TEST(DeviceModel, CommittedUploadLeavesTheFileAndItsMetaFileOnly) {
    MemoryDevice device;
    upload(device, "a.b", "payload", true);
    // The size is checked before the lookups below, because the map's operator[] would insert an
    // empty entry for a missing name.
    ASSERT_EQ(device.files.size(), 2u);
    EXPECT_EQ(device.files["a.b"], "payload");
    EXPECT_NE(device.files["a.b.vlli"].find("<VellURL>a.b</VellURL>"), std::string::npos);
    // The meta file's own transfer asks for no meta file of its own.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"create a.b", "create a.b.vlli"}));
}

TEST(DeviceModel, UncommittedUploadIsRemovedAndTheDeviceToldOnce) {
    MemoryDevice device;
    upload(device, "a.b", "part", false);
    // An empty map also shows that the stream was closed before the removal, since closing it
    // afterwards would have stored the file again.
    EXPECT_TRUE(device.files.empty());
    EXPECT_EQ(device.calls, (std::vector<std::string>{"create a.b", "remove a.b", "incomplete"}));
}

TEST(DeviceModel, FinishReportsAFailedRevertButTheDestructorNeverThrows) {
    MemoryDevice device;
    device.failRemove = true;
    {
        std::unique_ptr<DeviceFileTransfer> transfer = device.startFileTransfer("a.b", 4);
        transfer->stream() << "part";
        // The revert calls removeFile(), whose exception passes through finish() to the caller.
        // The transfer counts as finished all the same, so neither a second finish() nor the
        // destructor tries the removal again.
        EXPECT_THROW(transfer->finish(), DeviceException);
        EXPECT_TRUE(transfer->finished());
        EXPECT_NO_THROW(transfer->finish()); // ended once only
    }
    // The log is emptied so that the comparison below sees the second transfer alone. That
    // transfer is created and destroyed inside the macro's block, which places its destructor
    // under the expectation as well.
    device.calls.clear();
    // Abandoned without finish(), as when the writer's own error unwinds
    // past it: the destructor neither throws nor talks to the device.
    EXPECT_NO_THROW({
        std::unique_ptr<DeviceFileTransfer> transfer = device.startFileTransfer("c.d", 4);
        transfer->stream() << "part";
    });
    // Neither a removal nor a notice of an incomplete transfer follows the creation, so whatever
    // was written before the abandonment stays on the device.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"create c.d"}));
}

TEST(DeviceModel, NamesWithControlCharactersAreRefusedBeforeAnythingIsSent) {
    // The name with a null byte is given its length of 3, since a plain literal would end at the
    // null and become the acceptable name "a". The other cases cover the empty name, a line feed,
    // a tab and the delete character.
    const std::string refused[] = {"", "a\nb", std::string("a\0b", 3), "tab\there", "del\x7f"};
    for (const std::string& name : refused) {
        MemoryDevice device;
        EXPECT_THROW(device.startFileTransfer(name, 1), DeviceException) << name;
        // An empty log shows that the name was refused before createFile() was reached.
        EXPECT_TRUE(device.calls.empty());
    }
    MemoryDevice device;
    upload(device, "My Movie (2024).mp4", "x", true);
    EXPECT_EQ(device.files.count("My Movie (2024).mp4"), 1u);
}

TEST(DeviceModel, MetaDocumentIsWellFormedWithItsElementsInOrderAndTheNameEscaped) {
    TempDir dir;
    // The name contains an ampersand and both angle brackets, which would break the document or
    // change its structure if written as they stand.
    const std::string name = "Tom & Jerry <1>.mp4";
    std::ostringstream out;
    Device::writeImportMetaFile(out, name);
    const std::string document = out.str();
    // A search backwards from position 0 can match only at the very start, so this checks that the
    // document begins with the declaration.
    EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << document;
    EXPECT_NE(document.find("\n\t<Action>"), std::string::npos) << document;
    writeFile(dir.file("a.vlli"), document);
    CommandResult lint = runShell("xmllint --noout " + shellQuote(dir.file("a.vlli")));
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    // A second parser reads the values back with their escapes resolved. An element without text
    // has None in Python, which the script turns into an empty string.
    CommandResult read = runPython(dir.path(),
                                   "import sys, xml.etree.ElementTree as ET\n"
                                   "root = ET.parse(sys.argv[1]).getroot()\n"
                                   "print(root.tag)\n"
                                   "for child in root: print(child.tag + '=' + (child.text or ''))\n",
                                   {dir.file("a.vlli")});
    // The original name must come back exactly. A name escaped twice would pass xmllint but would
    // still show an entity here.
    EXPECT_EQ(read.output, "MetaVellDVD\nAction=import\nVellURL=" + name + "\nVersionNeeded=1\n");
}

TEST(DeviceModel, DeviceInformationDocumentFillsOnlyWhatItHolds) {
    // A number sets the flag, false for 0 and true for 7 or "1,024". Text that is not a number, or
    // no text, leaves the flag as it was, which is why "abc" is tried from both starting values.
    const struct {
        const char* profile;
        bool before;
        bool after;
    } cases[] = {{"0", true, false}, {"1,024", false, true}, {"7", false, true}, {"abc", true, true},
                 {"abc", false, false}, {"", true, true}};
    for (const auto& c : cases) {
        MemoryDevice device;
        device.describe("Earlier", "");
        device.readInfo(std::string("<VellDeviceInfo><VideoProfile>") + (c.before ? "1" : "0") +
                        "</VideoProfile></VellDeviceInfo>");
        // The first document establishes the starting value. Without it, "left unchanged" could
        // not be told from "set to the same value".
        ASSERT_EQ(device.nativeVideo(), c.before);
        device.readInfo(std::string("<VellDeviceInfo><DisplayName></DisplayName><ImportPath>../Movies</ImportPath>"
                                    "<VideoProfile>") +
                        c.profile + "</VideoProfile><Other>x</Other></VellDeviceInfo>");
        EXPECT_EQ(device.nativeVideo(), c.after) << c.profile;
        // The empty DisplayName element does not erase the earlier name, and the unknown element
        // is ignored. The import path is kept as written, with its parent step unresolved.
        EXPECT_EQ(device.displayName(), "Earlier");
        EXPECT_EQ(device.importPath(), "../Movies");
    }
    MemoryDevice device;
    device.readInfo("<VellDeviceInfo><DisplayName>Pixel</DisplayName><ImportPath>in</ImportPath></VellDeviceInfo>");
    // The root element is not closed, so parsing fails although a complete DisplayName came before
    // the end. Nothing of a broken document may be taken over, hence the old values below.
    EXPECT_THROW(device.readInfo("<VellDeviceInfo><DisplayName>Other</DisplayName>"), Poco::Exception);
    EXPECT_EQ(device.displayName(), "Pixel");
    EXPECT_EQ(device.importPath(), "in");
}

TEST(DeviceModel, XMLValuesFollowTheFirstMatchingPathInDocumentOrder) {
    MemoryDevice device;
    // The first b has no c, so the search must go on to the next b instead of giving up at the
    // first match of a partial path. The third b shows that it stops at the first full match.
    std::istringstream in("<a><b><x/></b><b><c>second</c></b><b><c>third</c></b></a>");
    Poco::XML::DOMParser parser;
    Poco::XML::InputSource source(in);
    // The parser hands over a document that the caller has to release. The smart pointer takes
    // over that reference without adding one.
    Poco::AutoPtr<Poco::XML::Document> document = parser.parse(&source);
    EXPECT_EQ(Device::getXMLStringValue(*document, "/a/b/c"), "second");
    EXPECT_EQ(Device::getXMLStringValue(*document, "a/b/c"), "second");
    EXPECT_EQ(Device::getXMLStringValue(*document, "/a/missing"), "");
    // The path leads to the first b, which holds an element but no text, so the result is empty,
    // the same as for a path that is not there.
    EXPECT_EQ(Device::getXMLStringValue(*document, "/a/b"), "");
}
