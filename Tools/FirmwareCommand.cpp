/*
 * Parses and runs the two firmware actions, list and insert. ParseFirmwareOptions takes the action
 * and the flash image by position, then lets an OptionCursor read the rest, accepting only the
 * options of the chosen action. RunFirmware relies on that: it uses the insert paths without
 * testing them again. Reading, listing and rebuilding images is left to the firmware namespace,
 * whose FirmwareFormatError is turned into a message and an exit status here.
 */
#include "Tools/FirmwareCommand.h"

#include <optional>
#include <ostream>

#include "Tools/CommandLine.h"
#include "Tools/FirmwareVolume/FirmwareFileInsert.h"
#include "Tools/FirmwareVolume/FirmwareImage.h"
#include "Tools/FirmwareVolume/FirmwareImageListing.h"

namespace zorvane::tool {

namespace {

constexpr const char* kCommand = "zorvane firmware";

constexpr const char* kHelp = R"(usage: zorvane firmware list FLASH.fd [--format text|json]
       zorvane firmware insert FLASH.fd --ffs FILE.ffs --out NEW.fd [--fv N] [--replace]

list: every firmware volume of the flash image (number FVn, offset, size, file system, free
space), its files (GUID, type, size, name from the USER_INTERFACE section), and the volumes
nested in volume-image and LZMA-compressed sections, as an indented tree, or as JSON.

insert: adds the firmware file to the volume that holds the DXE drivers (the DXE core's volume,
found by content), or to volume FVn with --fv N. A volume inside an LZMA-compressed section (as
in OVMF) is rebuilt there: the section is decompressed, the file added, the data compressed
again, and every enclosing size and checksum rebuilt. NEW.fd has the size of FLASH.fd and every
byte outside the rebuilt top-level volume; it is written under a temporary name and renamed when
complete, and not at all on an error.

options:
  --format FORMAT   list: text (default) or json
  --ffs FILE        insert: the firmware file (e.g. build/Firmware/qemu-q35/Zorvane.ffs)
  --out FILE        insert: the new flash image
  --fv N            insert: into volume FVn of `list` instead of the DXE volume
  --replace         insert: take out a file of the same GUID (refused without it)
  --help            show this text

)";

unsigned ParseVolumeIndex(OptionCursor& cursor) {
  const std::string value = cursor.Value();
  // The upper bound keeps the cast below from losing bits. ParseDecimal is called directly, not
  // through Number(), so that the message can say where volume numbers come from.
  const std::optional<uint64_t> number = ParseDecimal(value, 0, UINT32_MAX);
  if (!number) {
    cursor.Fail("--fv takes a volume number from `zorvane firmware list`, not '" + value + "'");
  }
  return static_cast<unsigned>(*number);
}

}  // namespace

FirmwareOptions ParseFirmwareOptions(std::span<const std::string> arguments) {
  FirmwareOptions options;
  // Needed before there is a cursor, whose command name includes the action still to be checked.
  // It words the message as OptionCursor::Fail does. The code after each call counts on it
  // throwing, since arguments[0] is read next.
  auto fail = [](const std::string& problem) -> void {
    throw UsageError(std::string(kCommand) + ": " + problem + " (see '" + kCommand + " --help')");
  };
  // Tested before the action, or "--help" would be refused as an unknown action.
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
    options.help = true;
    return options;
  }
  if (arguments.empty() || (arguments[0] != "list" && arguments[0] != "insert")) {
    fail(arguments.empty() ? "needs an action, list or insert"
                           : "unknown action '" + arguments[0] + "', not list or insert");
  }
  options.action =
      arguments[0] == "list" ? FirmwareOptions::Action::kList : FirmwareOptions::Action::kInsert;
  const std::string command = std::string(kCommand) + " " + arguments[0];
  size_t first_option = 1;
  // "list a.fd --format json" starts the cursor at index 2; "list --format json" starts it at 1
  // and the missing image is reported after the loop.
  if (arguments.size() > 1 && arguments[1].rfind("-", 0) != 0) {
    options.flash = arguments[1];
    first_option = 2;
  }
  OptionCursor cursor(command, arguments.subspan(first_option));
  const bool list = options.action == FirmwareOptions::Action::kList;
  while (cursor.Next()) {
    const std::string& name = cursor.Name();
    if (cursor.IsHelp()) {
      options.help = true;
    } else if (name == "--format" && list) {
      const std::string value = cursor.Value();
      if (value != "text" && value != "json") {
        cursor.Fail("--format must be text or json, not '" + value + "'");
      }
      options.json = value == "json";
    } else if (name == "--ffs" && !list) {
      options.ffs = cursor.Value();
    } else if (name == "--out" && !list) {
      // The path is checked for writing during parsing, before the flash image is opened.
      options.out = cursor.OutputPath();
    } else if (name == "--fv" && !list) {
      options.volume_index = ParseVolumeIndex(cursor);
    } else if (name == "--replace" && !list) {
      cursor.NoValue();
      options.replace = true;
    } else {
      cursor.Unknown();
    }
  }
  // Help returns before the checks for required files, so "insert --help" works without any.
  if (options.help) {
    return options;
  }
  if (options.flash.empty()) {
    cursor.Fail("needs the flash image FLASH.fd");
  }
  // Options may come in any order, so what is missing is known only when all have been read.
  if (!list && (!options.ffs || !options.out)) {
    cursor.Fail("needs --ffs FILE and --out FILE");
  }
  return options;
}

int RunFirmware(const FirmwareOptions& options, std::ostream& out, std::ostream& err) {
  if (options.help) {
    out << kHelp << kExitStatusHelp;
    return kExitSuccess;
  }
  try {
    if (options.action == FirmwareOptions::Action::kList) {
      const firmware::Bytes flash = firmware::ReadWholeFile(options.flash);
      firmware::FirmwareImage image;
      try {
        image = firmware::ReadFirmwareImage(flash);
      } catch (const firmware::FirmwareFormatError& error) {
        // The reader gets bytes without a name, so the path is added here. The exception keeps its
        // type, because the outer handler catches no other.
        throw firmware::FirmwareFormatError(options.flash.string() + ": " + error.what());
      }
      if (options.json) {
        out << firmware::FirmwareImageJson(image).dump(2) << "\n";
      } else {
        out << firmware::FirmwareImageText(image);
      }
      return kExitSuccess;
    }
    // Dereferencing both paths is valid because ParseFirmwareOptions refuses an insert that lacks
    // either, except when help was asked for, and that has returned above.
    const firmware::InsertResult result = firmware::InsertFirmwareFileIntoImage(
        options.flash, *options.ffs, *options.out,
        {.volume_index = options.volume_index, .replace = options.replace});
    // The confirmation goes to the error stream; an insert writes nothing to the standard output
    // stream it was given.
    err << "zorvane firmware insert: " << options.ffs->string() << " "
        << (result.replaced ? "replaced the file of its GUID" : "went") << " into "
        << result.volume_where << " at " << firmware::Hex(result.file_offset) << "; wrote "
        << options.out->string() << "\n";
    // Only format errors become an exit status here; an exception of another type passes on to the
    // caller.
    return kExitSuccess;
  } catch (const firmware::FirmwareFormatError& error) {
    err << kCommand << ": " << error.what() << "\n";
    return kExitUsageOrSetupError;
  }
}

Subcommand FirmwareSubcommand() {
  return MakeSubcommand("firmware", "list a flash image's volumes, insert a firmware file",
                        ParseFirmwareOptions, RunFirmware);
}

}  // namespace zorvane::tool
