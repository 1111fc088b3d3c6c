/*
 * Builds and checks the CPUID and MSR tables of a simulated processor. VendorLeaf encodes the
 * vendor string, the lookup methods search the tables linearly, and FinishProcessorModel rejects
 * duplicates and fills in the highest leaf numbers. A model should pass through
 * FinishProcessorModel before use, since VendorLeaf leaves EAX at 0.
 */
#include "Simulator/Hardware/ProcessorModel.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace zorvane::sim {
namespace {

constexpr size_t kVendorLength = 12;
constexpr uint32_t kExtendedLeafBase = 0x80000000;

// The first character goes into the lowest byte, so "Genu" becomes 0x756E6547. The cast to uint8_t
// prevents sign extension, and text must hold at least four characters from first on.
uint32_t FourCharacters(std::string_view text, size_t first) {
  uint32_t value = 0;
  for (size_t byte = 0; byte < 4; ++byte) {
    value |= uint32_t{static_cast<uint8_t>(text[first + byte])} << (8 * byte);
  }
  return value;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

CpuidLeafDefinition VendorLeaf(std::string_view vendor) {
  if (vendor.size() != kVendorLength) {
    throw std::invalid_argument("CPUID vendor '" + std::string(vendor) + "' is not 12 characters");
  }
  // CPUID returns the vendor string in the order EBX, EDX, ECX, which is why characters 8 to 11
  // are placed before characters 4 to 7.
  return {cpuid::kVendorLeaf,
          {0, FourCharacters(vendor, 0), FourCharacters(vendor, 8), FourCharacters(vendor, 4)}};
}

const MsrDefinition* ProcessorModel::FindMsr(uint32_t index) const {
  const size_t position = MsrPosition(index);
  return position < msrs.size() ? &msrs[position] : nullptr;
}

// Returns the first match, or msrs.size() when the index is not listed; FindMsr relies on that to
// return null.
size_t ProcessorModel::MsrPosition(uint32_t index) const {
  const auto found = std::find_if(msrs.begin(), msrs.end(),
                                  [index](const MsrDefinition& msr) { return msr.index == index; });
  return static_cast<size_t>(found - msrs.begin());
}

const CpuidLeafDefinition* ProcessorModel::FindLeaf(uint32_t leaf) const {
  const auto found = std::find_if(leaves.begin(), leaves.end(),
                                  [leaf](const CpuidLeafDefinition& row) { return row.leaf == leaf; });
  return found != leaves.end() ? &*found : nullptr;
}

ProcessorModel FinishProcessorModel(ProcessorModel model) {
  for (size_t row = 0; row < model.msrs.size(); ++row) {
    // The search stops at the first match, so if rows 0 and 3 share an index, row 3 gets position
    // 0 and is caught.
    if (model.MsrPosition(model.msrs[row].index) != row) {
      throw std::invalid_argument("processor model lists MSR " + Hex(model.msrs[row].index) +
                                  " twice");
    }
  }
  uint32_t highest_basic = 0;
  uint32_t highest_extended = kExtendedLeafBase;
  for (const CpuidLeafDefinition& row : model.leaves) {
    // Comparing addresses works only because row is a reference into model.leaves; a copy would
    // never match.
    if (model.FindLeaf(row.leaf) != &row) {
      throw std::invalid_argument("processor model lists CPUID leaf " + Hex(row.leaf) + " twice");
    }
    // Basic and extended leaves are separate ranges with their own maximum: leaves 0x1, 0xB and
    // 0x80000008 give 0xB and 0x80000008.
    if (row.leaf < kExtendedLeafBase) {
      highest_basic = std::max(highest_basic, row.leaf);
    } else {
      highest_extended = std::max(highest_extended, row.leaf);
    }
  }
  // A second pass is needed because the maxima are known only after all rows are seen. It
  // overwrites any EAX given for these two leaves, and adds no row when one of them is not listed.
  for (CpuidLeafDefinition& row : model.leaves) {
    if (row.leaf == cpuid::kVendorLeaf) {
      row.registers.eax = highest_basic;
    } else if (row.leaf == cpuid::kExtendedRangeLeaf) {
      row.registers.eax = highest_extended;
    }
  }
  return model;
}

}  // namespace zorvane::sim
