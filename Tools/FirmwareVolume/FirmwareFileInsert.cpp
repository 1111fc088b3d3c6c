/*
 * Puts a firmware file into one volume of a flash image, which may be nested inside compressed
 * sections of other volumes. The image is parsed into a tree, a target volume is picked, and
 * Inserter descends from the top-level volume to the target, then rebuilds the enclosing sections,
 * files and volumes on the way back. Volumes keep their length, so the result overwrites the old
 * bytes in place and the image size does not change. The new image is parsed again before it is
 * returned, and reaches disk through a temporary file and a rename.
 */
#include "Tools/FirmwareVolume/FirmwareFileInsert.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Simulator/Hii/GuidText.h"
#include "Tools/FirmwareVolume/FirmwareFileBuilder.h"
#include "Tools/FirmwareVolume/FirmwareImage.h"
#include "Tools/FirmwareVolume/LzmaSection.h"

namespace zorvane::firmware {

namespace {

using sim::GuidText;

// Declared ahead because the search is mutually recursive: a volume holds files, files hold
// sections, and sections hold child sections or further volumes.
[[nodiscard]] bool SectionsContain(const std::vector<FirmwareSection>& sections,
                                   const FirmwareVolume* target);
[[nodiscard]] bool SectionContains(const FirmwareSection& section, const FirmwareVolume* target);

// Compares addresses, not contents, so `target` must point into the same parsed image that is
// being searched.
[[nodiscard]] bool VolumeContains(const FirmwareVolume& volume, const FirmwareVolume* target) {
  if (&volume == target) {
    return true;
  }
  return std::any_of(volume.files.begin(), volume.files.end(), [&](const FirmwareFile& file) {
    return SectionsContain(file.sections, target);
  });
}

bool SectionContains(const FirmwareSection& section, const FirmwareVolume* target) {
  return SectionsContain(section.children, target) ||
         std::any_of(section.volumes.begin(), section.volumes.end(),
                     [&](const FirmwareVolume& volume) { return VolumeContains(volume, target); });
}

bool SectionsContain(const std::vector<FirmwareSection>& sections, const FirmwareVolume* target) {
  return std::any_of(sections.begin(), sections.end(), [&](const FirmwareSection& section) {
    return SectionContains(section, target);
  });
}

// Pad files carry no name of their own; firmware builds give them all-ones.
constexpr EFI_GUID kPadFileGuid = {
    0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// Flash parts hold at most a few hundred megabytes; anything larger is not an image.
constexpr uintmax_t kLargestFileRead = 1ull << 30;

[[nodiscard]] bool AllErased(ByteView bytes, uint8_t erased) {
  return std::all_of(bytes.begin(), bytes.end(), [erased](uint8_t byte) { return byte == erased; });
}

// The alignment a file's data needs from the volume start (volume 3, 2.2.3.1).
[[nodiscard]] uint64_t DataAlignment(uint8_t attributes) {
  const unsigned code =
      (attributes & kFileAttributeDataAlignmentMask) >> kFileAttributeDataAlignmentShift;
  // The same code means different sizes depending on this attribute: code 3 is 512 bytes in the
  // table below, but 128 KB shifted left by 3, or 1 MB, here.
  if ((attributes & kFileAttributeDataAlignment2) != 0) {
    return (128ull << 10) << code;  // 128 KB to 16 MB
  }
  constexpr uint64_t kAlignments[] = {1, 16, 128, 512, 1024, 4096, 32768, 65536};
  return kAlignments[code];
}

[[nodiscard]] std::string Missing(uint64_t needed, uint64_t available) {
  return std::to_string(needed - available) + " bytes are missing";
}

// A pad file covering `size` bytes at `at` of the volume's bytes, its data erased.
void WritePadFile(Bytes& bytes, const FirmwareVolume& volume, uint64_t at, uint64_t size) {
  // `size` must be at least sizeof(FfsFileHeader): the data length is an unsigned difference and
  // would wrap below that.
  const Bytes pad = BuildFirmwareFile({.name = kPadFileGuid,
                                       .type = static_cast<uint8_t>(FileType::FfsPad),
                                       .attributes = 0,
                                       .erase_polarity = volume.ErasePolarity()},
                                      Bytes(size - sizeof(FfsFileHeader), volume.ErasedByte()));
  std::copy(pad.begin(), pad.end(), bytes.begin() + at);
}

// Carries one insertion through the volume tree. Volume, File, Sections and Section call one
// another down to the target and return rebuilt bytes upward; `buffer` is the flash image at the
// top and the decoded data inside a compressed section, and parsed offsets count from its start.
// The object keeps references to the target and the new file and a view of the file's bytes, so
// all three must outlive it.
class Inserter {
 public:
  Inserter(const FirmwareVolume& target, ByteView ffs, const FirmwareFile& new_file, bool replace)
      : target_(target), ffs_(ffs), new_file_(new_file), replace_(replace) {}

  // The new bytes of `volume` (read from `buffer`), as long as the old.
  Bytes Volume(ByteView buffer, const FirmwareVolume& volume);

  // Both results are set on reaching the target: the file's offset from that volume's start, and
  // whether an existing file gave way.
  uint64_t file_offset = 0;
  bool replaced = false;

 private:
  void InsertHere(Bytes& bytes, const FirmwareVolume& volume);
  // An FFS volume, FFS3 for a large file.
  void CheckVolumeTakesTheFile(const FirmwareVolume& volume) const;
  // A file of the same name is refused, or with --replace deleted (or, the last one, erased).
  // Returns where the free space starts after that.
  uint64_t ClearExistingFile(Bytes& bytes, const FirmwareVolume& volume);
  // Where the file goes at or after `start` so that its data is aligned as its attributes ask;
  // a gap is left wide enough for a pad file.
  [[nodiscard]] uint64_t AlignedPlace(uint64_t start) const;
  // The file and its padding fit in the volume's erased free space.
  void CheckRoomAt(const Bytes& bytes, const FirmwareVolume& volume, uint64_t start,
                   uint64_t position) const;
  void PlaceRebuiltFile(Bytes& bytes, const FirmwareVolume& volume, size_t index,
                        const Bytes& file);
  Bytes File(ByteView buffer, const FirmwareFile& file, const FirmwareVolume& volume);
  Bytes Sections(ByteView buffer, const std::vector<FirmwareSection>& sections, uint64_t start,
                 uint64_t end, const std::string& where);
  Bytes Section(ByteView buffer, const FirmwareSection& section, const std::string& where);

  const FirmwareVolume& target_;
  ByteView ffs_;
  const FirmwareFile& new_file_;
  bool replace_;
};

Bytes Inserter::Volume(ByteView buffer, const FirmwareVolume& volume) {
  const ByteView old_bytes = buffer.subspan(volume.offset, volume.length);
  Bytes bytes(old_bytes.begin(), old_bytes.end());
  if (&volume == &target_) {
    InsertHere(bytes, volume);
    return bytes;
  }
  for (size_t index = 0; index < volume.files.size(); ++index) {
    // A volume sits in one place in the tree, so rebuilding the first file that contains the
    // target completes the work.
    if (SectionsContain(volume.files[index].sections, &target_)) {
      PlaceRebuiltFile(bytes, volume, index, File(buffer, volume.files[index], volume));
      return bytes;
    }
  }
  throw FirmwareFormatError("internal: " + target_.where + " is not inside " + volume.where);
}

// The order matters. An existing file is cleared first because its space may be reused, the room
// check runs while the free space is still untouched, and only then are the pad file and the new
// file written; a pad written earlier would make the erased check fail.
void Inserter::InsertHere(Bytes& bytes, const FirmwareVolume& volume) {
  CheckVolumeTakesTheFile(volume);
  const uint64_t start = ClearExistingFile(bytes, volume);
  const uint64_t position = AlignedPlace(start);
  CheckRoomAt(bytes, volume, start, position);
  if (position != start) {
    WritePadFile(bytes, volume, start, position - start);
  }
  std::copy(ffs_.begin(), ffs_.end(), bytes.begin() + position);
  // The state is not covered by the checksums; it is stored as the volume's polarity wants.
  bytes[position + offsetof(FfsFileHeader, State)] = StoredCompleteState(volume.ErasePolarity());
  file_offset = position;
}

void Inserter::CheckVolumeTakesTheFile(const FirmwareVolume& volume) const {
  if (!volume.ffs) {
    throw FirmwareFormatError(volume.where + " is not an FFS2/FFS3 volume (file system " +
                              GuidText(volume.file_system) + ")");
  }
  // The header form read from the file decides, not its size: a short file with the extended
  // header is refused by an FFS2 volume too.
  if (new_file_.header_size == sizeof(FfsFileHeader2) && !volume.ffs3) {
    throw FirmwareFormatError("a large file (above 16 MB) needs an FFS3 volume; " + volume.where +
                              " is FFS2");
  }
}

uint64_t Inserter::ClearExistingFile(Bytes& bytes, const FirmwareVolume& volume) {
  // Files already marked deleted are skipped, so a name left behind by an earlier replacement does
  // not count as a duplicate.
  const auto existing =
      std::find_if(volume.files.begin(), volume.files.end(), [&](const FirmwareFile& file) {
        return !file.deleted && GuidsEqual(file.name, new_file_.name);
      });
  if (existing == volume.files.end()) {
    return volume.free_offset;
  }
  const uint64_t at = existing->offset - volume.offset;
  if (!replace_) {
    throw FirmwareFormatError("a file with GUID " + GuidText(new_file_.name) + " is already in " +
                              volume.where + " at " + Hex(at) + " (--replace swaps it)");
  }
  replaced = true;
  if (&*existing == &volume.files.back()) {
    // The last file: its place becomes free space again.
    const uint64_t end = std::min(AlignUp(at + existing->size, kFileAlignment), volume.length);
    // The fill includes the alignment bytes up to the next file boundary, capped at the volume's
    // end for a file that ends there.
    std::fill(bytes.begin() + at, bytes.begin() + end, volume.ErasedByte());
    return at;
  }
  // Elsewhere: marked deleted (volume 3, 2.2.3, EFI_FILE_DELETED), its space stays taken.
  uint8_t& state = bytes[at + offsetof(FfsFileHeader, State)];
  // Marking changes only this bit, away from its erased value: from 1 to 0 under polarity 1, from
  // 0 to 1 under polarity 0. The other state bits are kept.
  state = volume.ErasePolarity() ? static_cast<uint8_t>(state & ~kFileStateDeleted)
                                 : static_cast<uint8_t>(state | kFileStateDeleted);
  return volume.free_offset;
}

uint64_t Inserter::AlignedPlace(uint64_t start) const {
  const uint64_t alignment =
      std::max<uint64_t>(DataAlignment(new_file_.attributes), kFileAlignment);
  const uint64_t header = new_file_.header_size;
  // It is the data, not the header, that must be aligned. With start 0x1000, a 24-byte header and
  // alignment 16, data would go to 0x1020 and the header to 0x1008. That 8-byte gap cannot hold a
  // pad file, so the place moves on to 0x1018, with data at 0x1030.
  uint64_t position = AlignUp(start + header, alignment) - header;
  if (position != start && position - start < sizeof(FfsFileHeader)) {
    position += alignment;  // room for the pad file's header
  }
  return position;
}

void Inserter::CheckRoomAt(const Bytes& bytes, const FirmwareVolume& volume, uint64_t start,
                           uint64_t position) const {
  const uint64_t needed = position - start + ffs_.size();
  const uint64_t available = volume.length - start;
  if (needed > available) {
    throw FirmwareFormatError(
        "no room in " + volume.where + ": the file needs " + std::to_string(needed) + " bytes" +
        (position != start ? " (with " + std::to_string(position - start) + " of alignment padding)"
                           : "") +
        ", " + std::to_string(available) + " are free: " + Missing(needed, available));
  }
  const uint8_t erased = volume.ErasedByte();
  // A length that fits is not enough, since stray data may sit beyond the last file; the whole
  // range, padding included, must still be in the erased state.
  if (!AllErased(ByteView(bytes).subspan(start, needed), erased)) {
    throw FirmwareFormatError(volume.where + ": the free space at " + Hex(start) +
                              " holds bytes that are not erased (" + Hex(erased) +
                              "); nothing is written over them");
  }
}

// Writes a rebuilt file over its old slot without moving any other file. Growth can use only the
// slack before the next file, or the free space when this file is the last. For a slot at 0x100
// with the next file at 0x200, up to 256 bytes fit, and a result of 0x90 bytes leaves a pad file
// from 0x190 to 0x200.
void Inserter::PlaceRebuiltFile(Bytes& bytes, const FirmwareVolume& volume, size_t index,
                                const Bytes& file) {
  const FirmwareFile& old = volume.files[index];
  const uint64_t at = old.offset - volume.offset;
  const bool last = index + 1 == volume.files.size();
  const uint64_t limit = last ? volume.length : volume.files[index + 1].offset - volume.offset;
  const uint8_t erased = volume.ErasedByte();
  const std::string what = "file " + GuidText(old.name) + " of " + volume.where;
  if (file.size() > limit - at) {
    throw FirmwareFormatError("no room in " + volume.where + ": " + what + " grows from " +
                              std::to_string(old.size) + " to " + std::to_string(file.size()) +
                              " bytes, and " + std::to_string(limit - at) + " are there before " +
                              (last ? "the volume's end" : "the next file") + ": " +
                              Missing(file.size(), limit - at));
  }
  const uint64_t old_end = at + old.size;
  const uint64_t new_end = at + file.size();
  if (new_end > old_end &&
      !AllErased(ByteView(bytes).subspan(old_end, new_end - old_end), erased)) {
    throw FirmwareFormatError(volume.where + ": the space after " + what +
                              " holds bytes that are not erased; nothing is written over them");
  }
  std::copy(file.begin(), file.end(), bytes.begin() + at);
  // Clears the tail of a longer old file; behind the last file it becomes free space, which
  // CheckRoomAt accepts only when erased.
  if (new_end < old_end) {
    std::fill(bytes.begin() + new_end, bytes.begin() + old_end, erased);
  }
  const uint64_t gap_start = AlignUp(new_end, kFileAlignment);
  if (!last && gap_start < limit) {
    // The next file keeps its place; a pad file covers the space between.
    if (limit - gap_start < sizeof(FfsFileHeader)) {
      throw FirmwareFormatError(volume.where + ": " + what + " shrinks and leaves " +
                                std::to_string(limit - gap_start) +
                                " bytes before the next file, too few for a pad file");
    }
    WritePadFile(bytes, volume, gap_start, limit - gap_start);
  }
}

// Rebuilds the file's data and wraps it in a new header, since size and checksums change with the
// content; name, type and attributes carry over. The result can be longer or shorter than the old
// file, and PlaceRebuiltFile deals with the difference.
Bytes Inserter::File(ByteView buffer, const FirmwareFile& file, const FirmwareVolume& volume) {
  const std::string where = "file " + GuidText(file.name) + " of " + volume.where;
  const Bytes data = Sections(buffer, file.sections, file.offset + file.header_size,
                              file.offset + file.size, where);
  Bytes rebuilt = BuildFirmwareFile({.name = file.name,
                                     .type = file.type,
                                     .attributes = file.attributes,
                                     .erase_polarity = volume.ErasePolarity()},
                                    data);
  // Stops a file from growing past the small size limit in an FFS2 volume; one that was already
  // above it is let through.
  if (rebuilt.size() > kMaximumSmallSize && !volume.ffs3 && file.size <= kMaximumSmallSize) {
    throw FirmwareFormatError(where + " grows to " + std::to_string(rebuilt.size()) +
                              " bytes, above the 16 MB an FFS2 volume's file can hold");
  }
  // BuildFirmwareFile stored a fresh complete state; the old byte is put back so that its other
  // state bits survive. The header checksum counts State as zero and stays valid.
  rebuilt[offsetof(FfsFileHeader, State)] = file.state;
  return rebuilt;
}

// Rebuilds the sections between `start` and `end`. Everything before the first changed section is
// copied in one piece; from there on sections are appended one by one, because a changed length
// shifts those behind it.
Bytes Inserter::Sections(ByteView buffer, const std::vector<FirmwareSection>& sections,
                         uint64_t start, uint64_t end, const std::string& where) {
  Bytes out;
  bool rebuilt = false;
  for (const FirmwareSection& section : sections) {
    const bool changes = SectionContains(section, &target_);
    if (!rebuilt && !changes) {
      continue;  // copied as it is, with the bytes before it, below
    }
    if (!rebuilt) {
      const ByteView before = buffer.subspan(start, section.offset - start);
      out.assign(before.begin(), before.end());
      rebuilt = true;
    }
    // Alignment is measured from the start of the section data, so a shifted section is padded
    // again with zeros: after 0x1235 bytes the next begins at 0x1238.
    out.resize(AlignUp(out.size(), kSectionAlignment), 0);
    if (changes) {
      Append(out, Section(buffer, section, where));
    } else {
      Append(out, buffer.subspan(section.offset, section.size));
    }
  }
  if (!rebuilt) {
    const ByteView all = buffer.subspan(start, end - start);
    out.assign(all.begin(), all.end());
  }
  return out;
}

// Rebuilds one section on the path to the target. A section holding a volume keeps its size,
// because Volume returns as many bytes as it was given; an LZMA one has its decoded content
// changed and encoded again, so its size may change.
Bytes Inserter::Section(ByteView buffer, const FirmwareSection& section, const std::string& where) {
  const std::string at = "section at " + Hex(section.offset) + " of " + where;
  if (!section.volumes.empty()) {
    const FirmwareVolume& volume = section.volumes.front();
    Bytes out(buffer.begin() + section.offset, buffer.begin() + section.offset + section.size);
    const Bytes rebuilt = Volume(buffer, volume);
    std::copy(rebuilt.begin(), rebuilt.end(), out.begin() + (volume.offset - section.offset));
    return out;
  }
  if (!section.lzma) {
    throw FirmwareFormatError(
        "cannot rebuild " + at + ": a " + SectionTypeName(section.type) + " section" +
        (section.definition_guid ? " of GUID " + GuidText(*section.definition_guid)
                                 : std::string()) +
        "; only LZMA-compressed sections are rebuilt");
  }
  // The decoded bytes become the buffer for the next level, so the children's offsets start at 0
  // there.
  const Bytes plain = Sections(section.decoded, section.children, 0, section.decoded.size(), at);
  const auto like = LoadAt<LzmaAloneHeader>(buffer, section.offset + section.data_offset, at);
  const Bytes encoded = EncodeLzmaAlone(plain, like);
  // The GUID-defined header keeps its fields (and whatever lies before the data); only the size,
  // and the data offset when the header must take its extended form, change.
  const ByteView fields = buffer.subspan(section.offset + section.header_size,
                                         section.data_offset - section.header_size);
  Bytes body(fields.begin(), fields.end());
  body.insert(body.end(), encoded.begin(), encoded.end());
  Bytes out = BuildSection(SectionType::GuidDefined, body);
  // BuildSection chooses the header form itself, so its length is recovered by subtraction. With
  // 20 bytes of fields the data offset is 24 after a 4-byte header and 28 after the extended
  // 8-byte one.
  const uint64_t header_size = out.size() - body.size();
  const uint16_t data_offset = static_cast<uint16_t>(header_size + fields.size());
  std::memcpy(out.data() + header_size + offsetof(GuidDefinedSectionFields, DataOffset),
              &data_offset, sizeof data_offset);
  return out;
}

// Every volume, nested ones included, in the order they are numbered.
[[nodiscard]] std::vector<const FirmwareVolume*> AllVolumes(const FirmwareImage& image) {
  // The pointers refer into `image` and are valid only while it stays alive and unmodified.
  std::vector<const FirmwareVolume*> volumes;
  ForEachVolume(image.volumes, [&](const FirmwareVolume& volume) { volumes.push_back(&volume); });
  return volumes;
}

// --fv N: the volume numbered N, counting nested ones.
[[nodiscard]] const FirmwareVolume* VolumeNumbered(const FirmwareImage& image, unsigned index) {
  const std::vector<const FirmwareVolume*> volumes = AllVolumes(image);
  if (index >= volumes.size()) {
    throw FirmwareFormatError("there is no volume FV" + std::to_string(index) +
                              ": the image holds FV0 to FV" + std::to_string(volumes.size() - 1));
  }
  return volumes[index];
}

[[nodiscard]] std::ptrdiff_t FilesOfType(const FirmwareVolume& volume, FileType type) {
  return std::count_if(volume.files.begin(), volume.files.end(), [type](const FirmwareFile& file) {
    return !file.deleted && file.type == static_cast<uint8_t>(type);
  });
}

// The DXE core's volume holds the drivers it dispatches first; without one, the volume with the
// most drivers.
[[nodiscard]] const FirmwareVolume* VolumeForDrivers(const FirmwareImage& image) {
  const std::vector<const FirmwareVolume*> volumes = AllVolumes(image);
  const auto with_core =
      std::find_if(volumes.begin(), volumes.end(), [](const FirmwareVolume* volume) {
        return FilesOfType(*volume, FileType::DxeCore) > 0;
      });
  if (with_core != volumes.end()) {
    return *with_core;
  }
  const FirmwareVolume* target = nullptr;
  // The comparison is strict, so the earlier volume wins a tie: driver counts of 3, 7 and 7 pick
  // the second volume. A volume with no drivers is never chosen.
  for (const FirmwareVolume* volume : volumes) {
    if (FilesOfType(*volume, FileType::Driver) > 0 &&
        (target == nullptr ||
         FilesOfType(*volume, FileType::Driver) > FilesOfType(*target, FileType::Driver))) {
      target = volume;
    }
  }
  if (target == nullptr) {
    throw FirmwareFormatError(
        std::string("no volume of the image holds DXE drivers; name one with --fv N") +
        (image.skipped.empty()
             ? std::string()
             : " (a signature was not taken for a volume " + image.skipped.front() + ")"));
  }
  return target;
}

// What was written must be a sound image holding the file where the result says.
void CheckReadsBack(const InsertResult& result, const FirmwareFile& new_file) {
  // The check parses the finished bytes from scratch, so the volume is matched by index; pointers
  // from the first parse belong to another tree.
  const FirmwareImage check = ReadFirmwareImage(result.flash);
  bool found = false;
  ForEachVolume(check.volumes, [&](const FirmwareVolume& volume) {
    if (volume.index != result.volume_index) {
      return;
    }
    for (const FirmwareFile& file : volume.files) {
      found = found || (!file.deleted && GuidsEqual(file.name, new_file.name) &&
                        file.offset - volume.offset == result.file_offset);
    }
  });
  if (!found) {
    throw FirmwareFormatError("internal: the rebuilt image does not hold the file in " +
                              result.volume_where);
  }
}

}  // namespace

InsertResult InsertFirmwareFile(ByteView flash, ByteView ffs, const InsertOptions& options) {
  const FirmwareFile new_file = ReadFirmwareFile(ffs, "the FFS file");
  // Owns the tree that `target`, `top` and the inserter point into, so it has to live until the
  // inserter is done.
  const FirmwareImage image = ReadFirmwareImage(flash);
  const FirmwareVolume* target = options.volume_index ? VolumeNumbered(image, *options.volume_index)
                                                      : VolumeForDrivers(image);
  const auto top =
      std::find_if(image.volumes.begin(), image.volumes.end(),
                   [&](const FirmwareVolume& volume) { return VolumeContains(volume, target); });
  Inserter inserter(*target, ffs, new_file, options.replace);
  const Bytes rebuilt = inserter.Volume(flash, *top);

  InsertResult result;
  result.flash.assign(flash.begin(), flash.end());
  // Fits exactly, as Volume returns the old length; bytes outside the top-level volume stay as
  // they were.
  std::copy(rebuilt.begin(), rebuilt.end(), result.flash.begin() + top->offset);
  result.volume_index = target->index;
  result.volume_where = target->where;
  result.file_offset = inserter.file_offset;
  result.replaced = inserter.replaced;
  CheckReadsBack(result, new_file);
  return result;
}

Bytes ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw FirmwareFormatError(path.string() + (std::filesystem::exists(path, error)
                                                   ? ": not a regular file"
                                                   : ": cannot be read (no such file)"));
  }
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kLargestFileRead) {
    throw FirmwareFormatError(path.string() + ": " +
                              (error ? "its size cannot be read"
                                     : std::to_string(size) + " bytes, above the " +
                                           std::to_string(kLargestFileRead >> 20) +
                                           " MB a flash image or firmware file can be"));
  }
  std::ifstream stream(path, std::ios::binary);
  Bytes bytes(size);
  // A file that got shorter since its size was taken fails here, because a short read sets the
  // stream's fail state.
  if (!stream || !stream.read(reinterpret_cast<char*>(bytes.data()),
                              static_cast<std::streamsize>(size))) {
    throw FirmwareFormatError(path.string() + ": cannot be read");
  }
  return bytes;
}

InsertResult InsertFirmwareFileIntoImage(const std::filesystem::path& flash,
                                         const std::filesystem::path& ffs,
                                         const std::filesystem::path& out,
                                         const InsertOptions& options) {
  // Both inputs are fully in memory before the output is created, so `out` may name the flash file
  // itself.
  const Bytes flash_bytes = ReadWholeFile(flash);
  const Bytes ffs_bytes = ReadWholeFile(ffs);
  // The FFS file's own faults name it; every other fault is the flash image's.
  (void)ReadFirmwareFile(ffs_bytes, ffs.string());
  InsertResult result;
  try {
    result = InsertFirmwareFile(flash_bytes, ffs_bytes, options);
  } catch (const FirmwareFormatError& error) {
    throw FirmwareFormatError(flash.string() + ": " + error.what());
  }
  std::filesystem::path directory = out.parent_path().empty() ? "." : out.parent_path();
  // The temporary file sits next to the output because rename works only within one file system.
  std::string temporary = (directory / ("." + out.filename().string() + ".XXXXXX")).string();
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) {
    throw FirmwareFormatError(out.string() + ": cannot create a temporary file in " +
                              directory.string());
  }
  bool written = fchmod(descriptor, 0644) == 0;
  // write may take fewer bytes than asked, so `done` moves on by the count returned; zero or a
  // negative count ends the loop as a failure.
  for (size_t done = 0; done < result.flash.size() && written;) {
    const ssize_t count = write(descriptor, result.flash.data() + done, result.flash.size() - done);
    written = count > 0;
    done += written ? static_cast<size_t>(count) : 0;
  }
  // fsync and close come first in these conditions so that they run even after a failed write;
  // otherwise the descriptor would leak. Their own errors count as failures, as data may not have
  // reached the disk.
  written = (fsync(descriptor) == 0) && written;
  written = (close(descriptor) == 0) && written;
  // The rename swaps the complete new image in at once, so a failure before it leaves an existing
  // output file unchanged.
  if (!written || std::rename(temporary.c_str(), out.c_str()) != 0) {
    std::filesystem::remove(temporary);
    throw FirmwareFormatError(out.string() + ": writing the new image failed");
  }
  return result;
}

}  // namespace zorvane::firmware
