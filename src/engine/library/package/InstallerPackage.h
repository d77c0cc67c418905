// The installer package inside a software archive: package identification
// tells applications from plain archives by it, and the export of software
// items unpacks it.
#pragma once

#include <string>

namespace YEX {

class ZipArchive;

// Base names of installer packages, in the order they are looked for, each
// with the extension ".pkg".
extern const char* const INSTALLER_BASE_NAMES[5];

// The name (as stored) of the first entry among "setup.pkg", "install.pkg",
// "autorun.pkg", "start.pkg" and "update.pkg", looked up in that order
// without regard to letter case; "" when none is there.
std::string findInstallerPackage(const ZipArchive& archive);

} // namespace YEX
