// The picture of the menu that the navigation shows: the subpicture unit
// of the current menu cell, decoded by the player's subpicture decoder
// with the current PGC's palette, and the selected button highlighted in
// its selection colours, written as a PNG.
#pragma once

#include <string>

class CDVDEmulator;
class CZIPFile;

// buttons is what the last PlayDVD returned. The selected button is the
// emulator's highlighted one, or button 1 when that names none (a player
// highlights the first button then). Returns false with *error set when
// no menu is shown, its cell has no subpicture unit, or the file cannot be
// written; else sets *button to the highlighted button.
bool WriteMenuPicture(CDVDEmulator& emulator, CZIPFile* container, const char* folder, int buttons, const char* path,
                      int* button, std::string* error);
