#include "Cpu/Dxe/Zorvane/ProcessorCollector.h"

#include "Cpu/Dxe/Zorvane/CpuStringTable.h"
#include "Cpu/Dxe/Zorvane/ModuleGlobals.h"
#include "Cpu/Dxe/Zorvane/Probes.h"
#include "Cpu/Dxe/Zorvane/WideText.h"
#include "Platform/Debug.h"
#include "Platform/Processor.h"
#include "Platform/Registers/CpuidVersionInformation.h"
#include "Platform/Registers/Msr.h"

namespace {

// How each value is written behind its prefix.
struct ValueFormat {
  UINTN Flags;
  UINTN Width;
};

constexpr ValueFormat PROCESSOR_NUMBER_FORMAT = {VALUE_TEXT_LEFT_JUSTIFY, 4};
constexpr ValueFormat STEPPING_FORMAT = {VALUE_TEXT_ZERO_PREFIX | VALUE_TEXT_HEX, 1};
constexpr ValueFormat CPUID_FORMAT = {VALUE_TEXT_ZERO_PREFIX | VALUE_TEXT_HEX, 8};
constexpr ValueFormat PLATFORM_ID_FORMAT = {VALUE_TEXT_ZERO_PREFIX | VALUE_TEXT_HEX, 16};
constexpr ValueFormat MICROCODE_FORMAT = {VALUE_TEXT_ZERO_PREFIX | VALUE_TEXT_HEX, 8};
constexpr ValueFormat FREQUENCY_FORMAT = {VALUE_TEXT_ZERO_PREFIX, 8};

void AppendValue(CHAR16* Table, UINTN ProcessorNumber, ValueFormat Format, UINT64 Value) {
  CHAR16 Text[VALUE_TEXT_MAX_DIGITS + 1];
  ValueToWideText(Text, Format.Flags, Value, Format.Width);
  AppendWideString(CpuStringRow(Table, ProcessorNumber), Text);
}

}  // namespace

void EFIAPI CollectProcessorRecord(void* Argument) {
  (void)Argument;

  UINTN ProcessorNumber = 0;
  const EFI_STATUS Status = mMpService->WhoAmI(mMpService, &ProcessorNumber);
  ASSERT_RETURN_ERROR(Status);
  // Without a valid number there is no row this processor may write.
  if (EFI_ERROR(Status) || ProcessorNumber >= mNumberofCpus) {
    return;
  }

  AppendValue(mCpuNameTable, ProcessorNumber, PROCESSOR_NUMBER_FORMAT, ProcessorNumber);

  UINT32 VersionEax = 0;
  CpuidQuery(CPUID_VERSION_INFO, &VersionEax, nullptr, nullptr, nullptr);
  const CpuidVersionInfoEax Version{VersionEax};
  AppendValue(mSteppingTable, ProcessorNumber, STEPPING_FORMAT, Version.Stepping());
  AppendValue(mCpuidTable, ProcessorNumber, CPUID_FORMAT, Version.Signature());

  AppendValue(mPlatformIdTable, ProcessorNumber, PLATFORM_ID_FORMAT, MsrRead(IA32_PLATFORM_ID));
  AppendValue(mMicrocodeTable, ProcessorNumber, MICROCODE_FORMAT, ReadMicrocodeRevision());
  AppendValue(mCoreFreqTable, ProcessorNumber, FREQUENCY_FORMAT, GetCoreFrequencyMhz());
  AppendValue(mActualFreqTable, ProcessorNumber, FREQUENCY_FORMAT, MeasureActualFrequencyMhz());

  AppendWideString(CpuStringRow(mLlcSizeTable, ProcessorNumber), LlcSizeText(GetLlcSizeCode()));
}
