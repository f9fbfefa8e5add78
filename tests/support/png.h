// Pictures as PNG files, for the tests and the tools that show a person what the monitor shows.
// The shipped program never writes one, so this lives here and not in the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/renderer.h"

namespace display {

// A picture as an 8-bit RGB PNG file's bytes; empty if it could not be compressed.
std::vector<std::uint8_t> EncodePng(const Picture& picture);
// Writes it to path; false and a reason in error when it cannot be written.
bool WritePng(const Picture& picture, const std::string& path, std::string* error = nullptr);

// The machine's screen as its monitor shows it, both blink clocks lit, enlarged by whole factors
// towards the monitor's 4:3 shape, written to path as WritePng does.
bool WriteScreenPng(const Machine& machine, const std::string& path, std::string* error = nullptr);

}  // namespace display
