#include "Cpu/Dxe/Zorvane/PlatformRecords.h"
#include "Cpu/Dxe/Zorvane/Probes.h"
#include "Platform/Debug/Debug.h"
#include "Platform/HobList.h"
#include "Platform/ImageData.h"
#include "Platform/PciExpress.h"
#include "Platform/Registers/RegisterField.h"

namespace {

// The uncore function that holds the LLC configuration register: device 30, function 3, on the
// bus named by the PlatformInfo record.
constexpr UINTN LLC_CONFIG_DEVICE = 30;
constexpr UINTN LLC_CONFIG_FUNCTION = 3;
constexpr UINTN LLC_CONFIG_REGISTER = 0x84;

struct LlcConfigRegister {
  UINT16 Value;

  // Bits 11:9; 0 stands for the same size as code 4.
  [[nodiscard]] constexpr UINT16 SizeCode() const {
    return ReadRegisterField<UINT16, 11, 9>(Value);
  }
};

constexpr UINT16 LLC_SIZE_CODE_OF_FIELD_ZERO = 4;

}  // namespace

UINT16 GetLlcSizeCode() {
  ZORVANE_ASSERT_TEXT(FindHobByGuid(IioUdsGuid) != nullptr, "IioUds");

  const EFI_HOB_GUID_TYPE* PlatformInfo = FindHobByGuid(PlatformInfoGuid);
  ZORVANE_ASSERT_TEXT(PlatformInfo != nullptr, "PlatformInfo");
  if (PlatformInfo == nullptr) {
    return LLC_SIZE_CODE_UNKNOWN;
  }
  // The bus byte must lie inside the record: a short record is not read past its end.
  const UINTN DataSize = GetGuidHobDataSize(PlatformInfo);
  ASSERT(DataSize > PLATFORM_INFO_LLC_BUS_OFFSET);
  if (DataSize <= PLATFORM_INFO_LLC_BUS_OFFSET) {
    return LLC_SIZE_CODE_UNKNOWN;
  }

  const UINT8 Bus = GetGuidHobData(PlatformInfo)[PLATFORM_INFO_LLC_BUS_OFFSET];
  const LlcConfigRegister Register{PciCfgRead16(
      PciExpressAddress(Bus, LLC_CONFIG_DEVICE, LLC_CONFIG_FUNCTION, LLC_CONFIG_REGISTER))};
  const UINT16 Code = Register.SizeCode();
  return Code == 0 ? LLC_SIZE_CODE_OF_FIELD_ZERO : Code;
}

namespace {

// The size in MB shown for codes 1 to 4, after the text of every other code. Kept in place,
// three ASCII characters each (widened as the line is written), so that the image holds no
// table of pointers to them.
ZORVANE_NATURALLY_ALIGNED constexpr CHAR8 LLC_SIZE_TEXTS[][4] = {"0.0", "1.0", "1.5", "2.0", "2.5"};
constexpr UINTN LLC_SIZE_TEXT_COUNT = sizeof(LLC_SIZE_TEXTS) / sizeof(LLC_SIZE_TEXTS[0]);

}  // namespace

const CHAR8* LlcSizeText(UINT16 LlcSizeCode) {
  return LLC_SIZE_TEXTS[LlcSizeCode < LLC_SIZE_TEXT_COUNT ? LlcSizeCode : 0];
}
