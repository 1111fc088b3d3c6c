// The flash image of a dispatched boot: a copy of OVMF's code with firmware files (Zorvane.ffs,
// the test suite's probes) inserted into its DXE volume, the way `zorvane firmware insert` does,
// so that the firmware's own DXE dispatcher starts them.
#pragma once

#include <filesystem>
#include <vector>

namespace zorvane::ovmf {

// Writes `out`: `flash` with every file of `files` inserted, in order. Throws std::runtime_error
// naming the file that could not be read or inserted, and why.
void BuildDispatchFlash(const std::filesystem::path& flash,
                        const std::vector<std::filesystem::path>& files,
                        const std::filesystem::path& out);

// The build's firmware file of a profile: Firmware/<profile>/Zorvane.ffs (the file need not
// exist). Throws std::runtime_error for a name that is not a plain profile name.
[[nodiscard]] std::filesystem::path ProfileDriverFile(const std::string& profile);

}  // namespace zorvane::ovmf
