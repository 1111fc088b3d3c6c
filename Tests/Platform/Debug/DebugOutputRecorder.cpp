/*
 * Implements WriteDebugPort by appending the bytes to a single record shared by the whole program,
 * which tests read by reference and clear between cases.
 */
#include "Tests/Platform/Debug/DebugOutputRecorder.h"

#include "Platform/Debug/DebugOutput.h"

namespace zorvane::test {

namespace {
DebugOutputRecord g_record;
}  // namespace

const DebugOutputRecord& RecordedDebugOutput() { return g_record; }

// Assigns over the same object, so references handed out earlier stay valid.
void ClearRecordedDebugOutput() { g_record = DebugOutputRecord{}; }

}  // namespace zorvane::test

UINTN WriteDebugPort(const UINT8* Buffer, UINTN NumberOfBytes) {
  if (Buffer == nullptr) {
    return 0;
  }
  zorvane::test::g_record.text.append(reinterpret_cast<const char*>(Buffer), NumberOfBytes);
  ++zorvane::test::g_record.writes;
  return NumberOfBytes;
}
