// The driver's form section update (UpdateFormSection) against an HII database whose export is
// the fuzzer's bytes: the export is checked, its form packages walked and rewritten, and the
// list handed back must tile its own length (FuzzedHiiDatabase); nothing may stay allocated.
#include <cstddef>
#include <cstdint>

#include "Fuzz/Support/DriverFuzzMachine.h"
#include "Fuzz/Support/PageSection.h"

using zorvane::fuzz::kFuzzedPackageList;
using zorvane::fuzz::PageSection;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& machine = zorvane::fuzz::DriverFuzzMachine::Get();
  machine.BeginInput();
  machine.Database().ExportWith({data, size});
  for (const bool named : {true, false}) {
    // The page's own call, and one for any form set with the section behind the start label.
    const PageSection section(named);
    (void)UpdateFormSection(kFuzzedPackageList, named ? &ProcessorFormSetGuid : nullptr,
                            PROCESSOR_FORM_ID, section.Start(), section.End());
  }
  machine.EndInput();
  return 0;
}
