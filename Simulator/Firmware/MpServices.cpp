/*
 * Implements the MP services calls on top of ProcessorSet. A protocol call enters through a static
 * entry, which recovers the object from the protocol pointer and forwards to the member that does
 * the work. StartupAllAPs checks the request, collects the enabled application processors and runs
 * the procedure on them, either in turn on the calling thread or on one host thread per processor,
 * all held at a common gate. Both ways add to procedures_run_ and finish before the call returns.
 */
#include "Simulator/Firmware/MpServices.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace zorvane::sim {

// instance_ stores this, so the object has to stay at one address; processors is kept by reference
// and must outlive it.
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
  // From casts a protocol pointer straight to Instance, which is right only while protocol sits at
  // offset 0.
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
  // Procedures run to completion on the virtual clock, so a timeout never expires.
  (void)timeout_in_microseconds;

  // The caller is checked before the arguments here, whereas GetNumberOfProcessors checks null
  // pointers first; the order decides which error wins.
  if (CalledFromApplicationProcessor()) {
    return EFI_DEVICE_ERROR;
  }
  if (procedure == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<size_t> targets;
  for (size_t processor = 0; processor < processors_.ProcessorCount(); ++processor) {
    if (processor != kBootstrapProcessor && processors_.IsEnabled(processor)) {
      targets.push_back(processor);
    }
  }
  // With no enabled application processor the answer is EFI_NOT_STARTED even if wait_event is set,
  // since the event is looked at afterwards.
  if (targets.empty()) {
    return EFI_NOT_STARTED;
  }
  // Non-blocking mode needs events, which this firmware does not implement.
  if (wait_event != nullptr) {
    return EFI_UNSUPPORTED;
  }

  if (single_thread) {
    RunOneAfterAnother(targets, procedure, procedure_argument);
  } else {
    RunAtOnce(targets, procedure, procedure_argument);
  }
  // Every procedure finished: the failed list is empty, which PI reports as a null pointer.
  if (failed_cpu_list != nullptr) {
    *failed_cpu_list = nullptr;
  }
  return EFI_SUCCESS;
}

void SimulatedMpServices::RunOneAfterAnother(const std::vector<size_t>& targets,
                                             EFI_AP_PROCEDURE procedure,
                                             void* procedure_argument) {
  for (const size_t processor : targets) {
    processors_.RunOn(processor, [&] { procedure(procedure_argument); });
    // Counted after the run returns: if RunOn throws for the third of four targets, the count has
    // grown by two and the fourth is not started.
    ++procedures_run_;
  }
}

void SimulatedMpServices::RunAtOnce(const std::vector<size_t>& targets,
                                    EFI_AP_PROCEDURE procedure, void* procedure_argument) {
  // Every thread is created first and held at a gate; the run is announced to the processors
  // and the gate opened only once all exist, so no processor starts before the others are
  // counted in. If a thread cannot be created, the gate opens cancelled and nothing runs.
  std::mutex gate_mutex;
  std::condition_variable gate;
  // Both flags are read and written under gate_mutex; the predicate in wait covers a thread that
  // arrives after the notification.
  bool gate_open = false;
  bool cancelled = false;
  auto open_gate = [&](bool cancel) {
    {
      const std::lock_guard lock(gate_mutex);
      gate_open = true;
      cancelled = cancel;
    }
    gate.notify_all();
  };

  // One slot per target, sized before any thread starts, lets each thread store its exception
  // without a lock.
  std::vector<std::exception_ptr> failures(targets.size());
  std::vector<std::thread> threads;
  threads.reserve(targets.size());
  auto join_all = [&] {
    for (std::thread& thread : threads) {
      thread.join();
    }
  };
  try {
    for (size_t index = 0; index < targets.size(); ++index) {
      // index is captured by value because the loop variable moves on. The other captures refer to
      // locals, which stay valid because the threads are joined before the function is left.
      threads.emplace_back([&, index] {
        {
          std::unique_lock lock(gate_mutex);
          gate.wait(lock, [&] { return gate_open; });
          if (cancelled) {
            return;
          }
        }
        // An exception leaving a std::thread function would call std::terminate, so it is kept for
        // the calling thread.
        try {
          processors_.RunConcurrentlyOn(targets[index],
                                        [&] { procedure(procedure_argument); });
        } catch (...) {
          failures[index] = std::current_exception();
        }
      });
    }
    processors_.BeginConcurrentRun(targets.size());
  } catch (...) {
    // Threads already created are waiting at the gate. They must be released and joined before the
    // rethrow, as destroying a joinable std::thread also terminates the program.
    open_gate(true);
    join_all();
    throw;
  }
  open_gate(false);
  join_all();
  // Added before any rethrow, so procedures that threw count here, unlike in RunOneAfterAnother.
  procedures_run_ += targets.size();
  // Only the failure with the lowest target index is rethrown: with failures at 1 and 3, the one
  // at 3 is dropped.
  for (const std::exception_ptr& failure : failures) {
    if (failure) {
      std::rethrow_exception(failure);
    }
  }
}

EFI_STATUS SimulatedMpServices::WhoAmI(UINTN* processor_number) {
  if (processor_number == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *processor_number = processors_.ExecutingProcessor();
  return EFI_SUCCESS;
}

// The pointer must come from Protocol(); null is the one bad value detected.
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
