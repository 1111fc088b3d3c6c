/*
 * Turns the tree that ReadFirmwareImage builds into text or JSON and reads no image bytes itself.
 * Both forms recurse from a volume to its files, their sections and the volumes held in those, so
 * a nested volume appears under the file that carries it. The text form appends to one stream and
 * gives a line of their own to LZMA sections alone; the JSON form builds its values from the
 * inside out and keeps every section. Deleted files appear in both, marked as deleted.
 */
#include "Tools/FirmwareVolume/FirmwareImageListing.h"

#include <sstream>

#include "Simulator/Hii/GuidText.h"

namespace zorvane::firmware {

namespace {

using sim::GuidText;
using Json = nlohmann::ordered_json;

// Null when the volume's file system is neither FFS2 nor FFS3, so callers test the result before
// they print it or turn it into JSON.
[[nodiscard]] const char* FormatName(const FirmwareVolume& volume) {
  return !volume.ffs ? nullptr : volume.ffs3 ? "FFS3" : "FFS2";
}

[[nodiscard]] std::string Plural(size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

class TextListing {
 public:
  explicit TextListing(const std::string& heading) { out_ << heading << "\n"; }

  void Volume(const FirmwareVolume& volume, const std::string& indent) {
    out_ << indent << "FV" << volume.index << " at " << Hex(volume.offset) << ": "
         << Hex(volume.length) << " bytes, "
         << (FormatName(volume) ? FormatName(volume) : "file system") << " "
         << GuidText(volume.file_system);
    if (volume.ffs) {
      out_ << ", " << Plural(volume.files.size(), "file") << ", free " << Hex(volume.free_size)
           << " (" << volume.free_size << " bytes)";
      if (!volume.free_space_erased) {
        out_ << ", not all erased";
      }
    }
    out_ << "\n";
    for (const FirmwareFile& file : volume.files) {
      out_ << indent << "  " << GuidText(file.name) << "  " << FileTypeName(file.type);
      // Pads the type name to 22 columns: DRIVER, with 6 letters, gets 16 spaces. The cap at 21
      // keeps the subtraction from wrapping for a longer name and leaves at least one space before
      // the size.
      out_ << std::string(22 - std::min<size_t>(21, std::string(FileTypeName(file.type)).size()),
                          ' ')
           << Hex(file.size);
      if (!file.ui_name.empty()) {
        out_ << "  " << file.ui_name;
      }
      if (file.deleted) {
        out_ << "  (deleted)";
      }
      out_ << "\n";
      Sections(file.sections, indent + "    ");
    }
  }

  [[nodiscard]] std::string Text() const { return out_.str(); }

 private:
  // Only the sections that lead to nested volumes are shown.
  void Sections(const std::vector<FirmwareSection>& sections, const std::string& indent) {
    for (const FirmwareSection& section : sections) {
      if (section.lzma) {
        // The reader stores `definition_guid` before it sets `lzma`, so the optional holds a value
        // here.
        out_ << indent << "LZMA section " << GuidText(*section.definition_guid) << ", "
             << Hex(section.size) << " bytes, " << Hex(section.decoded.size()) << " decoded\n";
        Sections(section.children, indent + "  ");
      } else {
        // A section that prints no line adds no indent either, so volumes below it line up under
        // the file.
        Sections(section.children, indent);
      }
      for (const FirmwareVolume& volume : section.volumes) {
        Volume(volume, indent);
      }
    }
  }

  std::ostringstream out_;
};

// Declared ahead because SectionsJson and VolumeJson call each other.
Json VolumeJson(const FirmwareVolume& volume);

Json SectionsJson(const std::vector<FirmwareSection>& sections) {
  Json list = Json::array();
  for (const FirmwareSection& section : sections) {
    Json entry = {{"type", SectionTypeName(section.type)}, {"size", section.size}};
    if (section.definition_guid) {
      entry["guid"] = GuidText(*section.definition_guid);
    }
    if (section.lzma) {
      entry["decoded_size"] = section.decoded.size();
    }
    if (!section.children.empty()) {
      entry["sections"] = SectionsJson(section.children);
    }
    if (!section.volumes.empty()) {
      // The reader puts at most one volume into a section, so the first is the whole list.
      entry["volume"] = VolumeJson(section.volumes.front());
    }
    // Tested by type and not by text, so a name or version section with empty text still gets its
    // "text" key.
    if (section.type == static_cast<uint8_t>(SectionType::UserInterface) ||
        section.type == static_cast<uint8_t>(SectionType::Version)) {
      entry["text"] = section.text;
    }
    list.push_back(std::move(entry));
  }
  return list;
}

Json VolumeJson(const FirmwareVolume& volume) {
  Json files = Json::array();
  for (const FirmwareFile& file : volume.files) {
    // The stored offset counts from the buffer; subtracting the volume's gives the place inside
    // the volume: a file at 0x1048 in a volume at 0x1000 is listed at 72.
    files.push_back({{"guid", GuidText(file.name)},
                     {"type", FileTypeName(file.type)},
                     {"name", file.ui_name.empty() ? Json() : Json(file.ui_name)},
                     {"offset", file.offset - volume.offset},
                     {"size", file.size},
                     {"deleted", file.deleted},
                     {"sections", SectionsJson(file.sections)}});
  }
  const char* format = FormatName(volume);
  return {{"index", volume.index},
          {"offset", volume.offset},
          {"size", volume.length},
          {"file_system", GuidText(volume.file_system)},
          {"format", format ? Json(format) : Json()},
          {"free", volume.free_size},
          {"files", std::move(files)}};
}

}  // namespace

std::string FirmwareImageText(const FirmwareImage& image) {
  // The heading comes before the tree, so the volumes, nested ones included, are counted in a walk
  // of their own.
  size_t count = 0;
  ForEachVolume(image.volumes, [&](const FirmwareVolume&) { ++count; });
  TextListing listing("flash image: " + Hex(image.size) + " bytes (" + std::to_string(image.size) +
                      "), " + Plural(count, "volume"));
  for (const FirmwareVolume& volume : image.volumes) {
    listing.Volume(volume, "");
  }
  std::string text = listing.Text();
  for (const std::string& skipped : image.skipped) {
    text += "not a volume: " + skipped + "\n";
  }
  return text;
}

Json FirmwareImageJson(const FirmwareImage& image) {
  Json volumes = Json::array();
  for (const FirmwareVolume& volume : image.volumes) {
    volumes.push_back(VolumeJson(volume));
  }
  return {{"size", image.size}, {"volumes", std::move(volumes)}, {"skipped", image.skipped}};
}

}  // namespace zorvane::firmware
