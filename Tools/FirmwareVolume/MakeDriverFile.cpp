// The build's generator of a profile's firmware file: writes Zorvane.depex and Zorvane.ffs next
// to Zorvane.efi. The tests also use it for files of other GUIDs or dependency expressions.
//
//   zorvane_make_driver_file --image Zorvane.efi --version 0.3.0 --depex OUT.depex --ffs OUT.ffs
//                            [--file-guid GUID] [--name NAME] [--protocol GUID]...
// Without --protocol the expression names the driver's three protocols.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Tools/FirmwareVolume/FirmwareFileBuilder.h"
#include "Tools/FirmwareVolume/FirmwareFileInsert.h"
#include "Tools/FirmwareVolume/GuidParsing.h"
#include "Tools/FirmwareVolume/ZorvaneDriverFile.h"

namespace {

using namespace zorvane::firmware;

void WriteFile(const std::string& path, const Bytes& bytes) {
  // Opening with trunc discards an existing file's content, so a shorter result leaves no old
  // bytes at its end.
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  // This also rejects a dash in the wrong place, since a dash is no hex digit.
  if (!stream.flush()) {
    throw FirmwareFormatError(path + ": cannot be written");
  }
}

// The option is passed only to name it in the error, as --file-guid and --protocol share this
// parser.
EFI_GUID Guid(const std::string& option, const std::string& text) {
  const auto guid = ParseGuidText(text);
  if (!guid) {
    throw FirmwareFormatError(option + " " + text +
                              ": not a GUID like 29CB5C0D-EE56-4C06-98CC-F9BFB6B564D3");
  }
  return *guid;
}

int Run(int argc, char** argv) {
  std::string image, version, depex_path, ffs_path, name(kZorvaneFileName);
  EFI_GUID file_guid = kZorvaneFileGuid;
  std::vector<EFI_GUID> protocols;
  for (int index = 1; index < argc; ++index) {
    const std::string option = argv[index];
    // Options come strictly in pairs, so a last argument without a partner is refused before its
    // name is even looked at.
    if (index + 1 >= argc) {
      throw FirmwareFormatError(option + " needs a value");
    }
    // The extra increment consumes the value; a value that begins with dashes is therefore taken
    // as it stands.
    const std::string value = argv[++index];
    if (option == "--image")
      image = value;
    else if (option == "--version")
      version = value;
    else if (option == "--depex")
      depex_path = value;
    else if (option == "--ffs")
      ffs_path = value;
    else if (option == "--name")
      name = value;
    else if (option == "--file-guid")
      file_guid = Guid(option, value);
    else if (option == "--protocol")
      protocols.push_back(Guid(option, value));
    else
      throw FirmwareFormatError("unknown option " + option);
  }
  // An empty value counts as missing too, and the check comes before any file is read or written.
  if (image.empty() || version.empty() || depex_path.empty() || ffs_path.empty()) {
    throw FirmwareFormatError("--image, --version, --depex and --ffs are required");
  }
  // Protocols given on the command line replace the default list and do not add to it: a single
  // --protocol yields an expression built from that GUID alone.
  if (protocols.empty()) {
    protocols = ZorvaneDependencyProtocols();
  }
  const Bytes image_bytes = ReadWholeFile(image);
  DriverFileContents contents{.file_guid = file_guid,
                              .dependency_expression = BuildDependencyExpression(protocols),
                              .image = image_bytes,
                              .name = name,
                              .version = version};
  // The same expression bytes go into the .depex file and into the driver file's dependency
  // section, so the two outputs agree. This one is already written if building the driver file
  // then throws.
  WriteFile(depex_path, contents.dependency_expression);
  WriteFile(ffs_path, BuildDriverFile(contents));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Errors derived from std::exception end as one line on stderr and exit status 1, which lets a
    // calling build step stop.
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "zorvane_make_driver_file: " << error.what() << "\n";
    return 1;
  }
}
