// A bit field of a processor register, named by its highest and lowest bit as the Intel SDM
// tables give them ("Bits 15:8"). Register types expose their fields through accessors built on
// this, so that logic never shifts or masks a raw register value itself.
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

template <unsigned HighBit, unsigned LowBit>
struct RegisterField {
  static_assert(HighBit >= LowBit && HighBit < 64, "a field lies within a 64-bit register");

  static constexpr unsigned Width = HighBit - LowBit + 1;
  static constexpr UINT64 Mask = (Width == 64) ? ~UINT64{0} : ((UINT64{1} << Width) - 1);

  [[nodiscard]] static constexpr UINT64 Get(UINT64 Register) {
    return (Register >> LowBit) & Mask;
  }
};

// Bits HighBit:LowBit of Register, as the accessor's result type.
template <typename Result, unsigned HighBit, unsigned LowBit>
[[nodiscard]] constexpr Result ReadRegisterField(UINT64 Register) {
  static_assert(RegisterField<HighBit, LowBit>::Width <= 8 * sizeof(Result),
                "the result type holds the whole field");
  return static_cast<Result>(RegisterField<HighBit, LowBit>::Get(Register));
}

static_assert(RegisterField<15, 8>::Get(0x0000ABCD) == 0xAB);
static_assert(RegisterField<63, 32>::Get(0x1234567800000000ULL) == 0x12345678);
static_assert(RegisterField<63, 0>::Get(0x8000000000000001ULL) == 0x8000000000000001ULL);
static_assert(RegisterField<3, 0>::Get(0xFFFFFFF7) == 0x7);
