// A recorder as the debug facility's output (WriteDebugPort, Platform/Debug/DebugOutput.h), for
// tests that link the facility without the serial debug port: it keeps every byte written, so a
// test reads the messages and assertion reports without a UART. Link the
// zorvane_debug_output_recorder target; it is then the only WriteDebugPort in the binary.
#pragma once

#include <cstddef>
#include <string>

namespace zorvane::test {

struct DebugOutputRecord {
  std::string text;   // every byte written, in order
  size_t writes = 0;  // calls with a buffer, a drain request (0 bytes) included
};

// What WriteDebugPort received since the program started or the last ClearRecordedDebugOutput.
[[nodiscard]] const DebugOutputRecord& RecordedDebugOutput();
void ClearRecordedDebugOutput();

}  // namespace zorvane::test
