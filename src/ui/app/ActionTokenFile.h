// The one-shot file "ActionTokens" that another program leaves in the data
// folder: file paths, one a line, up to the first empty line. A six-letter
// or -digit token in square brackets in a listed file's name (without its
// folder and extension; first match only) is an action token.
#pragma once

#include <string>
#include <vector>

class ActionTokenFile {
public:
    // The tokens of the file, in file order; none when it is missing or
    // unreadable.
    static std::vector<std::string> read(const std::string& path);
    // The token in one listed path, or "".
    static std::string tokenOf(const std::string& line);
};
