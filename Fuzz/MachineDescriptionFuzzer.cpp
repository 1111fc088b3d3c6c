// The machine description reader with fuzzed text: every input gives a description or the
// reader's own MachineDescriptionError; any other exception escapes and is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Simulator/Description/MachineDescriptionReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    (void)zorvane::sim::ParseMachineDescription(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzzed.json");
  } catch (const zorvane::sim::MachineDescriptionError&) {
  }
  return 0;
}
