// One simulated machine for a whole fuzzing process, under driver code that the target links
// statically: the firmware tables and pool behind gBS, the hardware under the Arch* primitives
// (so an assertion report reaches a simulated UART), and the HII protocol pointers at fuzzed
// tables (FuzzedHiiProtocols.h) instead of a database.
//
//   DriverFuzzMachine& machine = DriverFuzzMachine::Get();
//   machine.BeginInput();
//   ... call driver code ...
//   machine.EndInput();   // a block left allocated or a misused pool is a finding: abort
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Fuzz/Support/Finding.h"
#include "Fuzz/Support/FuzzedHiiProtocols.h"
#include "Tests/Support/UnitTestMachine.h"

namespace zorvane::fuzz {

class DriverFuzzMachine {
 public:
  static DriverFuzzMachine& Get();

  void BeginInput();
  void EndInput();

  FuzzedHiiDatabase& Database() { return database_; }
  FuzzedHiiStrings& Strings() { return strings_; }

 private:
  DriverFuzzMachine() = default;
  void StartMachine();

  // Started afresh every kInputsPerMachine inputs: the simulated pool remembers every address
  // it ever released (to tell a double free), which would otherwise grow for millions of inputs.
  static constexpr uint64_t kInputsPerMachine = 4096;
  std::unique_ptr<test::UnitTestMachine> machine_;
  uint64_t inputs_ = 0;
  FuzzedHiiDatabase database_;
  FuzzedHiiStrings strings_;
  size_t live_blocks_before_ = 0;
  size_t pool_errors_before_ = 0;
};

}  // namespace zorvane::fuzz
