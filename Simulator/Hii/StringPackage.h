// One string package (UEFI 2.10, section 33.3.6) held parsed: its header bytes as stored, and a
// table of string ids 1..HighestId() for its language, each with a text or without one (a hole
// that a SKIP block encodes). Extended blocks (EXT1/EXT2/EXT4, fonts among them) are kept as
// stored, at the place in the id sequence where they stood.
//
// Strings change in place; the package is encoded again only when its bytes are asked for, and
// that encoding is kept until the next change.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Uefi/HiiPackages.h"

namespace zorvane::sim {

// The highest string id (EFI_STRING_ID is 16 bits and 0 means "no string").
inline constexpr uint32_t kHighestStringId = 0xFFFF;

class StringPackage {
 public:
  // Parses a whole string package (header included). On malformed data returns nullopt and
  // says why in *error.
  static std::optional<StringPackage> Parse(std::span<const uint8_t> package, std::string* error);

  [[nodiscard]] const std::string& Language() const { return language_; }
  // The highest id this package covers (0 when it holds no id).
  [[nodiscard]] uint32_t HighestId() const { return static_cast<uint32_t>(entries_.size()); }
  // The text of `id`, or null when the package has no text under it.
  [[nodiscard]] const std::u16string* Find(EFI_STRING_ID id) const;

  // Makes the package cover ids up to `id`; the ids added have no text.
  void Reserve(uint32_t id);
  // Stores `text` under `id` (covering it first when needed), keeping the string's font. False,
  // with nothing changed, when the encoded package would outgrow the 24-bit package length.
  [[nodiscard]] bool Set(EFI_STRING_ID id, std::u16string text);

  // The package as it would be exported.
  [[nodiscard]] std::span<const uint8_t> Encoded() const;

 private:
  enum class EntryKind : uint8_t { kHole, kUcs2, kUcs2Font };
  struct Entry {
    EntryKind kind = EntryKind::kHole;
    uint8_t font_id = 0;
    std::u16string text;
  };
  struct ExtendedBlock {
    uint32_t before_id;  // encoded right before the block that holds this id
    std::vector<uint8_t> bytes;
  };

  class Parser;  // reads the header and the blocks, one member per block type

  [[nodiscard]] static uint32_t BlockSize(const Entry& entry);
  [[nodiscard]] uint32_t EncodedSizeBound(uint32_t extra_block_bytes) const;
  void Encode() const;

  std::vector<uint8_t> header_;  // bytes 0..StringInfoOffset-1 as stored
  std::string language_;
  std::vector<Entry> entries_;   // entries_[id - 1]
  std::vector<ExtendedBlock> extended_blocks_;
  uint32_t extended_bytes_ = 0;
  uint32_t text_block_bytes_ = 0;  // the blocks of all entries that have text
  uint32_t text_entry_count_ = 0;

  mutable std::vector<uint8_t> encoded_;
  mutable bool encoded_valid_ = false;
};

}  // namespace zorvane::sim
