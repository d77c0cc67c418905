// The names of the folders beside an install prefix in which the install
// helper prepares an update: PARENT/.NAME.update-XXXXXX for the prefix
// PARENT/NAME (XXXXXX as mkdtemp makes it). Shared by the helper and by the
// player, which must know when it runs from the old tree that a swap
// interrupted between its two renames left in such a folder.
#pragma once

#include <string>

namespace StagingName {

// The prefix's name when entry is ".NAME.update-XXXXXX" (letters and
// digits), else empty.
std::string stagedName(const std::string& entry);

// The prefix a staging folder's "old" tree belongs to: PARENT/NAME for
// PARENT/.NAME.update-XXXXXX/old; empty for any other path.
std::string prefixOfOldTree(const std::string& tree);

} // namespace StagingName
