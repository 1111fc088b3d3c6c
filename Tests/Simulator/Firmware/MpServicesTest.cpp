/*
 * Checks how the simulated MP services count processors, identify the caller and start procedures
 * on the application processors. A fake processor set supplies the enabled flags and keeps the
 * executing processor per host thread; the services ask it who is running and use it to run work,
 * and procedures call WhoAmI back through the protocol to record where they ran. Single-threaded
 * mode is checked by the order of those records, parallel mode by procedures that must all meet
 * before any can go on. Calls go both through the protocol's function pointers and through the
 * services object directly.
 */
#include "Simulator/Firmware/MpServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace zorvane::sim {
namespace {

// The executing processor is per host thread, as on the machine: procedures run at once see
// their own.
class FakeProcessors : public ProcessorSet {
 public:
  // The executing processor belongs to the thread, not to this object, so a value set by an
  // earlier test would still be there. Each new fake therefore puts its thread back on the
  // bootstrap processor.
  explicit FakeProcessors(std::vector<bool> enabled) : enabled_(std::move(enabled)) {
    Executing() = kBootstrapProcessor;
  }

  size_t ProcessorCount() const override { return enabled_.size(); }
  bool IsEnabled(size_t processor) const override { return enabled_[processor]; }
  size_t ExecutingProcessor() const override { return Executing(); }
  void RunOn(size_t processor, const std::function<void()>& work) override {
    // The previous processor is kept and restored so that the caller is itself again afterwards;
    // the single-threaded test checks this.
    const size_t previous = Executing();
    Executing() = processor;
    work();
    Executing() = previous;
  }
  void BeginConcurrentRun(size_t processors) override { announced_ = processors; }
  void RunConcurrentlyOn(size_t processor, const std::function<void()>& work) override {
    RunOn(processor, work);
    // Counted after the work has returned, so work that throws is not counted.
    ++finished_;
  }
  void SetExecuting(size_t processor) { Executing() = processor; }
  [[nodiscard]] size_t Announced() const { return announced_; }
  [[nodiscard]] size_t Finished() const { return finished_; }

 private:
  // Static and thread_local together give one value per host thread, shared by all fakes on it. A
  // thread started for a parallel run begins as the bootstrap processor until RunOn changes it.
  static size_t& Executing() {
    thread_local size_t executing = kBootstrapProcessor;
    return executing;
  }

  std::vector<bool> enabled_;
  // Atomic because parallel procedures finish on several threads and add to the count without a
  // lock.
  std::atomic<size_t> announced_ = 0;
  std::atomic<size_t> finished_ = 0;
};

// What a procedure saw: the argument it was given and who it ran on according to WhoAmI.
struct ProcedureLog {
  EFI_MP_SERVICES_PROTOCOL* protocol;
  std::vector<UINTN> ran_on;
};

void EFIAPI RecordingProcedure(void* argument) {
  auto* log = static_cast<ProcedureLog*>(argument);
  // Starts at a number no processor has, so a WhoAmI that writes nothing is not mistaken for
  // processor 0.
  UINTN number = ~UINTN{0};
  EXPECT_EQ(log->protocol->WhoAmI(log->protocol, &number), EFI_SUCCESS);
  // The vector has no lock, so this procedure suits single-threaded mode; parallel runs use
  // MeetingProcedure.
  log->ran_on.push_back(number);
}

TEST(MpServicesTest, CountsDisabledProcessorsInTheTotal) {
  FakeProcessors processors({true, true, false, true, false});
  SimulatedMpServices services(processors);
  EFI_MP_SERVICES_PROTOCOL* protocol = services.Protocol();
  UINTN total = 0;
  UINTN enabled = 0;
  ASSERT_EQ(protocol->GetNumberOfProcessors(protocol, &total, &enabled), EFI_SUCCESS);
  EXPECT_EQ(total, 5u);
  EXPECT_EQ(enabled, 3u);
}

TEST(MpServicesTest, RunsEachEnabledApplicationProcessorInTurn) {
  FakeProcessors processors({true, true, false, true, true});
  SimulatedMpServices services(processors);
  EFI_MP_SERVICES_PROTOCOL* protocol = services.Protocol();
  ProcedureLog log{protocol, {}};
  // Any non-null value will do, and it is not dereferenced. Starting from null, the later check
  // could not tell whether StartupAllAPs had cleared the pointer.
  UINTN* failed = reinterpret_cast<UINTN*>(&log);

  ASSERT_EQ(protocol->StartupAllAPs(protocol, &RecordingProcedure, TRUE, nullptr, 0, &log,
                                    &failed),
            EFI_SUCCESS);

  // Processor 0 is the caller and processor 2 is disabled, so neither appears. The order counts
  // here, since the procedures run one after another.
  EXPECT_EQ(log.ran_on, (std::vector<UINTN>{1, 3, 4}));
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(processors.ExecutingProcessor(), kBootstrapProcessor);
  UINTN number = 99;
  ASSERT_EQ(protocol->WhoAmI(protocol, &number), EFI_SUCCESS);
  EXPECT_EQ(number, 0u);
}

// Procedures that meet: each waits until every enabled application processor has arrived.
// Run one after another, the first would wait alone until the time limit.
struct Rendezvous {
  EFI_MP_SERVICES_PROTOCOL* protocol;
  // Must equal the number of enabled application processors: if it is higher, the procedures wait
  // out the time limit; if it is lower, some can leave before the rest arrive.
  size_t expected;
  std::mutex mutex{};
  std::condition_variable all_arrived{};
  size_t arrived = 0;
  std::vector<UINTN> ran_on{};  // by arrival; WhoAmI on the procedure's own thread
  bool met = true;
};

void EFIAPI MeetingProcedure(void* argument) {
  auto* meeting = static_cast<Rendezvous*>(argument);
  UINTN number = ~UINTN{0};
  const EFI_STATUS status = meeting->protocol->WhoAmI(meeting->protocol, &number);
  // Held from here on because the procedures run on different threads and share the list, the
  // arrival count and the flag. The wait releases it, which lets the others arrive.
  std::unique_lock lock(meeting->mutex);
  EXPECT_EQ(status, EFI_SUCCESS);
  meeting->ran_on.push_back(number);
  // The last to arrive wakes the rest and does not wait. The others check the count again on
  // waking, so a spurious wake-up does not let them through, and a timeout clears the flag instead
  // of hanging the test.
  if (++meeting->arrived == meeting->expected) {
    meeting->all_arrived.notify_all();
  } else if (!meeting->all_arrived.wait_for(lock, std::chrono::seconds(10), [&] {
               return meeting->arrived == meeting->expected;
             })) {
    meeting->met = false;
  }
}

TEST(MpServicesTest, ParallelModeRunsEveryEnabledApplicationProcessorAtOnce) {
  FakeProcessors processors({true, true, false, true, true, true});
  SimulatedMpServices services(processors);
  // Six processors, less the bootstrap processor and the disabled processor 2, leave 4 to meet.
  Rendezvous meeting{.protocol = services.Protocol(), .expected = 4};
  UINTN* failed = reinterpret_cast<UINTN*>(&meeting);

  ASSERT_EQ(services.StartupAllAPs(&MeetingProcedure, FALSE, nullptr, 0, &meeting, &failed),
            EFI_SUCCESS);

  EXPECT_TRUE(meeting.met) << "the procedures did not all run at the same time";
  // Arrival order depends on the host's scheduling, so the numbers are sorted before they are
  // compared.
  std::sort(meeting.ran_on.begin(), meeting.ran_on.end());
  EXPECT_EQ(meeting.ran_on, (std::vector<UINTN>{1, 3, 4, 5}));
  EXPECT_EQ(processors.Announced(), 4u);
  EXPECT_EQ(processors.Finished(), 4u) << "StartupAllAPs returned before every procedure ended";
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(services.ProceduresRun(), 4u);
  UINTN number = 99;
  ASSERT_EQ(services.WhoAmI(&number), EFI_SUCCESS);
  EXPECT_EQ(number, 0u);
}

void EFIAPI ThrowingOnProcessorTwo(void* argument) {
  auto* protocol = static_cast<EFI_MP_SERVICES_PROTOCOL*>(argument);
  UINTN number = 0;
  (void)protocol->WhoAmI(protocol, &number);
  if (number == 2) {
    throw std::runtime_error("processor 2 aborted");
  }
}

// A boot the machine aborts on one processor unwinds on the caller's thread, after the others.
TEST(MpServicesTest, ParallelModeRethrowsAProcedureFailureOnceAllHaveEnded) {
  FakeProcessors processors({true, true, true, true});
  SimulatedMpServices services(processors);
  EXPECT_THROW((void)services.StartupAllAPs(&ThrowingOnProcessorTwo, FALSE, nullptr, 0,
                                            services.Protocol(), nullptr),
               std::runtime_error);
  // Three application processors start, and the one that throws skips the count, leaving 2. With
  // the exception already seen by the caller, this shows that the other two had ended first.
  EXPECT_EQ(processors.Finished(), 2u);
}

TEST(MpServicesTest, StartupAllAPsRefusesWhatThePiSpecificationRefuses) {
  // Its address serves as a non-null event; the value is not used.
  int event = 0;
  struct Case {
    const char* name;
    std::vector<bool> enabled;
    size_t caller;
    bool null_procedure;
    EFI_EVENT wait_event;
    EFI_STATUS expected;
  };
  const Case cases[] = {
      {"null procedure", {true, true}, 0, true, nullptr, EFI_INVALID_PARAMETER},
      {"one processor", {true}, 0, false, nullptr, EFI_NOT_STARTED},
      {"every application processor disabled", {true, false, false}, 0, false, nullptr,
       EFI_NOT_STARTED},
      {"called from an application processor", {true, true}, 1, false, nullptr,
       EFI_DEVICE_ERROR},
      {"non-blocking", {true, true}, 0, false, &event, EFI_UNSUPPORTED},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeProcessors processors(test.enabled);
    // Has to follow the construction of the fake, which sets the executing processor back to 0.
    processors.SetExecuting(test.caller);
    SimulatedMpServices services(processors);
    ProcedureLog log{services.Protocol(), {}};
    EXPECT_EQ(services.StartupAllAPs(test.null_procedure ? nullptr : &RecordingProcedure, TRUE,
                                     test.wait_event, 0, &log, nullptr),
              test.expected);
    // A refusal must come before any procedure starts, not merely be returned after some have run.
    EXPECT_TRUE(log.ran_on.empty());
  }
}

TEST(MpServicesTest, OtherMembersCheckTheirArguments) {
  FakeProcessors processors({true, true});
  SimulatedMpServices services(processors);
  EFI_MP_SERVICES_PROTOCOL* protocol = services.Protocol();
  UINTN value = 0;
  EXPECT_EQ(protocol->GetNumberOfProcessors(protocol, nullptr, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(protocol->GetNumberOfProcessors(protocol, &value, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(protocol->WhoAmI(protocol, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(protocol->WhoAmI(nullptr, &value), EFI_INVALID_PARAMETER);
  EXPECT_EQ(protocol->GetProcessorInfo(), EFI_UNSUPPORTED);
  EXPECT_EQ(protocol->StartupThisAP(), EFI_UNSUPPORTED);

  // From an application processor the counting call is refused, while WhoAmI still succeeds, as
  // procedures depend on it to learn where they run.
  processors.SetExecuting(1);
  EXPECT_EQ(protocol->GetNumberOfProcessors(protocol, &value, &value), EFI_DEVICE_ERROR);
  ASSERT_EQ(protocol->WhoAmI(protocol, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 1u);
}

}  // namespace
}  // namespace zorvane::sim
