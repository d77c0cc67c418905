// The folders beside the install prefix in which the helper prepares an
// update: PARENT/.NAME.update-XXXXXX for the prefix PARENT/NAME, made by
// mkdtemp and owned by root. A run that was killed leaves one behind, and
// one killed between the two renames of the swap without exchange leaves
// the old tree in it (its "old") and nothing at the prefix: the next run
// puts that tree back and removes what is left.
#pragma once

#include <string>

namespace StagingArea {

// Holds an exclusive lock on the prefix's parent folder for the run, so
// that two helpers never clean up each other's work. False when the folder
// cannot be opened.
bool lock(const std::string& prefix);

// Puts the old tree of an interrupted swap back when nothing is at the
// prefix, then removes every staging folder of the prefix (root-owned
// folders of the exact name pattern; links are not followed). False when
// an old tree could not be put back.
bool recover(const std::string& prefix);

// A new staging folder; empty on failure (errno set).
std::string create(const std::string& prefix);

// The new tree takes the prefix's place, in one exchange where the file
// system has it. Without it the old tree moves into the staging folder
// first and comes back when the new one cannot take its place. The parent
// folder is synced after the swap.
bool swap(const std::string& newTree, const std::string& prefix, const std::string& staging);

// Removes a tree without following its links.
void removeTree(const std::string& path);

} // namespace StagingArea
