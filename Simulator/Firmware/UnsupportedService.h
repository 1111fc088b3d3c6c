// Table entries the simulated firmware does not model. Each answers EFI_UNSUPPORTED and tells the
// active firmware its name, so that a boot which calls one can say which.
#pragma once

#include <algorithm>
#include <cstddef>

#include "Platform/Uefi/UefiStatus.h"

namespace zorvane::sim {

void RecordUnsupportedServiceCall(const char* name);

template <size_t N>
struct ServiceName {
  char text[N];
  constexpr ServiceName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// Any argument list: under the EFI ABI the caller removes its own arguments.
template <ServiceName Name>
EFI_STATUS EFIAPI UnsupportedService() {
  RecordUnsupportedServiceCall(Name.text);
  return EFI_UNSUPPORTED;
}

}  // namespace zorvane::sim
