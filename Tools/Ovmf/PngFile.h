// Conversion of QEMU's PPM screen dump to PNG, for a QEMU built without PNG screen dumps.
#pragma once

#include <filesystem>

namespace zorvane::ovmf {

// Reads a binary PPM (P6, maximum value 255) and writes it as an 8-bit RGB PNG. Throws
// std::runtime_error naming the file and the problem.
void ConvertPpmToPng(const std::filesystem::path& ppm, const std::filesystem::path& png);

}  // namespace zorvane::ovmf
