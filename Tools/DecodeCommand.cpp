/*
 * Decodes an HII package list into indented text and a JSON document, built side by side.
 * RunDecode reads the whole file and hands the bytes to DecodePackageList, which lets
 * HiiPackageList::Parse accept or refuse them before anything else looks inside. The Describe
 * functions then add packages, form sets and strings in turn to one Decoding. They work from two
 * views of the same bytes: the parsed list for strings and languages, and the PackageAt offsets
 * for where each package lies. Output is written only after decoding has succeeded.
 */
#include "Tools/DecodeCommand.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Uefi/HiiPackages.h"
#include "Simulator/Hii/FormBrowserView.h"
#include "Simulator/Hii/GuidText.h"
#include "Simulator/Hii/HiiPackageList.h"
#include "Simulator/Hii/LittleEndian.h"
#include "Simulator/Hii/Utf16Text.h"
#include "Tools/CommandLine.h"
#include "Tools/ReportDocument.h"

namespace zorvane::tool {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kCommand = "zorvane decode";
// A package list's length is a UINT32; a file far beyond any page is refused before it is read.
constexpr uintmax_t kMaximumFileBytes = 256u << 20;
// Where the first package starts: the list header is a 16-byte GUID and a 4-byte length, so at
// offset 20.
constexpr size_t kListHeaderBytes = sizeof(EFI_HII_PACKAGE_LIST_HEADER);

constexpr const char* kHelp = R"(usage: zorvane decode FILE [--format text|json]

Decodes an HII package list file: one exported list, as `zorvane simulate --export-hii` writes
it or a firmware's ExportPackageLists gives it. Shows the list header (GUID, length), each
package (offset, type, length), every form set with its forms as an indented statement tree,
prompts resolved in each language of the list, and each string package's strings by id.
A malformed list is refused with the byte offset and what was expected there; nothing is read
outside the file.

options:
  --format FORMAT   text (default) or json
  --help            show this text

)";

constexpr std::string_view kFormatNames[] = {"text", "json"};

// Package types (UEFI 2.10, section 33.3.1.1, EFI_HII_PACKAGE_HEADER.Type).
std::string TypeName(uint8_t type) {
  switch (type) {
    case EFI_HII_PACKAGE_TYPE_GUID: return "guid";
    case EFI_HII_PACKAGE_FORMS: return "forms";
    case EFI_HII_PACKAGE_STRINGS: return "strings";
    case EFI_HII_PACKAGE_FONTS: return "fonts";
    case EFI_HII_PACKAGE_IMAGES: return "images";
    case EFI_HII_PACKAGE_SIMPLE_FONTS: return "simple fonts";
    case EFI_HII_PACKAGE_DEVICE_PATH: return "device path";
    case EFI_HII_PACKAGE_KEYBOARD_LAYOUT: return "keyboard layout";
    case EFI_HII_PACKAGE_ANIMATIONS: return "animations";
    case EFI_HII_PACKAGE_END: return "end";
    // The UEFI specification sets aside types from 0xE0 up for system firmware; the other values
    // not named above are undefined there.
    default: return type >= 0xE0 ? "system" : "reserved";
  }
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::vector<uint8_t> ReadListFile(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw std::runtime_error(path.string() + ": is a directory");
  }
  // On failure file_size returns the largest uintmax_t, so the error has to be tested before the
  // size is compared, or a missing file would be reported as too big.
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    throw std::runtime_error(path.string() + ": cannot be read: " + error.message());
  }
  if (size > kMaximumFileBytes) {
    throw std::runtime_error(path.string() + ": " + std::to_string(size) +
                             " bytes, more than the " + std::to_string(kMaximumFileBytes) +
                             " a package list file may have here");
  }
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // A file that could not be opened and one that has become shorter since its size was taken both
  // fail here. An empty file passes with zero bytes and is left for the list parser to judge.
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    throw std::runtime_error(path.string() + ": cannot be read");
  }
  return bytes;
}

// Offsets count from the start of the list. The length includes the package's own 4-byte header,
// so offset + length is where the next package begins.
struct PackageAt {
  uint32_t offset;
  uint32_t length;
  uint8_t type;
};

// The packages where the file holds them. Only called on a list HiiPackageList::Parse took, so
// every header lies inside it; the walk still stops at the list's end.
std::vector<PackageAt> PackageOffsets(std::span<const uint8_t> list) {
  // The walk is bounded by the length the list states in its header, so bytes after the list in
  // the file are not taken for packages.
  const uint32_t end = sim::ReadLe32(list.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER,
                                                            PackageLength));
  std::vector<PackageAt> packages;
  // A package is entered only if its 4-byte header fits before the end. With the first package at
  // 20 and 64 bytes long, the next is looked for at 84. The closing end package is recorded too.
  for (uint32_t offset = kListHeaderBytes; offset + sizeof(EFI_HII_PACKAGE_HEADER) <= end;) {
    // The length fills the low 24 bits of the header and the type the fourth byte; a 32-bit read
    // would mix the type into the length.
    const uint32_t length = sim::ReadLe24(list.data() + offset);
    packages.push_back({offset, length, list[offset + offsetof(EFI_HII_PACKAGE_HEADER, Type)]});
    // A length of zero would leave the offset where it is and the loop would never finish.
    if (length == 0) {
      break;
    }
    offset += length;
  }
  return packages;
}

json StringJson(const sim::ResolvedString& string) {
  // The id is kept beside a null text, so a reader of the JSON can tell a string that did not
  // resolve from one that is empty.
  return {{"id", string.id},
          {"text", string.resolution == sim::StringResolution::kResolved
                       ? json(sim::DisplayText(string))
                       : json(nullptr)}};
}

std::string Quoted(const sim::ResolvedString& string) {
  if (string.resolution != sim::StringResolution::kResolved) {
    // Id 0 means that the form refers to no string at all; any other unresolved id is one the list
    // fails to supply in this language.
    return string.id == 0 ? "(no string)" : "(string " + std::to_string(string.id) + " missing)";
  }
  return "\"" + sim::DisplayText(string) + "\"";
}

// A list is decoded into both forms side by side: the text a reader sees and the JSON document.
// Each step below appends its part to both.
struct Decoding {
  json document;
  std::string text;
};

// One line per package: where it is, its type and length, and a string package's language.
void DescribePackages(std::span<const uint8_t> list, const std::vector<PackageAt>& at,
                      Decoding& out) {
  for (const PackageAt& package : at) {
    json entry = {{"offset", package.offset},
                  {"type", package.type},
                  {"type_name", TypeName(package.type)},
                  {"length", package.length}};
    out.text += "  " + Hex(package.offset) + "  " + TypeName(package.type) + " package (" +
                Hex(package.type) + "), " + std::to_string(package.length) + " bytes";
    if (package.type == EFI_HII_PACKAGE_STRINGS) {
      std::string ignored;
      // Parses the package again from its own bytes, because PackageAt carries no content. The
      // result is used without a test and the problem text dropped, which relies on the whole list
      // having passed HiiPackageList::Parse first.
      const auto strings = sim::StringPackage::Parse(list.subspan(package.offset, package.length),
                                                     &ignored);
      entry["language"] = strings->Language();
      out.text += ", " + strings->Language() + ", ids 1 to " +
                  std::to_string(strings->HighestId());
    }
    out.text += "\n";
    out.document["packages"].push_back(std::move(entry));
  }
}

// The form's statements in order, each with its prompt resolved.
json DescribeForm(const sim::BrowserForm& form, std::string& text) {
  json form_json = {{"form_id", form.form_id},
                    {"title", StringJson(form.title)},
                    {"statements", json::array()}};
  text += "  form " + Hex(form.form_id) + " " + Quoted(form.title) + "\n";
  for (const sim::BrowserStatement& statement : form.statements) {
    // Two kinds are told apart: whatever is not kText is shown as a subtitle, so a further
    // StatementKind would need its own case here.
    const char* kind = statement.kind == sim::StatementKind::kText ? "text" : "subtitle";
    form_json["statements"].push_back({{"kind", kind},
                                       {"package_offset", statement.package_offset},
                                       {"prompt", StringJson(statement.prompt)},
                                       {"help", StringJson(statement.help)}});
    text += "    " + std::string(kind) + " " + Quoted(statement.prompt) + " (prompt " +
            std::to_string(statement.prompt.id) + ")\n";
  }
  return form_json;
}

void DescribeFormSet(const sim::BrowserPage& page, uint32_t package_offset,
                     const std::string& language, Decoding& out) {
  json form_set = {{"package_offset", package_offset},
                   {"language", language},
                   {"guid", sim::GuidText(page.form_set_guid)},
                   {"title", StringJson(page.title)},
                   {"help", StringJson(page.help)},
                   {"forms", json::array()}};
  out.text += "form set " + sim::GuidText(page.form_set_guid) + " in " + language + ": " +
              Quoted(page.title) + "\n";
  for (const sim::BrowserForm& form : page.forms) {
    form_set["forms"].push_back(DescribeForm(form, out.text));
  }
  out.document["form_sets"].push_back(std::move(form_set));
}

// Every forms package as the browser lays it out, once in each language of the list (once with
// no strings when the list has none).
void DescribeFormSets(std::span<const uint8_t> list, const sim::HiiPackageList& parsed,
                      const std::vector<PackageAt>& at, Decoding& out) {
  const std::vector<std::string> languages = parsed.Languages();
  for (const PackageAt& package : at) {
    if (package.type != EFI_HII_PACKAGE_FORMS) {
      continue;
    }
    const std::span<const uint8_t> forms = list.subspan(package.offset, package.length);
    // A list without string packages still gets one pass, with "" as the language, so its forms
    // are shown with their prompts unresolved. With two forms packages and three languages, six
    // form sets are written.
    for (const std::string& language : languages.empty() ? std::vector<std::string>{""}
                                                          : languages) {
      const sim::StringPackage* strings = parsed.FindLanguage(language);
      const sim::BrowserViewResult view = sim::ViewFormPackage(
          forms, [&](EFI_STRING_ID id) -> std::optional<std::u16string> {
            // A missing language and a missing id both end as nullopt, so one lookup serves the
            // pass without strings as well.
            const std::u16string* found = strings != nullptr ? strings->Find(id) : nullptr;
            return found != nullptr ? std::optional<std::u16string>(*found) : std::nullopt;
          });
      // One forms package that cannot be laid out ends the whole decode: the exception discards
      // what has been gathered so far. The offset in the message is the one the package table
      // would show.
      if (!view.page) {
        throw std::runtime_error("forms package at list offset " + Hex(package.offset) + ": " +
                                 view.error);
      }
      DescribeFormSet(*view.page, package.offset, language, out);
    }
  }
}

// Each string package's strings by id, a hole as "(none)".
void DescribeStrings(const sim::HiiPackageList& parsed, Decoding& out) {
  for (const sim::HiiPackage& package : parsed.Packages()) {
    // Packages of other kinds hold a different alternative of the variant and are passed over.
    const auto* strings = std::get_if<sim::StringPackage>(&package.content);
    if (strings == nullptr) {
      continue;
    }
    json entries = json::array();
    out.text += "strings in " + strings->Language() + ":\n";
    // The counter is wider than the 16-bit EFI_STRING_ID on purpose: with a highest id of 65535 a
    // 16-bit counter would wrap to 0 and never leave the loop. Ids start at 1, since 0 stands for
    // no string.
    for (uint32_t id = 1; id <= strings->HighestId(); ++id) {
      const std::u16string* found = strings->Find(static_cast<EFI_STRING_ID>(id));
      const json value = found != nullptr ? json(sim::Ucs2ToUtf8(*found)) : json(nullptr);
      entries.push_back({{"id", id}, {"text", value}});
      out.text += "  " + std::to_string(id) + " " +
                  (found != nullptr ? "\"" + sim::Ucs2ToUtf8(*found) + "\"" : "(none)") + "\n";
    }
    out.document["strings"].push_back({{"language", strings->Language()}, {"strings", entries}});
  }
}

}  // namespace

std::string DecodePackageList(std::span<const uint8_t> list, bool as_json) {
  std::string problem;
  // This has to come first: the code below reads the header and the packages through raw offsets
  // without checking the span's size.
  const std::optional<sim::HiiPackageList> parsed = sim::HiiPackageList::Parse(list, &problem);
  if (!parsed) {
    throw std::runtime_error(problem);
  }
  const std::vector<PackageAt> at = PackageOffsets(list);
  const uint32_t length = sim::ReadLe32(list.data() + offsetof(EFI_HII_PACKAGE_LIST_HEADER,
                                                               PackageLength));
  // The three arrays are created empty so that their keys are present even when the list has
  // nothing for them. The JSON type keeps insertion order, so this also fixes the order of the
  // members.
  Decoding decoding{{{"tool", ToolJson()},
                     {"guid", sim::GuidText(parsed->Guid())},
                     {"length", length},
                     {"packages", json::array()},
                     {"form_sets", json::array()},
                     {"strings", json::array()}},
                    "package list " + sim::GuidText(parsed->Guid()) + ", " +
                        std::to_string(length) + " bytes\n"};
  // The order of these calls is the order of the sections in the text.
  DescribePackages(list, at, decoding);
  DescribeFormSets(list, *parsed, at, decoding);
  DescribeStrings(*parsed, decoding);
  // Bytes that are not valid UTF-8 are replaced in the dump; the library's default would be to
  // throw.
  return as_json ? decoding.document.dump(2, ' ', false, json::error_handler_t::replace) + "\n"
                 : decoding.text;
}

DecodeOptions ParseDecodeOptions(std::span<const std::string> arguments) {
  DecodeOptions options;
  size_t first_option = 0;
  // The file is recognised only as the first argument. In "--format json list.bin" the cursor
  // meets "list.bin" where an option should be and refuses it.
  if (!arguments.empty() && arguments[0].rfind("-", 0) != 0) {
    options.file = arguments[0];
    first_option = 1;
  }
  OptionCursor cursor(kCommand, arguments.subspan(first_option));
  while (cursor.Next()) {
    const std::string& name = cursor.Name();
    if (cursor.IsHelp()) {
      // The loop goes on after --help, so a later unknown or repeated option is still an error.
      options.help = true;
    } else if (name == "--format") {
      options.json = cursor.Choice(kFormatNames) == "json";
    } else {
      cursor.Unknown();
    }
  }
  // Tested after the loop because --help, which needs no file, may be the only argument.
  if (options.file.empty() && !options.help) {
    cursor.Fail("needs the package list FILE");
  }
  return options;
}

int RunDecode(const DecodeOptions& options, std::ostream& out, std::ostream& err) {
  if (options.help) {
    out << kHelp << kExitStatusHelp;
    return kExitSuccess;
  }
  try {
    const std::vector<uint8_t> list = ReadListFile(options.file);
    std::string decoded;
    // DecodePackageList sees bytes alone, so the file name is put in front of its message here.
    // ReadListFile names the path itself and therefore stays outside this inner try.
    try {
      decoded = DecodePackageList(list, options.json);
    } catch (const std::runtime_error& error) {
      throw std::runtime_error(options.file.string() + ": " + error.what());
    }
    // Nothing reaches the output before this point, so a failed decode leaves it empty and reports
    // on the error stream only.
    out << decoded;
    return kExitSuccess;
  } catch (const std::exception& error) {
    err << kCommand << ": " << error.what() << "\n";
    return kExitUsageOrSetupError;
  }
}

Subcommand DecodeSubcommand() {
  return MakeSubcommand("decode", "decode an HII package list file (forms and strings)",
                        ParseDecodeOptions, RunDecode);
}

}  // namespace zorvane::tool
