// The driver's one-update path through the HII library against an HII database whose export is
// the fuzzer's bytes: the checked export copy, the scan of every string package, and the rebuild
// with a replaced string, appended string blocks and a new form section. A rebuilt list must
// tile its own length; nothing may stay allocated.
#include <cstddef>
#include <cstdint>

#include "Fuzz/Support/DriverFuzzMachine.h"
#include "Fuzz/Support/PageSection.h"
#include "Library/UefiHiiLib/HiiPackageListExport.h"
#include "Library/UefiHiiLib/HiiPackageListRebuild.h"
#include "Library/UefiHiiLib/HiiStringPackageScan.h"
#include "Platform/Firmware.h"
#include "Platform/Pool.h"

namespace {

using zorvane::fuzz::kFuzzedPackageList;
// The page's total line is string 6 (Cpu/Dxe/Zorvane/ProcessorPagePackages.h).
constexpr EFI_STRING_ID kReplacedId = 6;
// Two STRING_UCS2 blocks, "CPU0" and "", as the one-update path appends them.
constexpr UINT8 kAppendedBlocks[] = {EFI_HII_SIBT_STRING_UCS2, 'C', 0, 'P', 0, 'U', 0, '0', 0, 0,
                                     0, EFI_HII_SIBT_STRING_UCS2, 0, 0};

void Rebuild(const ExportedPackageList& exported) {
  StringPackagesSummary summary;
  if (ScanStringPackages(exported, kReplacedId, &summary) != EFI_SUCCESS) {
    return;
  }
  const zorvane::fuzz::PageSection section(true,
                                           static_cast<EFI_STRING_ID>(summary.HighestId + 1));
  const StringPackagesChange strings = {
      .ReplacedId = summary.WantedReplaceableEverywhere ? kReplacedId : EFI_STRING_ID{0},
      .ReplacementText = summary.WantedReplaceableEverywhere ? u"Total CPU Number: 1" : nullptr,
      .AppendedBlocks = kAppendedBlocks,
      .AppendedSize = sizeof kAppendedBlocks,
  };
  const FormSectionChange form = {&ProcessorFormSetGuid, PROCESSOR_FORM_ID, section.Start(),
                                  section.End()};
  RebuiltPackageList rebuilt;
  if (RebuildPackageList(exported, strings, form, &rebuilt) == EFI_SUCCESS) {
    // The fuzzed database checks that the rebuilt list tiles its length, as a real one would
    // parse it.
    (void)gHiiDatabase->UpdatePackageList(
        gHiiDatabase, kFuzzedPackageList, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(rebuilt.Bytes));
    PoolRelease(rebuilt.Bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& machine = zorvane::fuzz::DriverFuzzMachine::Get();
  machine.BeginInput();
  machine.Database().ExportWith({data, size});
  UINTN export_size = 0;
  if (gHiiDatabase->ExportPackageLists(gHiiDatabase, kFuzzedPackageList, &export_size, nullptr) ==
      EFI_BUFFER_TOO_SMALL) {
    ExportedPackageList exported;
    if (ExportPackageListCopy(kFuzzedPackageList, export_size, &exported) == EFI_SUCCESS) {
      Rebuild(exported);
    }
    ReleaseExportedPackageList(&exported);
  }
  machine.EndInput();
  return 0;
}
