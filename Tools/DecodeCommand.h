// `zorvane decode FILE`: an HII package list file (as `zorvane simulate --export-hii` writes it,
// or any exported list) decoded: its header, each package, every form set with its forms as an
// indented statement tree whose prompts are resolved in each language, and each string
// package's strings by id; as text or JSON.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "Tools/Subcommand.h"

namespace zorvane::tool {

struct DecodeOptions {
  std::filesystem::path file;
  bool json = false;
  bool help = false;
};

// Throws UsageError.
[[nodiscard]] DecodeOptions ParseDecodeOptions(std::span<const std::string> arguments);

int RunDecode(const DecodeOptions& options, std::ostream& out, std::ostream& err);

// The decoded list as text, or as a JSON document; throws std::runtime_error naming the byte
// offset and what was expected when the list is malformed.
[[nodiscard]] std::string DecodePackageList(std::span<const uint8_t> list, bool json);

[[nodiscard]] Subcommand DecodeSubcommand();

}  // namespace zorvane::tool
