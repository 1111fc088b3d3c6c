#include "Simulator/Firmware/MpServices.h"

namespace zorvane::sim {

SimulatedMpServices::SimulatedMpServices(ProcessorSet& processors)
    : processors_(processors),
      instance_{EFI_MP_SERVICES_PROTOCOL{
                    .GetNumberOfProcessors = &GetNumberOfProcessorsEntry,
                    .GetProcessorInfo = &UnsupportedEntry,
                    .StartupAllAPs = &StartupAllAPsEntry,
                    .StartupThisAP = &UnsupportedEntry,
                    .SwitchBSP = &UnsupportedEntry,
                    .EnableDisableAP = &UnsupportedEntry,
                    .WhoAmI = &WhoAmIEntry,
                },
                this} {
  static_assert(offsetof(Instance, protocol) == 0);
}

bool SimulatedMpServices::CalledFromApplicationProcessor() const {
  return processors_.ExecutingProcessor() != kBootstrapProcessor;
}

EFI_STATUS SimulatedMpServices::GetNumberOfProcessors(UINTN* number_of_processors,
                                                      UINTN* number_of_enabled_processors) {
  if (number_of_processors == nullptr || number_of_enabled_processors == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (CalledFromApplicationProcessor()) {
    return EFI_DEVICE_ERROR;
  }
  UINTN enabled = 0;
  for (size_t processor = 0; processor < processors_.ProcessorCount(); ++processor) {
    enabled += processors_.IsEnabled(processor) ? 1 : 0;
  }
  *number_of_processors = processors_.ProcessorCount();
  *number_of_enabled_processors = enabled;
  return EFI_SUCCESS;
}

EFI_STATUS SimulatedMpServices::StartupAllAPs(EFI_AP_PROCEDURE procedure, BOOLEAN single_thread,
                                              EFI_EVENT wait_event,
                                              UINTN timeout_in_microseconds,
                                              void* procedure_argument,
                                              UINTN** failed_cpu_list) {
  // Single-thread and parallel blocking calls both run the procedures one after another here;
  // the caller cannot tell, since it waits for all of them either way.
  (void)single_thread;
  // Procedures run to completion on the virtual clock, so a timeout never expires.
  (void)timeout_in_microseconds;

  if (CalledFromApplicationProcessor()) {
    return EFI_DEVICE_ERROR;
  }
  if (procedure == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  bool any_enabled_application_processor = false;
  for (size_t processor = 0; processor < processors_.ProcessorCount(); ++processor) {
    if (processor != kBootstrapProcessor && processors_.IsEnabled(processor)) {
      any_enabled_application_processor = true;
    }
  }
  if (!any_enabled_application_processor) {
    return EFI_NOT_STARTED;
  }
  // Non-blocking mode needs events, which this firmware does not implement.
  if (wait_event != nullptr) {
    return EFI_UNSUPPORTED;
  }

  for (size_t processor = 0; processor < processors_.ProcessorCount(); ++processor) {
    if (processor == kBootstrapProcessor || !processors_.IsEnabled(processor)) {
      continue;
    }
    processors_.RunOn(processor, [&] { procedure(procedure_argument); });
    ++procedures_run_;
  }
  // Every procedure finished: the failed list is empty, which PI reports as a null pointer.
  if (failed_cpu_list != nullptr) {
    *failed_cpu_list = nullptr;
  }
  return EFI_SUCCESS;
}

EFI_STATUS SimulatedMpServices::WhoAmI(UINTN* processor_number) {
  if (processor_number == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *processor_number = processors_.ExecutingProcessor();
  return EFI_SUCCESS;
}

SimulatedMpServices* SimulatedMpServices::From(EFI_MP_SERVICES_PROTOCOL* self) {
  return self == nullptr ? nullptr : reinterpret_cast<Instance*>(self)->owner;
}

EFI_STATUS EFIAPI SimulatedMpServices::GetNumberOfProcessorsEntry(
    EFI_MP_SERVICES_PROTOCOL* self, UINTN* number_of_processors,
    UINTN* number_of_enabled_processors) {
  SimulatedMpServices* services = From(self);
  return services == nullptr ? EFI_INVALID_PARAMETER
                             : services->GetNumberOfProcessors(number_of_processors,
                                                               number_of_enabled_processors);
}

EFI_STATUS EFIAPI SimulatedMpServices::StartupAllAPsEntry(
    EFI_MP_SERVICES_PROTOCOL* self, EFI_AP_PROCEDURE procedure, BOOLEAN single_thread,
    EFI_EVENT wait_event, UINTN timeout_in_microseconds, void* procedure_argument,
    UINTN** failed_cpu_list) {
  SimulatedMpServices* services = From(self);
  return services == nullptr
             ? EFI_INVALID_PARAMETER
             : services->StartupAllAPs(procedure, single_thread, wait_event,
                                       timeout_in_microseconds, procedure_argument,
                                       failed_cpu_list);
}

EFI_STATUS EFIAPI SimulatedMpServices::WhoAmIEntry(EFI_MP_SERVICES_PROTOCOL* self,
                                                   UINTN* processor_number) {
  SimulatedMpServices* services = From(self);
  return services == nullptr ? EFI_INVALID_PARAMETER : services->WhoAmI(processor_number);
}

EFI_STATUS EFIAPI SimulatedMpServices::UnsupportedEntry() { return EFI_UNSUPPORTED; }

}  // namespace zorvane::sim
