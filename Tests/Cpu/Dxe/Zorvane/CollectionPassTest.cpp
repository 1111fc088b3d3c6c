// ZorvaneEntryPoint on simulated machines: the tables it builds and releases, its registration
// of the page, and what it does when firmware services or memory fail it.
#include "Cpu/Dxe/Zorvane/CollectionPass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"
#include "Platform/Firmware.h"
#include "Tests/Cpu/Dxe/Zorvane/DriverTestMachine.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"
#include "Tests/Cpu/Dxe/Zorvane/FreedBlocks.h"

namespace zorvane::test {
namespace {

// The pass's allocations: the total line, then the eight tables, then the handle cell.
constexpr uint64_t kTotalLineAllocation = 1;
constexpr uint64_t kSeventhTableAllocation = 1 + 7;
constexpr uint64_t kHandleCellAllocation = 1 + 8 + 1;

EFI_STATUS RunPass(DriverTestMachine& machine) {
  return ZorvaneEntryPoint(machine.Firmware().ImageHandle(), machine.Firmware().SystemTable());
}

uint64_t TscFrequencyUsed(DriverTestMachine& machine) {
  return machine.Firmware().TscFrequencyEntry().value_or(0);
}

sim::MachineDescription FourProcessorsOneDisabled() {
  std::vector<sim::ProcessorDescription> processors = {
      TestProcessor(24), TestProcessor(24, 97), TestProcessor(30), TestProcessor(20, 110)};
  processors[1].cpuid_signature = 0x000606A4;
  processors[2].enabled = false;
  processors[3].platform_id = 0xC000000000000000;
  processors[3].microcode_revision = 0x00000001;
  return TestMachineDescription(processors);
}

// The pass leaves nothing allocated behind and misuses nothing.
void ExpectPoolClean(DriverTestMachine& machine, size_t live_blocks_before) {
  EXPECT_EQ(machine.Pool().LiveBlocks().size(), live_blocks_before) << "a block was left";
  EXPECT_TRUE(machine.Pool().Errors().empty());
}

TEST(CollectionPassTest, OneProcessorGivesOneRowPerTableAndIgnoresTheMissingApplicationProcessors) {
  DriverTestMachine machine(TestMachineDescription({TestProcessor(24)}));
  const size_t live_before = machine.Pool().LiveBlocks().size();
  FreedBlocks freed(machine.Pool());

  EXPECT_EQ(RunPass(machine), EFI_SUCCESS);

  const auto pass = FindPassBlocks(freed.Blocks(), 1, true);
  ASSERT_TRUE(pass.has_value());
  EXPECT_EQ(Narrow(pass->total_line), "Total CPU Number: 1");
  ExpectTables(*pass, ExpectedProcessorRows(machine.Description(), TscFrequencyUsed(machine)));
  EXPECT_EQ(machine.Firmware().MpServices()->ProceduresRun(), 0u);
  EXPECT_EQ(machine.TakeAssertions(), std::vector<std::string>{});
  ExpectPoolClean(machine, live_before);
}

TEST(CollectionPassTest, EveryProcessorFillsItsRowsAndADisabledOneKeepsThePrefixesOnly) {
  DriverTestMachine machine(FourProcessorsOneDisabled());
  const size_t live_before = machine.Pool().LiveBlocks().size();
  FreedBlocks freed(machine.Pool());

  EXPECT_EQ(RunPass(machine), EFI_SUCCESS);

  const auto pass = FindPassBlocks(freed.Blocks(), 4, true);
  ASSERT_TRUE(pass.has_value());
  EXPECT_EQ(Narrow(pass->total_line), "Total CPU Number: 4");
  ExpectTables(*pass, ExpectedProcessorRows(machine.Description(), TscFrequencyUsed(machine)));
  for (size_t table = 0; table < kTableCount; ++table) {
    EXPECT_EQ(pass->tables[table][2], kTablePrefixes[table]) << kTableNames[table];
  }
  EXPECT_EQ(machine.Firmware().MpServices()->ProceduresRun(), 2u);
  ExpectPoolClean(machine, live_before);
}

// Records what reaches NewPackageList and passes every call on to the machine's database.
struct RecordingHiiDatabase {
  static inline EFI_HII_DATABASE_PROTOCOL* real = nullptr;
  static inline std::vector<std::vector<uint8_t>> lists;
  static inline std::vector<EFI_HANDLE> driver_handles;

  static EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL*,
                                          const EFI_HII_PACKAGE_LIST_HEADER* list,
                                          EFI_HANDLE driver, EFI_HII_HANDLE* handle) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(list);
    lists.emplace_back(bytes, bytes + list->PackageLength);
    driver_handles.push_back(driver);
    return real->NewPackageList(real, list, driver, handle);
  }
  static EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL*,
                                             EFI_HII_HANDLE handle) {
    return real->RemovePackageList(real, handle);
  }
  static EFI_STATUS EFIAPI UpdatePackageList(const EFI_HII_DATABASE_PROTOCOL*,
                                             EFI_HII_HANDLE handle,
                                             const EFI_HII_PACKAGE_LIST_HEADER* list) {
    return real->UpdatePackageList(real, handle, list);
  }
  static EFI_STATUS EFIAPI ListPackageLists(const EFI_HII_DATABASE_PROTOCOL*, UINT8 type,
                                            const EFI_GUID* guid, UINTN* length,
                                            EFI_HII_HANDLE* handles) {
    return real->ListPackageLists(real, type, guid, length, handles);
  }
  static EFI_STATUS EFIAPI ExportPackageLists(const EFI_HII_DATABASE_PROTOCOL*,
                                              EFI_HII_HANDLE handle, UINTN* size,
                                              EFI_HII_PACKAGE_LIST_HEADER* buffer) {
    return real->ExportPackageLists(real, handle, size, buffer);
  }

  // Put in gHiiDatabase's place for the scope.
  explicit RecordingHiiDatabase(EFI_HII_DATABASE_PROTOCOL* database) : table(*database) {
    real = database;
    lists.clear();
    driver_handles.clear();
    table.NewPackageList = NewPackageList;
    table.RemovePackageList = RemovePackageList;
    table.UpdatePackageList = UpdatePackageList;
    table.ListPackageLists = ListPackageLists;
    table.ExportPackageLists = ExportPackageLists;
    gHiiDatabase = &table;
  }
  ~RecordingHiiDatabase() { gHiiDatabase = real; }

  EFI_HII_DATABASE_PROTOCOL table;
};

TEST(CollectionPassTest, RegistersTheStringsThenTheFormUnderTheFormSetGuidAndKeepsTheHandle) {
  DriverTestMachine machine(TestMachineDescription({TestProcessor(24), TestProcessor(24)}));
  RecordingHiiDatabase recording(gHiiDatabase);
  FreedBlocks freed(machine.Pool());

  EXPECT_EQ(RunPass(machine), EFI_SUCCESS);

  ASSERT_EQ(RecordingHiiDatabase::lists.size(), 1u);
  EXPECT_EQ(RecordingHiiDatabase::driver_handles[0], nullptr);
  const std::vector<uint8_t>& list = RecordingHiiDatabase::lists[0];
  ASSERT_EQ(list.size(), 641u);
  std::vector<uint8_t> expected(sizeof(EFI_GUID));
  std::memcpy(expected.data(), &ProcessorFormSetGuid, sizeof(EFI_GUID));
  expected.insert(expected.end(), {0x81, 0x02, 0x00, 0x00});  // 641
  expected.insert(expected.end(), ProcessorStringsBlob + 4,
                  ProcessorStringsBlob + sizeof(ProcessorStringsBlob));
  expected.insert(expected.end(), ProcessorFormBlob + 4,
                  ProcessorFormBlob + sizeof(ProcessorFormBlob));
  expected.insert(expected.end(), {0x04, 0x00, 0x00, 0xDF});  // EFI_HII_PACKAGE_END
  EXPECT_EQ(list, expected);

  const auto pass = FindPassBlocks(freed.Blocks(), 2, true);
  ASSERT_TRUE(pass.has_value());
  const EFI_HII_HANDLE registered = machine.Machine().Hii().FindPackageList(ProcessorFormSetGuid);
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(pass->handle_cell, reinterpret_cast<uint64_t>(registered));
}

TEST(CollectionPassTest, AFailedSeventhTableReleasesTheTotalLineAndSixTablesAndDoesNothingElse) {
  DriverTestMachine machine(FourProcessorsOneDisabled());
  const size_t live_before = machine.Pool().LiveBlocks().size();
  const uint64_t calls_before = machine.Pool().Statistics().allocation_calls;
  machine.FailAllocationFromNow(kSeventhTableAllocation);
  machine.Hardware().Log().Clear();
  FreedBlocks freed(machine.Pool());

  EXPECT_EQ(RunPass(machine), EFI_SUCCESS);

  EXPECT_EQ(machine.Pool().Statistics().allocation_calls - calls_before, kSeventhTableAllocation);
  ASSERT_EQ(freed.Blocks().size(), 7u);
  EXPECT_EQ(freed.Blocks()[0].size, 100u);
  EXPECT_EQ(RowText(freed.Blocks()[0].bytes, 0), u"") << "the total line was written";
  for (size_t table = 1; table < 7; ++table) {
    EXPECT_EQ(freed.Blocks()[table].size, 400u) << kTableNames[table - 1];
    EXPECT_GT(freed.Blocks()[table].allocation_number, freed.Blocks()[table - 1].allocation_number);
  }
  EXPECT_TRUE(machine.Hardware().Log().Of(sim::AccessKind::kMsr).empty()) << "a collector ran";
  EXPECT_EQ(machine.Firmware().MpServices()->ProceduresRun(), 0u);
  EXPECT_EQ(machine.Machine().Hii().FindPackageList(ProcessorFormSetGuid), nullptr);
  ExpectPoolClean(machine, live_before);
}

TEST(CollectionPassTest, EveryAllocationFailureReleasesWhatWasObtainedAndStillSucceeds) {
  const sim::MachineDescription description =
      TestMachineDescription({TestProcessor(24), TestProcessor(22, 90)});
  uint64_t pass_allocations = 0;
  {
    DriverTestMachine machine(description);
    const uint64_t before = machine.Pool().Statistics().allocation_calls;
    ASSERT_EQ(RunPass(machine), EFI_SUCCESS);
    pass_allocations = machine.Pool().Statistics().allocation_calls - before;
  }
  ASSERT_GE(pass_allocations, kHandleCellAllocation);

  for (uint64_t failing = 1; failing <= pass_allocations; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing) + " of " +
                 std::to_string(pass_allocations) + " fails");
    DriverTestMachine machine(description);
    const size_t live_before = machine.Pool().LiveBlocks().size();
    machine.FailAllocationFromNow(failing);
    FreedBlocks freed(machine.Pool());

    EXPECT_EQ(RunPass(machine), EFI_SUCCESS);
    ExpectPoolClean(machine, live_before);

    const bool tables_complete = failing > 1 + kTableCount;
    const bool registered = failing > kHandleCellAllocation;
    EXPECT_EQ(machine.Firmware().MpServices()->ProceduresRun(), tables_complete ? 1u : 0u);
    if (!tables_complete) {
      EXPECT_EQ(freed.Blocks().size(), failing - 1) << "what was obtained is released";
      continue;
    }
    if (!registered) {
      EXPECT_EQ(machine.Machine().Hii().FindPackageList(ProcessorFormSetGuid), nullptr);
    }
    const auto pass = FindPassBlocks(freed.Blocks(), 2, registered);
    ASSERT_TRUE(pass.has_value());
    ExpectTables(*pass, ExpectedProcessorRows(description, TscFrequencyUsed(machine)));
  }
}

TEST(CollectionPassTest, WithoutMpServicesReturnsTheLocationStatusAndAllocatesNothing) {
  sim::MachineDescription description = TestMachineDescription({TestProcessor(24)});
  description.mp_services_present = false;
  DriverTestMachine machine(description);
  const uint64_t calls_before = machine.Pool().Statistics().allocation_calls;
  void* interface = nullptr;
  const EFI_STATUS location =
      machine.Firmware().LocateProtocol(&EFI_MP_SERVICES_PROTOCOL_GUID, nullptr, &interface);
  ASSERT_TRUE(EFI_ERROR(location));

  EXPECT_EQ(RunPass(machine), location);

  EXPECT_EQ(machine.Pool().Statistics().allocation_calls, calls_before);
  EXPECT_EQ(mNumberofCpus, 0u);
  EXPECT_EQ(machine.Hardware().ComA().Transmitted(), "");
}

// The machine's MP services, except that GetNumberOfProcessors reports a count of the test's
// choosing, as firmware describing a much larger system would. The other members are passed on
// to the machine's instance.
struct CountingMpServices {
  static inline EFI_MP_SERVICES_PROTOCOL* real = nullptr;
  static inline UINTN reported = 0;

  static EFI_STATUS EFIAPI GetNumberOfProcessors(EFI_MP_SERVICES_PROTOCOL*, UINTN* total,
                                                 UINTN* enabled) {
    *total = reported;
    *enabled = 1;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI StartupAllAPs(EFI_MP_SERVICES_PROTOCOL*, EFI_AP_PROCEDURE procedure,
                                         BOOLEAN single_thread, EFI_EVENT event, UINTN timeout,
                                         void* argument, UINTN** failed) {
    return real->StartupAllAPs(real, procedure, single_thread, event, timeout, argument, failed);
  }
  static EFI_STATUS EFIAPI WhoAmI(EFI_MP_SERVICES_PROTOCOL*, UINTN* number) {
    return real->WhoAmI(real, number);
  }

  CountingMpServices(DriverTestMachine& machine, UINTN count)
      : table(*machine.Firmware().MpServices()->Protocol()) {
    real = machine.Firmware().MpServices()->Protocol();
    reported = count;
    table.GetNumberOfProcessors = GetNumberOfProcessors;
    table.StartupAllAPs = StartupAllAPs;
    table.WhoAmI = WhoAmI;
    machine.Firmware().InstallProtocol(EFI_MP_SERVICES_PROTOCOL_GUID, &table);
  }
  EFI_MP_SERVICES_PROTOCOL table;
};

TEST(CollectionPassTest, TheTotalLineShowsEveryDigitOfTheCount) {
  struct Case {
    UINTN count;
    const char* line;
  };
  for (const Case& c : {Case{99999, "Total CPU Number: 99999"},
                        Case{100000, "Total CPU Number: 100000"},
                        Case{262145, "Total CPU Number: 262145"}}) {
    SCOPED_TRACE(std::to_string(c.count) + " processors");
    DriverTestMachine machine(TestMachineDescription({TestProcessor(24)}));
    // WhoAmI and StartupAllAPs stay the real one-processor machine's.
    CountingMpServices counting(machine, c.count);
    // Stop before registration, so that only the tables take part.
    machine.FailAllocationFromNow(kHandleCellAllocation);
    FreedBlocks freed(machine.Pool());

    EXPECT_EQ(RunPass(machine), EFI_SUCCESS);

    ASSERT_GE(freed.Blocks().size(), 1u + kTableCount);
    EXPECT_EQ(Narrow(RowText(freed.Blocks()[0].bytes, 0)), c.line);
    EXPECT_EQ(freed.Blocks()[1].size, c.count * 100);
  }
}

TEST(CollectionPassTest, ATableSizeThatOverflowsIsAnAllocationFailure) {
  DriverTestMachine machine(TestMachineDescription({TestProcessor(24)}));
  // 100 bytes a row: this count's tables do not fit in the address space, whatever the wrap.
  CountingMpServices counting(machine, std::numeric_limits<UINTN>::max() / 50);
  const uint64_t calls_before = machine.Pool().Statistics().allocation_calls;
  FreedBlocks freed(machine.Pool());

  EXPECT_EQ(RunPass(machine), EFI_SUCCESS);

  EXPECT_EQ(machine.Pool().Statistics().allocation_calls - calls_before, kTotalLineAllocation)
      << "a table of a wrapped size was requested";
  ASSERT_EQ(freed.Blocks().size(), 1u);
  EXPECT_EQ(freed.Blocks()[0].size, 100u);
  EXPECT_EQ(mCpuNameTable, nullptr);
}

}  // namespace
}  // namespace zorvane::test
