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
constexpr uint32_t kStringCountSize = 2;        // StringCount, the last field of STRINGS_*
constexpr uint32_t kDuplicateBlockSize = 3;     // BlockType, StringId
constexpr uint32_t kDuplicateIdOffset = 1;
constexpr uint32_t kSkip1BlockSize = 2;         // BlockType, SkipCount (8 bits)
constexpr uint32_t kSkip2BlockSize = 3;         // BlockType, SkipCount (16 bits)
constexpr uint32_t kSkipCountOffset = 1;
constexpr uint32_t kSkip1MaxCount = 0xFF;
constexpr uint32_t kExtLengthOffset = 2;        // BlockType, BlockType2, then Length
constexpr uint32_t kExt1HeaderSize = 3;         // BlockType, BlockType2, Length (8 bits)
constexpr uint32_t kExt2HeaderSize = 4;         // ... Length (16 bits)
constexpr uint32_t kExt4HeaderSize = 6;         // ... Length (32 bits)
constexpr uint32_t kEndBlockSize = 1;
constexpr uint32_t kUcs2UnitSize = 2;
constexpr const char* kOutgrowsLength =
    "the strings decode to more than the 16 MiB (24-bit) package length can hold";

// One SKIP block for `count` ids without text: SKIP1 while the count fits its 8 bits.
void AppendSkipBlock(std::vector<uint8_t>& out, uint32_t count) {
  if (count <= kSkip1MaxCount) {
    out.push_back(EFI_HII_SIBT_SKIP1);
    out.push_back(static_cast<uint8_t>(count));
  } else {
    out.push_back(EFI_HII_SIBT_SKIP2);
    AppendLe16(out, static_cast<uint16_t>(count));
  }
}

// One STRING_UCS2 block, or STRING_UCS2_FONT with its font.
void AppendUcs2Block(std::vector<uint8_t>& out, bool with_font, uint8_t font_id,
                     const std::u16string& text) {
  if (with_font) {
    out.push_back(EFI_HII_SIBT_STRING_UCS2_FONT);
    out.push_back(font_id);
  } else {
    out.push_back(EFI_HII_SIBT_STRING_UCS2);
  }
  for (char16_t unit : text) {
    AppendLe16(out, unit);
  }
  AppendLe16(out, 0);
}

}  // namespace

// Walks the header and the string blocks of one package, filling the entry table as it goes.
// Each Read* member of a block starts at the block's type byte (offset_) and leaves offset_ behind
// the block; every read is checked against the package end before it is made.
class StringPackage::Parser {
 public:
  Parser(std::span<const uint8_t> package, std::string* error)
      : bytes_(package.data()), length_(static_cast<uint32_t>(package.size())), error_(error) {}

  std::optional<StringPackage> Run() {
    if (!ReadHeader()) {
      return std::nullopt;
    }
    while (true) {
      if (!Have(offset_, 1)) {
        Fail(offset_, "string blocks without an END block");
        return std::nullopt;
      }
      const uint8_t block_type = bytes_[offset_];
      if (block_type == EFI_HII_SIBT_END) {
        if (!ReadEnd()) {
          return std::nullopt;
        }
        return std::move(result_);
      }
      if (!ReadBlock(block_type)) {
        return std::nullopt;
      }
    }
  }

 private:
  bool Fail(uint32_t offset, const std::string& what) {
    *error_ = "string package: " + what + " at package offset " + Hex(offset);
    return false;
  }

  [[nodiscard]] bool Have(uint32_t offset, uint32_t count) const {
    return offset <= length_ && count <= length_ - offset;
  }

  // The fixed header, the language tag, and where the blocks start.
  bool ReadHeader() {
    if (length_ < kLanguageOffset + 1) {
      return Fail(0, "package of " + std::to_string(length_) + " bytes is shorter than its header");
    }
    const uint32_t header_size = ReadLe32(bytes_ + offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize));
    const uint32_t string_info_offset =
        ReadLe32(bytes_ + offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset));
    if (header_size <= kLanguageOffset || header_size > length_) {
      return Fail(offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize),
                  "HdrSize " + std::to_string(header_size) + " does not fit the package");
    }
    if (string_info_offset < header_size || string_info_offset >= length_) {
      return Fail(offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset),
                  "StringInfoOffset " + std::to_string(string_info_offset) +
                      " lies outside the string blocks");
    }
    if (!ReadLanguage(header_size)) {
      return false;
    }
    result_.header_.assign(bytes_, bytes_ + string_info_offset);
    offset_ = string_info_offset;
    return true;
  }

  // The NUL-terminated Language tag, which must end inside HdrSize.
  bool ReadLanguage(uint32_t header_size) {
    uint32_t tag_end = kLanguageOffset;
    while (tag_end < header_size && bytes_[tag_end] != 0) {
      ++tag_end;
    }
    if (tag_end == header_size) {
      return Fail(kLanguageOffset, "Language tag without its NUL inside HdrSize");
    }
    if (tag_end == kLanguageOffset) {
      return Fail(kLanguageOffset, "empty Language tag");
    }
    result_.language_.assign(reinterpret_cast<const char*>(bytes_ + kLanguageOffset),
                             tag_end - kLanguageOffset);
    return true;
  }

  // Every block type but END.
  bool ReadBlock(uint8_t block_type) {
    switch (block_type) {
      case EFI_HII_SIBT_STRING_UCS2:
        return ReadUcs2String(/*with_font=*/false);
      case EFI_HII_SIBT_STRING_UCS2_FONT:
        return ReadUcs2String(/*with_font=*/true);
      case EFI_HII_SIBT_STRINGS_UCS2:
        return ReadUcs2Strings(/*with_font=*/false);
      case EFI_HII_SIBT_STRINGS_UCS2_FONT:
        return ReadUcs2Strings(/*with_font=*/true);
      case EFI_HII_SIBT_DUPLICATE:
        return ReadDuplicate();
      case EFI_HII_SIBT_SKIP1:
        return ReadSkip(/*wide=*/false);
      case EFI_HII_SIBT_SKIP2:
        return ReadSkip(/*wide=*/true);
      case EFI_HII_SIBT_EXT1:
      case EFI_HII_SIBT_EXT2:
      case EFI_HII_SIBT_EXT4:
        return ReadExtended(block_type);
      case EFI_HII_SIBT_STRING_SCSU:
      case EFI_HII_SIBT_STRING_SCSU_FONT:
      case EFI_HII_SIBT_STRINGS_SCSU:
      case EFI_HII_SIBT_STRINGS_SCSU_FONT:
        return Fail(offset_, "SCSU string block (type " + Hex(block_type) +
                                 ") is not supported by this database");
      default:
        return Fail(offset_, "unknown string block type " + Hex(block_type));
    }
  }

  // STRING_UCS2 and STRING_UCS2_FONT: one string id.
  bool ReadUcs2String(bool with_font) {
    const uint32_t block_start = offset_;
    Entry entry;
    entry.kind = EntryKind::kUcs2;
    if (with_font) {
      if (!Have(block_start, kUcs2FontBlockHeader)) {
        return Fail(block_start, "truncated STRING_UCS2_FONT block");
      }
      entry.kind = EntryKind::kUcs2Font;
      entry.font_id = bytes_[block_start + kUcs2BlockHeader];
    }
    offset_ += with_font ? kUcs2FontBlockHeader : kUcs2BlockHeader;
    return ReadText(entry.text) && AddEntry(block_start, std::move(entry));
  }

  // STRINGS_UCS2 and STRINGS_UCS2_FONT: StringCount ids, one text each.
  bool ReadUcs2Strings(bool with_font) {
    const uint32_t block_start = offset_;
    const uint32_t header = with_font ? kStringsUcs2FontHeader : kStringsUcs2Header;
    if (!Have(block_start, header)) {
      return Fail(block_start, "truncated STRINGS_UCS2 block");
    }
    const uint8_t font_id = with_font ? bytes_[block_start + kUcs2BlockHeader] : 0;
    const uint16_t count = ReadLe16(bytes_ + block_start + header - kStringCountSize);
    offset_ += header;
    for (uint32_t i = 0; i < count; ++i) {
      Entry entry;
      entry.kind = with_font ? EntryKind::kUcs2Font : EntryKind::kUcs2;
      entry.font_id = font_id;
      if (!ReadText(entry.text) || !AddEntry(block_start, std::move(entry))) {
        return false;
      }
    }
    return true;
  }

  // DUPLICATE: one id holding a copy of an earlier string.
  bool ReadDuplicate() {
    const uint32_t block_start = offset_;
    if (!Have(block_start, kDuplicateBlockSize)) {
      return Fail(block_start, "truncated DUPLICATE block");
    }
    const uint16_t original = ReadLe16(bytes_ + block_start + kDuplicateIdOffset);
    const std::vector<Entry>& entries = result_.entries_;
    if (original == 0 || original > entries.size() ||
        entries[original - 1].kind == EntryKind::kHole) {
      return Fail(block_start, "DUPLICATE of string " + std::to_string(original) +
                                   ", which is not defined before it");
    }
    Entry copy = entries[original - 1];
    offset_ += kDuplicateBlockSize;
    return AddEntry(block_start, std::move(copy));
  }

  // SKIP1 and SKIP2: SkipCount ids without text.
  bool ReadSkip(bool wide) {
    const uint32_t block_start = offset_;
    const uint32_t size = wide ? kSkip2BlockSize : kSkip1BlockSize;
    if (!Have(block_start, size)) {
      return Fail(block_start, "truncated SKIP block");
    }
    const uint8_t* count_field = bytes_ + block_start + kSkipCountOffset;
    const uint32_t count = wide ? ReadLe16(count_field) : count_field[0];
    offset_ += size;
    return AddHoles(block_start, count);
  }

  // EXT1, EXT2 and EXT4: no id; kept as stored, before the id that follows them.
  bool ReadExtended(uint8_t block_type) {
    const uint32_t block_start = offset_;
    const uint32_t header = block_type == EFI_HII_SIBT_EXT1   ? kExt1HeaderSize
                            : block_type == EFI_HII_SIBT_EXT2 ? kExt2HeaderSize
                                                              : kExt4HeaderSize;
    if (!Have(block_start, header)) {
      return Fail(block_start, "truncated extended block");
    }
    const uint8_t* field = bytes_ + block_start + kExtLengthOffset;
    const uint32_t block_length = block_type == EFI_HII_SIBT_EXT1   ? field[0]
                                  : block_type == EFI_HII_SIBT_EXT2 ? ReadLe16(field)
                                                                    : ReadLe32(field);
    if (block_length < header || !Have(block_start, block_length)) {
      return Fail(block_start, "extended block of length " + std::to_string(block_length) +
                                   " does not fit the package");
    }
    result_.extended_blocks_.push_back(
        {static_cast<uint32_t>(result_.entries_.size() + 1),
         std::vector<uint8_t>(bytes_ + block_start, bytes_ + block_start + block_length)});
    result_.extended_bytes_ += block_length;
    offset_ += block_length;
    return true;
  }

  // END: the package's last byte, and the package as decoded must still fit its export.
  bool ReadEnd() {
    if (offset_ + kEndBlockSize != length_) {
      return Fail(offset_, std::to_string(length_ - offset_ - kEndBlockSize) +
                               " bytes after the END block");
    }
    // Holes and extended blocks count too: the export itself must fit.
    if (result_.Encoded().size() > EFI_HII_PACKAGE_MAX_LENGTH) {
      return Fail(offset_, kOutgrowsLength);
    }
    return true;
  }

  // A NUL-terminated UCS-2 text starting at offset_, at any alignment; advances offset_ past its
  // NUL.
  bool ReadText(std::u16string& text) {
    const uint32_t start = offset_;
    text.clear();
    while (true) {
      if (!Have(offset_, kUcs2UnitSize)) {
        return Fail(start, "UCS-2 string without its NUL before the package end");
      }
      const char16_t unit = ReadLe16(bytes_ + offset_);
      offset_ += kUcs2UnitSize;
      if (unit == u'\0') {
        return true;
      }
      text.push_back(unit);
    }
  }

  // DUPLICATE blocks are decoded into copies of their text, so a package can decode into far
  // more bytes than it holds; it is refused as soon as its texts alone would not fit the 24-bit
  // length its export must carry, before the copies take that memory.
  bool AddEntry(uint32_t block_start, Entry entry) {
    if (result_.entries_.size() >= kHighestStringId) {
      return Fail(block_start, "string id beyond " + Hex(kHighestStringId));
    }
    if (entry.kind != EntryKind::kHole) {
      result_.text_block_bytes_ += BlockSize(entry);
      ++result_.text_entry_count_;
      if (result_.header_.size() + result_.extended_bytes_ + result_.text_block_bytes_ +
              kEndBlockSize > EFI_HII_PACKAGE_MAX_LENGTH) {
        return Fail(block_start, kOutgrowsLength);
      }
    }
    result_.entries_.push_back(std::move(entry));
    return true;
  }

  bool AddHoles(uint32_t block_start, uint32_t count) {
    if (count > kHighestStringId - result_.entries_.size()) {
      return Fail(block_start, "SKIP block runs string ids beyond " + Hex(kHighestStringId));
    }
    result_.entries_.resize(result_.entries_.size() + count);
    return true;
  }

  const uint8_t* bytes_;
  uint32_t length_;
  std::string* error_;
  uint32_t offset_ = 0;
  StringPackage result_;
};

std::optional<StringPackage> StringPackage::Parse(std::span<const uint8_t> package,
                                                  std::string* error) {
  return Parser(package, error).Run();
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
      AppendSkipBlock(out, end - id);
      id = end;
      continue;
    }
    AppendUcs2Block(out, entry.kind == EntryKind::kUcs2Font, entry.font_id, entry.text);
    ++id;
  }
  emit_extended_before(highest + 1);
  out.push_back(EFI_HII_SIBT_END);

  reinterpret_cast<EFI_HII_PACKAGE_HEADER*>(out.data())
      ->SetLength(static_cast<uint32_t>(out.size()));
  encoded_valid_ = true;
}

}  // namespace zorvane::sim
