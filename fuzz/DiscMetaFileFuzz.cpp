// Reads arbitrary bytes as a disc or link meta file (".vlli") and asks it
// what the library asks: the action, the version needed and the keys the
// download and the return address take. Only the XML layer's refusal, the
// file's own and the version's number error may come out.
#include "library/package/VellMetaFile.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    YEX::VellMetaFile file;
    try {
        file.loadData(xml);
    } catch (const Poco::Exception&) {
        return 0;
    }
    file.action();
    file.isAction(YEX::VellMetaFile::ACTION_PLAY);
    try {
        file.requiredVersion();
    } catch (const Poco::SyntaxException&) {
        // A version that is no number.
    }
    for (const std::string* key : {&YEX::VellMetaFile::VELL_DOWNLOAD_URL, &YEX::VellMetaFile::VELL_CONTENT_ID,
                                   &YEX::VellMetaFile::VELL_FILENAME, &YEX::VellMetaFile::VELL_RETURN_URL}) {
        file.get(*key, "");
    }
    for (const auto& field : file) {
        if (!file.has(field.first))
            std::abort();
    }
    YEX::VellMetaFile::encodeBase64(xml.substr(0, 256));
    return 0;
}
