// The driver's walk of a package list's languages (GetPackageLanguages, SetPageString) when the
// HII string protocol answers GetLanguages with the fuzzer's bytes, terminated or not: every tag
// handed to NewString and SetString must be a non-empty string the driver owns to its NUL
// (FuzzedHiiStrings); nothing may stay allocated.
#include <cstddef>
#include <cstdint>

#include "Fuzz/Support/DriverFuzzMachine.h"
#include "Library/UefiHiiLib/HiiString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& machine = zorvane::fuzz::DriverFuzzMachine::Get();
  machine.BeginInput();
  machine.Strings().LanguagesWith({data, size});
  (void)SetPageString(zorvane::fuzz::kFuzzedPackageList, 0, u"CPU0", nullptr);
  (void)SetPageString(zorvane::fuzz::kFuzzedPackageList, 6, u"Total CPU Number: 1", nullptr);
  machine.EndInput();
  return 0;
}
