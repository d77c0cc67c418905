// Where removable and optical media are mounted. Stands in for the single
// mount folder of removable volumes that other platforms have: here the
// per-user mount folders of udisks (/media/$USER, /run/media/$USER) and every
// iso9660 or udf file system of /proc/self/mountinfo count. A test can set
// one folder to be listed instead.
#pragma once

#include <string>
#include <vector>

namespace QeraPlatform {

// Lists the mount points of removable media, in listing order, without
// duplicates. With a root set: every folder directly inside it, and a
// missing root throws Poco::FileNotFoundException.
std::vector<std::string> removableMediaMounts();

// Sets the folder whose sub-folders are the mounted media; empty restores
// the system's own mounts.
void setRemovableMediaRoot(const std::string& root);
std::string removableMediaRoot();

// The mount points of iso9660 and udf file systems in a mountinfo text (the
// format of /proc/self/mountinfo); exposed for tests.
std::vector<std::string> opticalMountsFromMountInfo(const std::string& mountInfo);

} // namespace QeraPlatform
