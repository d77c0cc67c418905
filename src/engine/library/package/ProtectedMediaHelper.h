// Walks the meta files (".vlli", any letter case) of a content-disc folder
// and yields, for each, the media file it points to. Finding meta files in
// the folder activates the library's disc category for it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace YEX {

class ContentManager;
class VellMetaFile;

class ProtectedMediaHelper {
public:
    // Stores both (the manager is not owned and may be null) and scans the
    // folder.
    ProtectedMediaHelper(ContentManager* manager, const std::string& discPath);

    // Lists the meta files of the folder (one level); a folder that cannot
    // be listed gives none. With at least one the disc category is
    // activated for the folder.
    void scanContentPath();
    // Reads meta files from the position on until one points to an
    // existing media file inside the disc folder, and returns that file's
    // full path; "" when no meta file is left. meta then holds that meta
    // file's keys. The position moves past each meta file before it is
    // read, so a caller that catches a failed one and asks again goes on
    // with the next.
    std::string getNextMetaFile(VellMetaFile& meta);
    // Back to the first meta file.
    void reset() { _position = 0; }

    const std::string& getDiscPath() const { return _discPath; }
    const std::vector<std::string>& getMetaFiles() const { return _metaFiles; }
    // "DigitalCopyCode" of the last meta file that yielded a media file
    // and had one; "" until then.
    const std::string& getDigitalCopyCode() const { return _digitalCopyCode; }

private:
    ContentManager* _manager; // not owned
    std::string _discPath;
    std::vector<std::string> _metaFiles;
    std::size_t _position = 0;
    std::string _digitalCopyCode;
};

} // namespace YEX
