#include "Cpu/Dxe/Zorvane/ProcessorCollector.h"

#include "Cpu/Dxe/Zorvane/CpuStringTable.h"
#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/Probes.h"
#include "Cpu/Dxe/Zorvane/WideText.h"
#include "Platform/Debug/Debug.h"
#include "Platform/Processor.h"
#include "Platform/Registers/CpuidVersionInformation.h"
#include "Platform/Registers/Msr.h"

namespace {

// How each value is written behind its prefix, in the order the collector takes the values.
struct ValueField {
  CpuStringTableIndex Table;
  UINT8 Flags;
  UINT8 Width;
  UINT8 PrefixLength = ::PrefixLength(Table);  // where the value goes in its row
};

constexpr UINT8 HEX_DIGITS = VALUE_TEXT_ZERO_PREFIX | VALUE_TEXT_HEX;
ZORVANE_NATURALLY_ALIGNED constexpr ValueField VALUE_FIELDS[] = {
    {CPU_NAME_TABLE, VALUE_TEXT_LEFT_JUSTIFY, 4},
    {STEPPING_TABLE, HEX_DIGITS, 1},
    {CPUID_TABLE, HEX_DIGITS, 8},
    {PLATFORM_ID_TABLE, HEX_DIGITS, 16},
    {MICROCODE_TABLE, HEX_DIGITS, 8},
    {CORE_FREQUENCY_TABLE, VALUE_TEXT_ZERO_PREFIX, 8},
    {ACTUAL_FREQUENCY_TABLE, VALUE_TEXT_ZERO_PREFIX, 8},
};
constexpr UINTN VALUE_FIELD_COUNT = sizeof(VALUE_FIELDS) / sizeof(VALUE_FIELDS[0]);

}  // namespace

void EFIAPI CollectProcessorRecord(void* /*Argument: none is passed*/) {
  UINT64 Values[VALUE_FIELD_COUNT];  // the first is the number, written by WhoAmI on success
  UINTN& ProcessorNumber = Values[0];
  const EFI_STATUS Status = mMpService->WhoAmI(mMpService, &ProcessorNumber);
  ASSERT_RETURN_ERROR(Status);
  // Without a valid number there is no row this processor may write.
  if (EFI_ERROR(Status) || ProcessorNumber >= mNumberofCpus) {
    return;
  }

  // Every value first, in this order of probing, then the lines: the probes' register accesses
  // keep their order, and one step writes all seven values.
  UINT32 VersionEax = 0;
  CpuidQuery(CPUID_VERSION_INFO, &VersionEax, nullptr, nullptr, nullptr);
  const CpuidVersionInfoEax Version{VersionEax};
  Values[1] = Version.Stepping();
  Values[2] = Version.Signature();
  Values[3] = MsrRead(IA32_PLATFORM_ID);
  Values[4] = ReadMicrocodeRevision();
  Values[5] = GetCoreFrequencyMhz();
  Values[6] = MeasureActualFrequencyMhz();
  // Each value is written straight behind its prefix.
  for (UINTN Index = 0; Index < VALUE_FIELD_COUNT; ++Index) {
    const ValueField& Field = VALUE_FIELDS[Index];
    ValueToWideText(
        CpuStringRow(mCpuStringTables[Field.Table], ProcessorNumber) + Field.PrefixLength,
        Field.Flags, Values[Index], Field.Width);
  }

  CopyAsciiAsWide(CpuStringRow(mLlcSizeTable, ProcessorNumber) + PrefixLength(LLC_SIZE_TABLE),
                  LlcSizeText(GetLlcSizeCode()));
}
