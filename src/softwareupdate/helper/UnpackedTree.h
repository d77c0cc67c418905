// The tree unpacked from an update package, checked before it may take the
// install prefix's place: only what an installed tree needs, with
// permissions that no other user can write through, on disk before the swap.
#pragma once

#include <string>

namespace UnpackedTree {

// Walks the tree without following its links. Refuses (false, the reason
// in why) anything but regular files, folders and symbolic links that stay
// inside the tree, and setuid or setgid bits; takes group and other write
// and the sticky bit off everything else.
bool vet(const std::string& root, std::string& why);

// fsync of every file and folder of the tree, each folder after its
// contents; false when one fails.
bool sync(const std::string& root);

// fsync of one folder: a rename in it lasts only once its folder is synced.
bool syncFolder(const std::string& path);

// The version of an installed tree, as the update checker determines it:
// "AppVersion" of its update settings, else the first line of the file
// their "AppVersionRef[@type='file']" names, else the first line of
// VERSION in the folder "AppVersionRef[@type='bundle']" names. References
// are taken only inside the tree. Empty when there is none.
std::string version(const std::string& root, const std::string& settingsPath);

} // namespace UnpackedTree
