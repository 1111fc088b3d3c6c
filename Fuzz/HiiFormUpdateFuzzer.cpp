// The driver's form section update (UpdateFormSection) against an HII database whose export is
// the fuzzer's bytes: the export is checked, its form packages walked and rewritten, and the
// list handed back must tile its own length (FuzzedHiiDatabase); nothing may stay allocated.
#include <cstddef>
#include <cstdint>

#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"
#include "Cpu/Dxe/Zorvane/ProcessorPageSection.h"
#include "Fuzz/Support/DriverFuzzMachine.h"
#include "Library/UefiHiiLib/HiiLib.h"

namespace {

const auto kHandle = reinterpret_cast<EFI_HII_HANDLE>(uintptr_t{0x1000});

void Update(const EFI_GUID* form_set_guid, bool with_end_label) {
  OpCodeHandle start = NewOpCodeBuffer();
  OpCodeHandle end = with_end_label ? NewOpCodeBuffer() : nullptr;
  AppendLabel(start, LABEL_PROCESSOR_START);
  AppendTextOpCode(start, 8, 9, 0);
  AppendTextOpCode(start, 10, 9, 0);
  if (end != nullptr) {
    AppendLabel(end, LABEL_PROCESSOR_END);
  }
  (void)UpdateFormSection(kHandle, form_set_guid, PROCESSOR_FORM_ID, start, end);
  FreeOpCodeBuffer(start);
  if (end != nullptr) {
    FreeOpCodeBuffer(end);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& machine = zorvane::fuzz::DriverFuzzMachine::Get();
  machine.BeginInput();
  machine.Database().ExportWith({data, size});
  Update(&ProcessorFormSetGuid, true);
  Update(nullptr, false);
  machine.EndInput();
  return 0;
}
