// The EFIAPI entry points of the simulated HII database and HII string protocol tables: each
// finds the SimulatedHiiDatabase behind its table and calls the plain member of the same name.
#pragma once

#include "Simulator/Hii/SimulatedHiiDatabase.h"

namespace zorvane::sim {

struct HiiProtocolShims {
  // The tables with every entry filled: modelled members through their shims, the rest
  // answering EFI_UNSUPPORTED.
  static EFI_HII_DATABASE_PROTOCOL DatabaseTable();
  static EFI_HII_STRING_PROTOCOL StringTable();

  static SimulatedHiiDatabase* Self(const EFI_HII_DATABASE_PROTOCOL* protocol) {
    return SimulatedHiiDatabase::FromProtocol(protocol);
  }
  static SimulatedHiiDatabase* Self(const EFI_HII_STRING_PROTOCOL* protocol) {
    return SimulatedHiiDatabase::FromProtocol(protocol);
  }
};

}  // namespace zorvane::sim
