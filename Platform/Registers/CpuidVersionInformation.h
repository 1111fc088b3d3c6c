// CPUID leaf 01H, "Version Information", EAX (Intel SDM volume 2A, CPUID, figure "Version
// Information Returned by CPUID in EAX"). The whole EAX is the processor signature.
#pragma once

#include "Platform/Registers/RegisterField.h"

constexpr UINT32 CPUID_VERSION_INFO = 0x01;

struct CpuidVersionInfoEax {
  UINT32 Value;

  [[nodiscard]] constexpr UINT32 Signature() const { return Value; }
  [[nodiscard]] constexpr UINT8 Stepping() const { return ReadRegisterField<UINT8, 3, 0>(Value); }
  [[nodiscard]] constexpr UINT8 Model() const { return ReadRegisterField<UINT8, 7, 4>(Value); }
  [[nodiscard]] constexpr UINT8 FamilyId() const { return ReadRegisterField<UINT8, 11, 8>(Value); }
  [[nodiscard]] constexpr UINT8 ProcessorType() const {
    return ReadRegisterField<UINT8, 13, 12>(Value);
  }
  [[nodiscard]] constexpr UINT8 ExtendedModelId() const {
    return ReadRegisterField<UINT8, 19, 16>(Value);
  }
  [[nodiscard]] constexpr UINT8 ExtendedFamilyId() const {
    return ReadRegisterField<UINT8, 27, 20>(Value);
  }
  // Bits 15:14 and 31:28 are reserved.
};

// 0x000606A6: family 6, extended model 6, model 0xA, stepping 6.
static_assert(CpuidVersionInfoEax{0x000606A6}.Stepping() == 0x6);
static_assert(CpuidVersionInfoEax{0x000606A6}.Model() == 0xA);
static_assert(CpuidVersionInfoEax{0x000606A6}.FamilyId() == 0x6);
static_assert(CpuidVersionInfoEax{0x000606A6}.ExtendedModelId() == 0x6);
static_assert(CpuidVersionInfoEax{0x0FF03000}.ExtendedFamilyId() == 0xFF);
static_assert(CpuidVersionInfoEax{0x0FF03000}.ProcessorType() == 0x3);
