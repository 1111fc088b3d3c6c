/*
 * Builds a simulated UEFI firmware from a machine description and checks what a caller finds
 * through its system table: headers, configuration table entries, protocols and service calls. The
 * service entries are plain function pointers without an object argument, so tests that call them
 * keep a ScopedActiveFirmware alive, while tests that just read table fields or use the pool
 * directly can do without. Most checks compare two views of one state, such as a status returned
 * by a service and the record held by the firmware object. The processors passed in are owned by
 * the test and have to outlive the firmware.
 */
#include "Simulator/Firmware/SimulatedFirmware.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Uefi/ConfigurationTableGuids.h"
#include "Platform/Uefi/Hob.h"
#include "Platform/Uefi/MpServices.h"
#include "Simulator/Firmware/TableCrc32.h"

namespace zorvane::sim {
namespace {

// The smallest processor set a firmware can be given. RunOn ignores the index and runs the work on
// the calling thread, so the work is finished when it returns.
class OneProcessor : public ProcessorSet {
 public:
  size_t ProcessorCount() const override { return 1; }
  bool IsEnabled(size_t) const override { return true; }
  size_t ExecutingProcessor() const override { return 0; }
  void RunOn(size_t, const std::function<void()>& work) override { work(); }
};

constexpr EFI_GUID kGuidA = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
// Differs from kGuidA in the last byte alone, so a lookup that compared fewer than all 16 bytes
// would confuse the two.
constexpr EFI_GUID kGuidB = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 8}};

MachineDescription OneProcessorMachine() {
  MachineDescription description;
  description.processors.resize(1);
  return description;
}

// The checksum is defined over the table with its own CRC32 field set to zero, so that field is
// cleared in a copy and the live table stays untouched. HeaderSize covers the whole table and not
// just the header, so the reference must be to a header sitting at the start of its full table.
bool CrcIsValid(const EFI_TABLE_HEADER& header) {
  std::vector<uint8_t> copy(header.HeaderSize);
  std::memcpy(copy.data(), &header, header.HeaderSize);
  reinterpret_cast<EFI_TABLE_HEADER*>(copy.data())->CRC32 = 0;
  return Crc32(copy.data(), copy.size()) == header.CRC32;
}

class SimulatedFirmwareTest : public ::testing::Test {
 protected:
  explicit SimulatedFirmwareTest(MachineDescription description = OneProcessorMachine())
      : firmware_(description, &processors_), active_(firmware_) {}

  EFI_BOOT_SERVICES* BootServices() { return firmware_.SystemTable()->BootServices; }
  // Pointer and count are read from the system table on each call, and the entries are copied. A
  // result taken before a change keeps the old entries, so tests call this again after each step.
  std::vector<EFI_CONFIGURATION_TABLE> Entries() {
    const EFI_SYSTEM_TABLE* table = firmware_.SystemTable();
    return {table->ConfigurationTable, table->ConfigurationTable + table->NumberOfTableEntries};
  }

  // Members are built in this order and destroyed in reverse. The firmware needs the address of
  // the processors, and the active scope needs the firmware, so reordering them would break
  // construction or leave the scope referring to a destroyed firmware.
  OneProcessor processors_;
  SimulatedFirmware firmware_;
  ScopedActiveFirmware active_;
};

TEST_F(SimulatedFirmwareTest, TablesCarryTheirSignaturesAndValidCrcs) {
  const EFI_SYSTEM_TABLE* table = firmware_.SystemTable();
  EXPECT_EQ(table->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  // The fixture's description leaves the firmware fields alone, so the default of
  // FirmwareDescription is the expected value.
  EXPECT_EQ(table->Hdr.Revision, FirmwareDescription{}.system_table_revision);
  EXPECT_EQ(table->Hdr.HeaderSize, sizeof(EFI_SYSTEM_TABLE));
  EXPECT_TRUE(CrcIsValid(table->Hdr));
  EXPECT_EQ(table->BootServices->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_TRUE(CrcIsValid(table->BootServices->Hdr));
  EXPECT_EQ(table->RuntimeServices->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
  EXPECT_TRUE(CrcIsValid(table->RuntimeServices->Hdr));
  EXPECT_NE(table->FirmwareVendor, nullptr);

  // The address of processors_ is used just as a non-null table pointer. Adding an entry changes
  // the entry count in the system table, so its checksum has to be computed again.
  ASSERT_EQ(BootServices()->InstallConfigurationTable(&kGuidA, &processors_), EFI_SUCCESS);
  EXPECT_TRUE(CrcIsValid(table->Hdr));  // kept valid as the table changes
}

TEST(SimulatedFirmwareRevisionTest, RevisionsComeFromTheDescription) {
  MachineDescription description = OneProcessorMachine();
  // The two revisions get different values so that a mix-up between the header's field and
  // FirmwareRevision would be noticed.
  description.firmware = {.system_table_revision = 0x0001000A, .firmware_revision = 0x12345678};
  OneProcessor processors;
  SimulatedFirmware firmware(description, &processors);
  EXPECT_EQ(firmware.SystemTable()->Hdr.Revision, 0x0001000Au);
  EXPECT_EQ(firmware.SystemTable()->FirmwareRevision, 0x12345678u);
}

TEST_F(SimulatedFirmwareTest, PoolIsReachedThroughTheBootServices) {
  void* buffer = nullptr;
  ASSERT_EQ(BootServices()->AllocatePool(EfiBootServicesData, 24, &buffer), EFI_SUCCESS);
  EXPECT_TRUE(firmware_.Pool().Owns(buffer));
  EXPECT_EQ(BootServices()->FreePool(buffer), EFI_SUCCESS);
  // The second release goes through the service table, yet its error appears in the pool returned
  // by firmware_.Pool(), so both lead to the same object.
  EXPECT_EQ(BootServices()->FreePool(buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(firmware_.Pool().Errors().size(), 1u);
}

TEST_F(SimulatedFirmwareTest, ConfigurationTableStartsWithTheHobListOnly) {
  const std::vector<EFI_CONFIGURATION_TABLE> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(GuidsEqual(entries[0].VendorGuid, EFI_HOB_LIST_GUID));
  EXPECT_EQ(entries[0].VendorTable, firmware_.Hobs().Data());
  EXPECT_FALSE(firmware_.TscFrequencyEntry());
}

TEST(SimulatedFirmwareTscTest, TscEntryIsThereWhenTheDescriptionSaysSo) {
  MachineDescription description = OneProcessorMachine();
  description.tsc_frequency_hz = 2'100'000'000;
  description.tsc_frequency_in_configuration_table = true;
  OneProcessor processors;
  SimulatedFirmware firmware(description, &processors);
  const EFI_SYSTEM_TABLE* table = firmware.SystemTable();
  // The HOB list keeps index 0 and the frequency entry follows at index 1. Its table pointer leads
  // to a 64-bit count in hertz.
  ASSERT_EQ(table->NumberOfTableEntries, 2u);
  EXPECT_TRUE(GuidsEqual(table->ConfigurationTable[1].VendorGuid, TscFrequencyGuid));
  EXPECT_EQ(*static_cast<const uint64_t*>(table->ConfigurationTable[1].VendorTable),
            2'100'000'000u);
  EXPECT_EQ(firmware.TscFrequencyEntry(), 2'100'000'000u);
}

TEST_F(SimulatedFirmwareTest, InstallConfigurationTableAddsReplacesAndDeletes) {
  int first = 0;
  int second = 0;
  // The steps run in order on one firmware, and each starts from the entries the previous one left
  // behind. Moving or removing a step changes what the later ones must expect.
  struct Step {
    const char* name;
    const EFI_GUID* guid;
    void* table;
    EFI_STATUS expected;
    std::vector<std::pair<EFI_GUID, void*>> entries_after;  // behind the HOB list entry
  };
  // Replacing A keeps its place ahead of B, and deleting A moves B up. A null table pointer means
  // delete, so deleting an entry that is absent gives EFI_NOT_FOUND. The two failing steps list
  // the same entries as the step before them, since a failure must change nothing.
  const Step steps[] = {
      {"add A", &kGuidA, &first, EFI_SUCCESS, {{kGuidA, &first}}},
      {"add B", &kGuidB, &second, EFI_SUCCESS, {{kGuidA, &first}, {kGuidB, &second}}},
      {"replace A", &kGuidA, &second, EFI_SUCCESS, {{kGuidA, &second}, {kGuidB, &second}}},
      {"delete A", &kGuidA, nullptr, EFI_SUCCESS, {{kGuidB, &second}}},
      {"delete absent A", &kGuidA, nullptr, EFI_NOT_FOUND, {{kGuidB, &second}}},
      {"null GUID", nullptr, &first, EFI_INVALID_PARAMETER, {{kGuidB, &second}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(BootServices()->InstallConfigurationTable(step.guid, step.table), step.expected);
    const std::vector<EFI_CONFIGURATION_TABLE> entries = Entries();
    // The extra one is the HOB list entry at index 0, which is also why the loop below looks at
    // index + 1. Stopping on a wrong count keeps the loop from reading past the end.
    ASSERT_EQ(entries.size(), step.entries_after.size() + 1);
    for (size_t index = 0; index < step.entries_after.size(); ++index) {
      EXPECT_TRUE(GuidsEqual(entries[index + 1].VendorGuid, step.entries_after[index].first));
      EXPECT_EQ(entries[index + 1].VendorTable, step.entries_after[index].second);
    }
  }
}

TEST_F(SimulatedFirmwareTest, LocateProtocolFindsWhatIsInstalled) {
  int interface_object = 0;
  firmware_.InstallProtocol(kGuidA, &interface_object);
  void* interface = nullptr;
  EXPECT_EQ(BootServices()->LocateProtocol(&kGuidA, nullptr, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &interface_object);

  // Set to a non-null value again so that the next check can show that a failed lookup clears the
  // output.
  interface = &interface_object;
  EXPECT_EQ(BootServices()->LocateProtocol(&kGuidB, nullptr, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(interface, nullptr);
  EXPECT_EQ(BootServices()->LocateProtocol(&kGuidA, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BootServices()->LocateProtocol(nullptr, nullptr, &interface),
            EFI_INVALID_PARAMETER);
  // No RegisterProtocolNotify, so no registration key can have seen an installation.
  EXPECT_EQ(BootServices()->LocateProtocol(&kGuidA, &interface_object, &interface),
            EFI_NOT_FOUND);

  firmware_.RemoveProtocol(kGuidA);
  EXPECT_EQ(BootServices()->LocateProtocol(&kGuidA, nullptr, &interface), EFI_NOT_FOUND);
}

TEST(SimulatedFirmwareMpTest, MpServicesArePublishedOnlyWhenPresent) {
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present ? "present" : "absent");
    MachineDescription description = OneProcessorMachine();
    description.mp_services_present = present;
    OneProcessor processors;
    SimulatedFirmware firmware(description, &processors);
    // Built anew for each pass and destroyed before the firmware it refers to, so the second pass
    // does not call into the first one's firmware.
    ScopedActiveFirmware active(firmware);
    void* interface = nullptr;
    EXPECT_EQ(firmware.BootServices()->LocateProtocol(&EFI_MP_SERVICES_PROTOCOL_GUID, nullptr,
                                                      &interface),
              present ? EFI_SUCCESS : EFI_NOT_FOUND);
    // MpServices() is dereferenced in the present case alone, because the conditional operator
    // evaluates just the branch it selects.
    EXPECT_EQ(interface, present ? static_cast<void*>(firmware.MpServices()->Protocol())
                                 : nullptr);
  }
}

TEST_F(SimulatedFirmwareTest, UnmodelledEntriesAnswerUnsupportedAndAreNamed) {
  EFI_BOOT_SERVICES* boot = BootServices();
  EFI_RUNTIME_SERVICES* runtime = firmware_.SystemTable()->RuntimeServices;
  void* interface = nullptr;
  EXPECT_EQ(boot->RaiseTPL(), EFI_UNSUPPORTED);
  EXPECT_EQ(boot->HandleProtocol(nullptr, &kGuidA, &interface), EFI_UNSUPPORTED);
  EXPECT_EQ(boot->Stall(10), EFI_UNSUPPORTED);
  EXPECT_EQ(boot->CreateEventEx(), EFI_UNSUPPORTED);
  EXPECT_EQ(runtime->GetVariable(), EFI_UNSUPPORTED);
  // ResetSystem returns no status, and here it comes back to the caller instead of ending the run.
  // It is counted by ResetRequests and must not appear in the list of unsupported calls.
  runtime->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);

  // The names are compared as a sequence, so they must be recorded in call order, with boot and
  // runtime services sharing one list.
  EXPECT_EQ(firmware_.UnsupportedCalls(),
            (std::vector<std::string>{"RaiseTPL", "HandleProtocol", "Stall", "CreateEventEx",
                                      "GetVariable"}));
  EXPECT_EQ(firmware_.ResetRequests(), 1u);
}

TEST_F(SimulatedFirmwareTest, FailAllocationFaultReachesThePool) {
  MachineDescription description = OneProcessorMachine();
  description.faults.fail_allocation = 1;
  // The fault is part of the description and is read at construction, so the fixture's own
  // firmware can't be used. This second one is not made active, which is why the calls go straight
  // to its pool.
  SimulatedFirmware failing(description, &processors_);
  void* buffer = nullptr;
  EXPECT_EQ(failing.Pool().Allocate(EfiBootServicesData, 8, &buffer), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(failing.Pool().Allocate(EfiBootServicesData, 8, &buffer), EFI_SUCCESS);
}

TEST_F(SimulatedFirmwareTest, ReplacedHobListIsWhatTheTablePointsAt) {
  // The existing entry must be updated in place: the count stays at one, and its pointer must
  // follow the list to its new storage.
  firmware_.ReplaceHobList(HobListBuilder().Handoff().Build());
  const std::vector<EFI_CONFIGURATION_TABLE> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].VendorTable, firmware_.Hobs().Data());
}

}  // namespace
}  // namespace zorvane::sim
