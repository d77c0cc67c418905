#include "library/package/ProtectedMediaHelper.h"

#include "base/ConfinedPath.h"
#include "library/package/VellMetaFile.h"
#include "library/ContentManager.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>
#include <Poco/String.h>

namespace YEX {

namespace {

const std::string DIGITAL_COPY_CODE = "DigitalCopyCode";

} // namespace

ProtectedMediaHelper::ProtectedMediaHelper(ContentManager* manager, const std::string& discPath)
    // In the form the media paths are resolved to, so that the library can
    // tell the disc's titles by their path also when the folder was named
    // relative or with doubled separators.
    : _manager(manager), _discPath(ConfinedPath::absoluteFolder(discPath)) {
    scanContentPath();
}

void ProtectedMediaHelper::scanContentPath() {
    _metaFiles.clear();
    _position = 0;
    std::vector<std::string> names;
    try {
        Poco::File(_discPath).list(names);
    } catch (const Poco::FileException&) {
        return;
    }
    for (const std::string& name : names) {
        const std::string::size_type dot = name.rfind('.');
        if (dot == std::string::npos || Poco::icompare(name.substr(dot + 1), "vlli") != 0) {
            continue;
        }
        Poco::Path path(_discPath);
        path.makeDirectory();
        path.setFileName(name);
        _metaFiles.push_back(path.toString());
    }
    if (!_metaFiles.empty() && _manager != nullptr) {
        _manager->activateDiscCategory(_discPath);
    }
}

std::string ProtectedMediaHelper::getNextMetaFile(VellMetaFile& meta) {
    while (_position < _metaFiles.size()) {
        const std::string metaFile = _metaFiles[_position++];
        meta.loadUrl(metaFile);
        // The media file must lie inside the disc folder: a meta file that
        // names one elsewhere (absolute, or climbing out with "..") is
        // passed over like one whose media file is missing.
        const std::string media = ConfinedPath::resolve(_discPath, meta.get(VellMetaFile::VELL_DOWNLOAD_URL), false);
        if (media.empty()) {
            continue;
        }
        Poco::File file(media);
        if (!file.exists()) {
            continue;
        }
        if (meta.has(DIGITAL_COPY_CODE)) {
            _digitalCopyCode = meta.get(DIGITAL_COPY_CODE);
        }
        return media;
    }
    return std::string();
}

} // namespace YEX
