#include "Simulator/Firmware/MpServices.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvane::sim {
namespace {

class FakeProcessors : public ProcessorSet {
 public:
  explicit FakeProcessors(std::vector<bool> enabled) : enabled_(std::move(enabled)) {}

  size_t ProcessorCount() const override { return enabled_.size(); }
  bool IsEnabled(size_t processor) const override { return enabled_[processor]; }
  size_t ExecutingProcessor() const override { return executing_; }
  void RunOn(size_t processor, const std::function<void()>& work) override {
    const size_t previous = executing_;
    executing_ = processor;
    work();
    executing_ = previous;
  }
  void SetExecuting(size_t processor) { executing_ = processor; }

 private:
  std::vector<bool> enabled_;
  size_t executing_ = kBootstrapProcessor;
};

// What a procedure saw: the argument it was given and who it ran on according to WhoAmI.
struct ProcedureLog {
  EFI_MP_SERVICES_PROTOCOL* protocol;
  std::vector<UINTN> ran_on;
};

void EFIAPI RecordingProcedure(void* argument) {
  auto* log = static_cast<ProcedureLog*>(argument);
  UINTN number = ~UINTN{0};
  EXPECT_EQ(log->protocol->WhoAmI(log->protocol, &number), EFI_SUCCESS);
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
  UINTN* failed = reinterpret_cast<UINTN*>(&log);

  ASSERT_EQ(protocol->StartupAllAPs(protocol, &RecordingProcedure, TRUE, nullptr, 0, &log,
                                    &failed),
            EFI_SUCCESS);

  EXPECT_EQ(log.ran_on, (std::vector<UINTN>{1, 3, 4}));
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(processors.ExecutingProcessor(), kBootstrapProcessor);
  UINTN number = 99;
  ASSERT_EQ(protocol->WhoAmI(protocol, &number), EFI_SUCCESS);
  EXPECT_EQ(number, 0u);
}

TEST(MpServicesTest, BlockingParallelModeAlsoRunsEveryProcessor) {
  FakeProcessors processors({true, true, true});
  SimulatedMpServices services(processors);
  ProcedureLog log{services.Protocol(), {}};
  ASSERT_EQ(services.StartupAllAPs(&RecordingProcedure, FALSE, nullptr, 0, &log, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(log.ran_on, (std::vector<UINTN>{1, 2}));
}

TEST(MpServicesTest, StartupAllAPsRefusesWhatThePiSpecificationRefuses) {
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
    processors.SetExecuting(test.caller);
    SimulatedMpServices services(processors);
    ProcedureLog log{services.Protocol(), {}};
    EXPECT_EQ(services.StartupAllAPs(test.null_procedure ? nullptr : &RecordingProcedure, TRUE,
                                     test.wait_event, 0, &log, nullptr),
              test.expected);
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

  processors.SetExecuting(1);
  EXPECT_EQ(protocol->GetNumberOfProcessors(protocol, &value, &value), EFI_DEVICE_ERROR);
  ASSERT_EQ(protocol->WhoAmI(protocol, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 1u);
}

}  // namespace
}  // namespace zorvane::sim
