// TSC ticks for a span of microseconds: Frequency x Microseconds / 10^6, truncated. Written as a
// sum of partial products that each stay below 2^64 whenever the result does, so that a long
// delay on a fast processor does not wrap the product (3 GHz x 6,200 s would).
#pragma once

#include "Platform/Uefi/UefiBaseTypes.h"

constexpr UINT64 MICROSECONDS_PER_SECOND = 1000000;

[[nodiscard]] constexpr UINT64 TscTicksForMicroseconds(UINT64 Frequency, UINT64 Microseconds) {
  // A span that divides a second evenly is that fraction of the frequency, exactly: one division
  // where the span is known at build time (the collector's 100 us sample).
  if (Microseconds != 0 && MICROSECONDS_PER_SECOND % Microseconds == 0) {
    return Frequency / (MICROSECONDS_PER_SECOND / Microseconds);
  }
  // Frequency = WholeMHz x 10^6 + RestHz and Microseconds = WholeSeconds x 10^6 + RestUs give
  // Frequency x Microseconds / 10^6
  //   = WholeMHz x Microseconds + RestHz x WholeSeconds + RestHz x RestUs / 10^6,
  // where only the last term is divided and its product stays below 10^12.
  const UINT64 WholeMHz = Frequency / MICROSECONDS_PER_SECOND;
  const UINT64 RestHz = Frequency % MICROSECONDS_PER_SECOND;
  const UINT64 WholeSeconds = Microseconds / MICROSECONDS_PER_SECOND;
  const UINT64 RestUs = Microseconds % MICROSECONDS_PER_SECOND;
  return WholeMHz * Microseconds + RestHz * WholeSeconds +
         RestHz * RestUs / MICROSECONDS_PER_SECOND;
}

static_assert(TscTicksForMicroseconds(2'000'000'000, 100) == 200'000);
static_assert(TscTicksForMicroseconds(3'579'545, 1) == 3);
static_assert(TscTicksForMicroseconds(2'999'999'999, 999'999) == 2'999'996'999);
static_assert(TscTicksForMicroseconds(3'000'000'000, 7'000'000'000) == 21'000'000'000'000ULL);
static_assert(TscTicksForMicroseconds(0, 1000) == 0 && TscTicksForMicroseconds(1000, 0) == 0);
static_assert(TscTicksForMicroseconds(2'999'999'999, 100) == 299'999 &&
              TscTicksForMicroseconds(3'579'545, 250'000) == 894'886);
