// EFI_MP_SERVICES_PROTOCOL of the simulated firmware (PI 1.8, volume 2, section 13.4).
// GetNumberOfProcessors, StartupAllAPs and WhoAmI are modelled; the other members answer
// EFI_UNSUPPORTED. In single-thread mode the application processors run one after another on
// the caller's thread: the machine switches the executing processor around each procedure call.
// Otherwise they run at once, each enabled one on a host thread of its own with its processor
// executing, and the (blocking) call returns when all have finished; a procedure that throws
// (a boot aborted by the machine's traps) is rethrown on the caller's thread once every thread
// has ended. Procedures run at once must not call boot services (nor may they in PI): only
// WhoAmI and the processor's own instructions are safe on those threads.
#pragma once

#include <cstddef>
#include <vector>

#include "Platform/Uefi/MpServices.h"
#include "Simulator/Firmware/ProcessorSet.h"

namespace zorvane::sim {

class SimulatedMpServices {
 public:
  explicit SimulatedMpServices(ProcessorSet& processors);
  SimulatedMpServices(const SimulatedMpServices&) = delete;
  SimulatedMpServices& operator=(const SimulatedMpServices&) = delete;

  [[nodiscard]] EFI_MP_SERVICES_PROTOCOL* Protocol() { return &instance_.protocol; }

  EFI_STATUS GetNumberOfProcessors(UINTN* number_of_processors,
                                   UINTN* number_of_enabled_processors);
  EFI_STATUS StartupAllAPs(EFI_AP_PROCEDURE procedure, BOOLEAN single_thread,
                           EFI_EVENT wait_event, UINTN timeout_in_microseconds,
                           void* procedure_argument, UINTN** failed_cpu_list);
  EFI_STATUS WhoAmI(UINTN* processor_number);

  // How many procedure calls StartupAllAPs has made, over all its calls.
  [[nodiscard]] size_t ProceduresRun() const { return procedures_run_; }

 private:
  // The protocol table first, the owner behind it: an entry reaches its object from This.
  struct Instance {
    EFI_MP_SERVICES_PROTOCOL protocol;
    SimulatedMpServices* owner;
  };

  static SimulatedMpServices* From(EFI_MP_SERVICES_PROTOCOL* self);
  static EFI_STATUS EFIAPI GetNumberOfProcessorsEntry(EFI_MP_SERVICES_PROTOCOL* self,
                                                      UINTN* number_of_processors,
                                                      UINTN* number_of_enabled_processors);
  static EFI_STATUS EFIAPI StartupAllAPsEntry(EFI_MP_SERVICES_PROTOCOL* self,
                                              EFI_AP_PROCEDURE procedure, BOOLEAN single_thread,
                                              EFI_EVENT wait_event,
                                              UINTN timeout_in_microseconds,
                                              void* procedure_argument,
                                              UINTN** failed_cpu_list);
  static EFI_STATUS EFIAPI WhoAmIEntry(EFI_MP_SERVICES_PROTOCOL* self, UINTN* processor_number);
  static EFI_STATUS EFIAPI UnsupportedEntry();

  [[nodiscard]] bool CalledFromApplicationProcessor() const;
  void RunOneAfterAnother(const std::vector<size_t>& targets, EFI_AP_PROCEDURE procedure,
                          void* procedure_argument);
  void RunAtOnce(const std::vector<size_t>& targets, EFI_AP_PROCEDURE procedure,
                 void* procedure_argument);

  ProcessorSet& processors_;
  Instance instance_;
  size_t procedures_run_ = 0;
};

}  // namespace zorvane::sim
