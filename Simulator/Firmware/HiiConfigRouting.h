// EFI_HII_CONFIG_ROUTING_PROTOCOL (UEFI 2.10, section 35.4): the driver only locates it, so every
// member answers EFI_UNSUPPORTED.
#pragma once

#include "Platform/Uefi/HiiProtocols.h"
#include "Simulator/Firmware/UnsupportedService.h"

namespace zorvane::sim {

// Callers reach a member by its position in the table, so the order has to follow the protocol.
// Each pointer gets its own UnsupportedService instantiation, told apart by the string.
struct UnsupportedHiiConfigRoutingProtocol {
  EFI_UNUSED_SERVICE ExtractConfig = &UnsupportedService<"HiiConfigRouting.ExtractConfig">;
  EFI_UNUSED_SERVICE ExportConfig = &UnsupportedService<"HiiConfigRouting.ExportConfig">;
  EFI_UNUSED_SERVICE RouteConfig = &UnsupportedService<"HiiConfigRouting.RouteConfig">;
  EFI_UNUSED_SERVICE BlockToConfig = &UnsupportedService<"HiiConfigRouting.BlockToConfig">;
  EFI_UNUSED_SERVICE ConfigToBlock = &UnsupportedService<"HiiConfigRouting.ConfigToBlock">;
  EFI_UNUSED_SERVICE GetAltConfig = &UnsupportedService<"HiiConfigRouting.GetAltConfig">;
};
// Catches padding and an added or dropped member (48 bytes with 8-byte pointers), but not two
// members swapped.
static_assert(sizeof(UnsupportedHiiConfigRoutingProtocol) == 6 * sizeof(void*));

}  // namespace zorvane::sim
