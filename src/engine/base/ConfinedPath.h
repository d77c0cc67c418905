// Paths named by files from outside (a disc's meta files and policy file)
// resolved against a folder that they must not leave.
#pragma once

#include <string>

namespace YEX {

class ConfinedPath {
public:
    // The full path that name gives inside folder: a relative name is
    // joined to the folder, an absolute one ("/" first) stands for itself;
    // "." parts are dropped and ".." parts remove the part before them.
    // With backslashSeparates "\" separates parts as "/" does. The result
    // is "" when it lies outside the folder (or is the folder itself),
    // also when an existing path leads outside through a symbolic link.
    static std::string resolve(const std::string& folder, const std::string& name, bool backslashSeparates);

    // The folder as resolve() takes it: absolute (against the working
    // folder), "." and ".." applied, no doubled or trailing "/".
    static std::string absoluteFolder(const std::string& folder);

    // True when path lies below folder, both taken as they are written
    // (absolute, normalised, "/" separators).
    static bool isBelow(const std::string& folder, const std::string& path);
};

} // namespace YEX
