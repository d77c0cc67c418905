/*
 * Gives transfer devices their shared behaviour: free space, the start of an upload, the reading
 * of the device's information document and the writing of the import document. What differs by
 * device, such as createFile() and usedSpace(), is reached through virtual calls. The app identity
 * is shared by the whole process and guarded by one mutex, while a device's own fields have no
 * lock.
 */
#include "devicetransfer/Device.h"

#include "devicetransfer/DeviceException.h"
#include "devicetransfer/DeviceFileTransfer.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/Text.h>
#include <Poco/NumberParser.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/XML/XMLWriter.h>

#include <istream>
#include <mutex>
#include <ostream>

namespace VellTransfer {

namespace {

// Guards both strings below. The getters return copies, so no caller reads a string while a setter
// changes it.
std::mutex identityMutex;
// The companion app's Android package id until the application sets its own.
std::string appIdAndroid = "org.qera.companion";
std::string appDisplayName = "Vell Player";

} // namespace

// The id is copied into the folder once, here. With the initial id this gives
// "/Android/data/org.qera.companion/transfer/".
Device::Device() : _transferFolder("/Android/data/" + getAppIdAndroid() + "/transfer/") {}

Device::~Device() = default;

Poco::UInt64 Device::usedSpace() { return 0; }

Poco::UInt64 Device::availableSpace() {
    const Poco::UInt64 used = usedSpace();
    // The values are unsigned, so the comparison keeps the difference from wrapping: capacity 100
    // with 120 used gives 0, with 64 used 36.
    return used < _capacity ? _capacity - used : 0;
}

void Device::listFiles(DeviceFileList& list) { list.clear(); }

std::unique_ptr<DeviceFileTransfer> Device::startFileTransfer(const std::string& name, Poco::UInt64 size) {
    // Must come before createFile(), which may already start the upload.
    checkFileName(name);
    return std::make_unique<DeviceFileTransfer>(*this, name, createFile(name, size));
}

void Device::notifyIncompleteTransfer() {}

std::string Device::name() const {
    if (_storageDescription.empty())
        return _displayName;
    return _displayName + " (" + _storageDescription + ")";
}

void Device::parseDeviceInfo(std::istream& in) {
    Poco::XML::DOMParser parser;
    Poco::XML::InputSource source(in);
    Poco::AutoPtr<Poco::XML::Document> document = parser.parse(&source);

    // All fields are read after the parse has succeeded. An empty display name keeps the old one,
    // whereas the import path is always replaced, even by an empty string.
    const std::string displayName = getXMLStringValue(*document, "/VellDeviceInfo/DisplayName");
    if (!displayName.empty())
        _displayName = displayName;
    _importPath = getXMLStringValue(*document, "/VellDeviceInfo/ImportPath");
    int profile = 0;
    // A missing or non-numeric profile leaves the flag as it was; 0 or a negative number clears
    // it.
    if (Poco::NumberParser::tryParse(getXMLStringValue(*document, "/VellDeviceInfo/VideoProfile"), profile, ','))
        _nativeVideo = profile > 0;
}

std::string Device::getXMLStringValue(const Poco::XML::Document& document, const std::string& path) {
    // The lookup starts at the document node, so "/VellDeviceInfo/ImportPath" becomes
    // "VellDeviceInfo/ImportPath".
    const std::string relative = !path.empty() && path[0] == '/' ? path.substr(1) : path;
    const Poco::XML::Node* node = document.getNodeByPath(relative);
    if (node == nullptr || node->firstChild() == nullptr)
        return std::string();
    return node->firstChild()->getNodeValue();
}

void Device::writeImportMetaFile(std::ostream& out, const std::string& name) {
    Poco::AutoPtr<Poco::XML::Document> document = new Poco::XML::Document;
    Poco::AutoPtr<Poco::XML::Element> root = document->createElement("MetaVellDVD");
    document->appendChild(root);
    // The children in ascending byte order of their names.
    const std::pair<const char*, std::string> children[] = {
        {"Action", "import"}, {"VellURL", name}, {"VersionNeeded", "1"}};
    for (const auto& child : children) {
        Poco::AutoPtr<Poco::XML::Element> element = document->createElement(child.first);
        // The name goes in as a text node so that the writer escapes it; an ampersand in a file
        // name cannot break the document.
        Poco::AutoPtr<Poco::XML::Text> text = document->createTextNode(child.second);
        element->appendChild(text);
        root->appendChild(element);
    }
    Poco::UTF8Encoding utf8;
    Poco::XML::DOMWriter writer;
    writer.setEncoding("UTF-8", utf8);
    writer.setOptions(Poco::XML::XMLWriter::WRITE_XML_DECLARATION | Poco::XML::XMLWriter::PRETTY_PRINT);
    writer.setNewLine("\n");
    writer.setIndent("\t");
    writer.writeNode(out, document);
}

void Device::checkFileName(const std::string& name) {
    if (name.empty())
        throw DeviceException("Invalid file name");
    for (const char c : name) {
        // Plain char may be signed: the UTF-8 byte 0xC3 would then be -61, fall below 0x20 and get
        // a valid accented name refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            throw DeviceException("Invalid file name");
    }
}

void Device::setAppIdAndroid(const std::string& id) {
    if (id.empty())
        return;
    std::lock_guard<std::mutex> lock(identityMutex);
    appIdAndroid = id;
}

std::string Device::getAppIdAndroid() {
    std::lock_guard<std::mutex> lock(identityMutex);
    return appIdAndroid;
}

// Devices take no copy of this name when they are built, so the next getAppDisplayName() already
// gives the new one.
void Device::setAppDisplayName(const std::string& name) {
    if (name.empty())
        return;
    std::lock_guard<std::mutex> lock(identityMutex);
    appDisplayName = name;
}

std::string Device::getAppDisplayName() {
    std::lock_guard<std::mutex> lock(identityMutex);
    return appDisplayName;
}

} // namespace VellTransfer
