// A minimal PNG writer for the developer tools: one 8-bit RGBA picture,
// unfiltered rows, compressed with zlib.
#pragma once

#include <string>

// Writes width x height pixels of 4 bytes (red, green, blue, alpha), rows
// stride bytes apart, to path; false with *error set when it cannot.
bool WritePngFile(const char* path, const unsigned char* pixels, int width, int height, int stride,
                  std::string* error);
