// The package around a fuzz target's input: the disc-media readers open
// their files through the container, as the player does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace FuzzPackage {

inline void put16(std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A store-only ZIP holding the entries (name, data) in order, with a
// comment that brings it to the container reader's minimum size.
inline std::string storedPackage(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string zip;
    std::vector<uint32_t> offsets;
    for (const auto& e : entries) {
        offsets.push_back(static_cast<uint32_t>(zip.size()));
        put32(zip, 0x04034b50);
        put16(zip, 10);
        put16(zip, 0);
        put16(zip, 0);
        put32(zip, 0);
        put32(zip, 0);
        put32(zip, static_cast<uint32_t>(e.second.size()));
        put32(zip, static_cast<uint32_t>(e.second.size()));
        put16(zip, static_cast<unsigned>(e.first.size()));
        put16(zip, 0);
        zip += e.first + e.second;
    }
    const uint32_t central = static_cast<uint32_t>(zip.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        put32(zip, 0x02014b50);
        put16(zip, 10);
        put16(zip, 10);
        put16(zip, 0);
        put16(zip, 0);
        put32(zip, 0);
        put32(zip, 0);
        put32(zip, static_cast<uint32_t>(e.second.size()));
        put32(zip, static_cast<uint32_t>(e.second.size()));
        put16(zip, static_cast<unsigned>(e.first.size()));
        put16(zip, 0);
        put16(zip, 0);
        put16(zip, 0);
        put16(zip, 0);
        put32(zip, 0);
        put32(zip, offsets[i]);
        zip += e.first;
    }
    const uint32_t centralSize = static_cast<uint32_t>(zip.size()) - central;
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, static_cast<unsigned>(entries.size()));
    put16(zip, static_cast<unsigned>(entries.size()));
    put32(zip, centralSize);
    put32(zip, central);
    put16(zip, 1024);
    zip += std::string(1024, ' ');
    return zip;
}

inline std::string storedPackage(const std::string& name, const std::string& data) {
    return storedPackage({{name, data}});
}

// A file of the corpora that the tests make in a build tree, by its path
// inside the tree: the tree QERA_FUZZ_BUILD names, else the one the program
// was built in (it lies in the tree's "fuzz" folder), so that a target runs
// from any folder and from a tree that was moved.
inline std::string buildTreeFile(const std::string& relative) {
    if (const char* tree = std::getenv("QERA_FUZZ_BUILD")) {
        if (*tree != '\0')
            return std::string(tree) + "/" + relative;
    }
    std::string self;
    char link[4096];
    const auto n = readlink("/proc/self/exe", link, sizeof link - 1);
    if (n > 0)
        self.assign(link, static_cast<std::size_t>(n));
    const auto slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    return folder + "/../" + relative;
}

} // namespace FuzzPackage
