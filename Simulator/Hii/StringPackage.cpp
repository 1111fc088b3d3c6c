#include "Simulator/Hii/StringPackage.h"

#include "Simulator/Hii/HexText.h"
#include "Simulator/Hii/LittleEndian.h"

namespace zorvane::sim {
namespace {

// Fixed parts of the string package header and of the string blocks (UEFI 2.10, 33.3.6.1-2).
constexpr uint32_t kLanguageOffset = sizeof(EFI_HII_STRING_PACKAGE_HDR);  // CHAR8 Language[]
constexpr uint32_t kUcs2BlockHeader = 1;        // BlockType
constexpr uint32_t kUcs2FontBlockHeader = 2;    // BlockType, FontIdentifier
constexpr uint32_t kStringsUcs2Header = 3;      // BlockType, StringCount
constexpr uint32_t kStringsUcs2FontHeader = 4;  // BlockType, FontIdentifier, StringCount
constexpr uint32_t kDuplicateBlockSize = 3;     // BlockType, StringId
constexpr uint32_t kSkip1BlockSize = 2;         // BlockType, SkipCount (8 bits)
constexpr uint32_t kSkip2BlockSize = 3;         // BlockType, SkipCount (16 bits)
constexpr uint32_t kSkip1MaxCount = 0xFF;
constexpr uint32_t kExt1HeaderSize = 3;         // BlockType, BlockType2, Length (8 bits)
constexpr uint32_t kExt2HeaderSize = 4;         // ... Length (16 bits)
constexpr uint32_t kExt4HeaderSize = 6;         // ... Length (32 bits)
constexpr uint32_t kEndBlockSize = 1;
constexpr uint32_t kUcs2UnitSize = 2;
constexpr const char* kOutgrowsLength =
    "the strings decode to more than the 16 MiB (24-bit) package length can hold";

// Walks the string blocks of one package, filling the entry table as it goes.
class BlockParser {
 public:
  BlockParser(std::span<const uint8_t> package, std::string* error)
      : package_(package), error_(error) {}

  bool Fail(uint32_t offset, const std::string& what) {
    *error_ = "string package: " + what + " at package offset " + Hex(offset);
    return false;
  }

  bool Have(uint32_t offset, uint32_t count) const {
    return offset <= package_.size() && count <= package_.size() - offset;
  }

  // A NUL-terminated UCS-2 text starting at `offset`, at any alignment; advances `offset` past
  // its NUL.
  bool ReadText(uint32_t& offset, std::u16string& text) {
    const uint32_t start = offset;
    text.clear();
    while (true) {
      if (!Have(offset, kUcs2UnitSize)) {
        return Fail(start, "UCS-2 string without its NUL before the package end");
      }
      const char16_t unit = ReadLe16(package_.data() + offset);
      offset += kUcs2UnitSize;
      if (unit == u'\0') {
        return true;
      }
      text.push_back(unit);
    }
  }

  std::span<const uint8_t> package_;
  std::string* error_;
};

}  // namespace

std::optional<StringPackage> StringPackage::Parse(std::span<const uint8_t> package,
                                                  std::string* error) {
  BlockParser parser(package, error);
  const uint32_t length = static_cast<uint32_t>(package.size());
  if (length < kLanguageOffset + 1) {
    parser.Fail(0, "package of " + std::to_string(length) + " bytes is shorter than its header");
    return std::nullopt;
  }
  const uint8_t* bytes = package.data();
  const uint32_t header_size = ReadLe32(bytes + offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize));
  const uint32_t string_info_offset =
      ReadLe32(bytes + offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset));
  if (header_size <= kLanguageOffset || header_size > length) {
    parser.Fail(offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize),
                "HdrSize " + std::to_string(header_size) + " does not fit the package");
    return std::nullopt;
  }
  if (string_info_offset < header_size || string_info_offset >= length) {
    parser.Fail(offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset),
                "StringInfoOffset " + std::to_string(string_info_offset) +
                    " lies outside the string blocks");
    return std::nullopt;
  }

  StringPackage result;
  uint32_t tag_end = kLanguageOffset;
  while (tag_end < header_size && bytes[tag_end] != 0) {
    ++tag_end;
  }
  if (tag_end == header_size) {
    parser.Fail(kLanguageOffset, "Language tag without its NUL inside HdrSize");
    return std::nullopt;
  }
  if (tag_end == kLanguageOffset) {
    parser.Fail(kLanguageOffset, "empty Language tag");
    return std::nullopt;
  }
  result.language_.assign(reinterpret_cast<const char*>(bytes + kLanguageOffset),
                          tag_end - kLanguageOffset);
  result.header_.assign(bytes, bytes + string_info_offset);

  // DUPLICATE blocks are decoded into copies of their text, so a package can decode into far
  // more bytes than it holds; it is refused as soon as its texts alone would not fit the 24-bit
  // length its export must carry, before the copies take that memory.
  auto add_entry = [&](uint32_t offset, Entry entry) {
    if (result.entries_.size() >= kHighestStringId) {
      return parser.Fail(offset, "string id beyond " + Hex(kHighestStringId));
    }
    if (entry.kind != EntryKind::kHole) {
      result.text_block_bytes_ += BlockSize(entry);
      ++result.text_entry_count_;
      if (result.header_.size() + result.extended_bytes_ + result.text_block_bytes_ +
              kEndBlockSize > EFI_HII_PACKAGE_MAX_LENGTH) {
        return parser.Fail(offset, kOutgrowsLength);
      }
    }
    result.entries_.push_back(std::move(entry));
    return true;
  };
  auto add_holes = [&](uint32_t offset, uint32_t count) {
    if (count > kHighestStringId - result.entries_.size()) {
      return parser.Fail(offset, "SKIP block runs string ids beyond " + Hex(kHighestStringId));
    }
    result.entries_.resize(result.entries_.size() + count);
    return true;
  };

  uint32_t offset = string_info_offset;
  while (true) {
    if (!parser.Have(offset, 1)) {
      parser.Fail(offset, "string blocks without an END block");
      return std::nullopt;
    }
    const uint8_t block_type = bytes[offset];
    const uint32_t block_start = offset;
    bool ok = true;
    switch (block_type) {
      case EFI_HII_SIBT_END:
        if (offset + kEndBlockSize != length) {
          parser.Fail(offset, std::to_string(length - offset - kEndBlockSize) +
                                  " bytes after the END block");
          return std::nullopt;
        }
        // Holes and extended blocks count too: the export itself must fit.
        if (result.Encoded().size() > EFI_HII_PACKAGE_MAX_LENGTH) {
          parser.Fail(offset, kOutgrowsLength);
          return std::nullopt;
        }
        return result;

      case EFI_HII_SIBT_STRING_UCS2:
      case EFI_HII_SIBT_STRING_UCS2_FONT: {
        Entry entry;
        entry.kind = EntryKind::kUcs2;
        offset += kUcs2BlockHeader;
        if (block_type == EFI_HII_SIBT_STRING_UCS2_FONT) {
          if (!parser.Have(offset, 1)) {
            parser.Fail(block_start, "truncated STRING_UCS2_FONT block");
            return std::nullopt;
          }
          entry.kind = EntryKind::kUcs2Font;
          entry.font_id = bytes[offset];
          offset = block_start + kUcs2FontBlockHeader;
        }
        ok = parser.ReadText(offset, entry.text) && add_entry(block_start, std::move(entry));
        break;
      }

      case EFI_HII_SIBT_STRINGS_UCS2:
      case EFI_HII_SIBT_STRINGS_UCS2_FONT: {
        const bool with_font = block_type == EFI_HII_SIBT_STRINGS_UCS2_FONT;
        const uint32_t header = with_font ? kStringsUcs2FontHeader : kStringsUcs2Header;
        if (!parser.Have(offset, header)) {
          parser.Fail(block_start, "truncated STRINGS_UCS2 block");
          return std::nullopt;
        }
        const uint8_t font_id = with_font ? bytes[offset + 1] : 0;
        const uint16_t count = ReadLe16(bytes + offset + header - 2);
        offset += header;
        for (uint32_t i = 0; ok && i < count; ++i) {
          Entry entry;
          entry.kind = with_font ? EntryKind::kUcs2Font : EntryKind::kUcs2;
          entry.font_id = font_id;
          ok = parser.ReadText(offset, entry.text) && add_entry(block_start, std::move(entry));
        }
        break;
      }

      case EFI_HII_SIBT_DUPLICATE: {
        if (!parser.Have(offset, kDuplicateBlockSize)) {
          parser.Fail(block_start, "truncated DUPLICATE block");
          return std::nullopt;
        }
        const uint16_t original = ReadLe16(bytes + offset + 1);
        if (original == 0 || original > result.entries_.size() ||
            result.entries_[original - 1].kind == EntryKind::kHole) {
          parser.Fail(block_start, "DUPLICATE of string " + std::to_string(original) +
                                       ", which is not defined before it");
          return std::nullopt;
        }
        Entry copy = result.entries_[original - 1];
        offset += kDuplicateBlockSize;
        ok = add_entry(block_start, std::move(copy));
        break;
      }

      case EFI_HII_SIBT_SKIP1:
      case EFI_HII_SIBT_SKIP2: {
        const bool wide = block_type == EFI_HII_SIBT_SKIP2;
        const uint32_t size = wide ? kSkip2BlockSize : kSkip1BlockSize;
        if (!parser.Have(offset, size)) {
          parser.Fail(block_start, "truncated SKIP block");
          return std::nullopt;
        }
        const uint32_t count = wide ? ReadLe16(bytes + offset + 1) : bytes[offset + 1];
        offset += size;
        ok = add_holes(block_start, count);
        break;
      }

      case EFI_HII_SIBT_EXT1:
      case EFI_HII_SIBT_EXT2:
      case EFI_HII_SIBT_EXT4: {
        const uint32_t header = block_type == EFI_HII_SIBT_EXT1   ? kExt1HeaderSize
                                : block_type == EFI_HII_SIBT_EXT2 ? kExt2HeaderSize
                                                                  : kExt4HeaderSize;
        if (!parser.Have(offset, header)) {
          parser.Fail(block_start, "truncated extended block");
          return std::nullopt;
        }
        const uint8_t* field = bytes + offset + 2;
        const uint32_t block_length = block_type == EFI_HII_SIBT_EXT1   ? field[0]
                                      : block_type == EFI_HII_SIBT_EXT2 ? ReadLe16(field)
                                                                        : ReadLe32(field);
        if (block_length < header || !parser.Have(offset, block_length)) {
          parser.Fail(block_start, "extended block of length " + std::to_string(block_length) +
                                       " does not fit the package");
          return std::nullopt;
        }
        result.extended_blocks_.push_back(
            {static_cast<uint32_t>(result.entries_.size() + 1),
             std::vector<uint8_t>(bytes + offset, bytes + offset + block_length)});
        result.extended_bytes_ += block_length;
        offset += block_length;
        break;
      }

      case EFI_HII_SIBT_STRING_SCSU:
      case EFI_HII_SIBT_STRING_SCSU_FONT:
      case EFI_HII_SIBT_STRINGS_SCSU:
      case EFI_HII_SIBT_STRINGS_SCSU_FONT:
        parser.Fail(block_start, "SCSU string block (type " + Hex(block_type) +
                                     ") is not supported by this database");
        return std::nullopt;

      default:
        parser.Fail(block_start, "unknown string block type " + Hex(block_type));
        return std::nullopt;
    }
    if (!ok) {
      return std::nullopt;
    }
  }
}

const std::u16string* StringPackage::Find(EFI_STRING_ID id) const {
  if (id == 0 || id > entries_.size() || entries_[id - 1].kind == EntryKind::kHole) {
    return nullptr;
  }
  return &entries_[id - 1].text;
}

void StringPackage::Reserve(uint32_t id) {
  if (id > entries_.size()) {
    entries_.resize(id);
    encoded_valid_ = false;
  }
}

uint32_t StringPackage::BlockSize(const Entry& entry) {
  const uint32_t text_bytes = static_cast<uint32_t>(entry.text.size() + 1) * kUcs2UnitSize;
  switch (entry.kind) {
    case EntryKind::kUcs2:
      return kUcs2BlockHeader + text_bytes;
    case EntryKind::kUcs2Font:
      return kUcs2FontBlockHeader + text_bytes;
    case EntryKind::kHole:
      break;
  }
  return 0;
}

// An upper bound of the encoded size: every hole counted as a SKIP2 of its own.
uint32_t StringPackage::EncodedSizeBound(uint32_t extra_block_bytes) const {
  const uint64_t holes = entries_.size() - text_entry_count_;
  const uint64_t bound = header_.size() + extended_bytes_ + text_block_bytes_ +
                         extra_block_bytes + holes * kSkip2BlockSize + kEndBlockSize;
  return bound > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bound);
}

bool StringPackage::Set(EFI_STRING_ID id, std::u16string text) {
  if (id == 0) {
    return false;
  }
  Entry replacement;
  if (id <= entries_.size()) {
    replacement.kind = entries_[id - 1].kind;
    replacement.font_id = entries_[id - 1].font_id;
  }
  if (replacement.kind == EntryKind::kHole) {
    replacement.kind = EntryKind::kUcs2;
  }
  replacement.text = std::move(text);
  const uint32_t old_size = id <= entries_.size() ? BlockSize(entries_[id - 1]) : 0;
  const uint32_t new_size = BlockSize(replacement);
  if (new_size > old_size && EncodedSizeBound(new_size - old_size) > EFI_HII_PACKAGE_MAX_LENGTH) {
    return false;
  }
  Reserve(id);
  Entry& entry = entries_[id - 1];
  if (entry.kind == EntryKind::kHole) {
    ++text_entry_count_;
  }
  text_block_bytes_ = text_block_bytes_ - old_size + new_size;
  entry = std::move(replacement);
  encoded_valid_ = false;
  return true;
}

std::span<const uint8_t> StringPackage::Encoded() const {
  if (!encoded_valid_) {
    Encode();
  }
  return encoded_;
}

void StringPackage::Encode() const {
  std::vector<uint8_t>& out = encoded_;
  out.clear();
  out.reserve(EncodedSizeBound(0));
  out.insert(out.end(), header_.begin(), header_.end());

  size_t next_extended = 0;
  auto emit_extended_before = [&](uint32_t id) {
    while (next_extended < extended_blocks_.size() &&
           extended_blocks_[next_extended].before_id == id) {
      const auto& block = extended_blocks_[next_extended].bytes;
      out.insert(out.end(), block.begin(), block.end());
      ++next_extended;
    }
  };
  auto extended_at = [&](uint32_t id) {
    return next_extended < extended_blocks_.size() &&
           extended_blocks_[next_extended].before_id == id;
  };

  const uint32_t highest = HighestId();
  uint32_t id = 1;
  while (id <= highest) {
    emit_extended_before(id);
    const Entry& entry = entries_[id - 1];
    if (entry.kind == EntryKind::kHole) {
      // One SKIP block for the run of holes, broken where an extended block stood.
      uint32_t end = id + 1;
      while (end <= highest && entries_[end - 1].kind == EntryKind::kHole && !extended_at(end)) {
        ++end;
      }
      const uint32_t count = end - id;
      if (count <= kSkip1MaxCount) {
        out.push_back(EFI_HII_SIBT_SKIP1);
        out.push_back(static_cast<uint8_t>(count));
      } else {
        out.push_back(EFI_HII_SIBT_SKIP2);
        AppendLe16(out, static_cast<uint16_t>(count));
      }
      id = end;
      continue;
    }
    if (entry.kind == EntryKind::kUcs2Font) {
      out.push_back(EFI_HII_SIBT_STRING_UCS2_FONT);
      out.push_back(entry.font_id);
    } else {
      out.push_back(EFI_HII_SIBT_STRING_UCS2);
    }
    for (char16_t unit : entry.text) {
      AppendLe16(out, unit);
    }
    AppendLe16(out, 0);
    ++id;
  }
  emit_extended_before(highest + 1);
  out.push_back(EFI_HII_SIBT_END);

  reinterpret_cast<EFI_HII_PACKAGE_HEADER*>(out.data())
      ->SetLength(static_cast<uint32_t>(out.size()));
  encoded_valid_ = true;
}

}  // namespace zorvane::sim
