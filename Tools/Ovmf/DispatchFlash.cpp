/*
 * Builds a flash image in memory by inserting firmware files one after another, then writes it out
 * in one go. Format errors from the firmware code are turned into std::runtime_error, so callers
 * handle one type.
 */
#include "Tools/Ovmf/DispatchFlash.h"

#include <fstream>
#include <stdexcept>

#include "Tools/FirmwareVolume/FirmwareFileInsert.h"
#include "Tools/FirmwareVolume/FirmwareFormatError.h"
#include "Tools/Ovmf/OvmfBoot.h"

namespace zorvane::ovmf {

void BuildDispatchFlash(const std::filesystem::path& flash,
                        const std::vector<std::filesystem::path>& files,
                        const std::filesystem::path& out) {
  try {
    firmware::Bytes image = firmware::ReadWholeFile(flash);
    for (const std::filesystem::path& file : files) {
      try {
        // Each insertion works on the result of the one before. The inner catch adds the name of
        // the file at hand.
        image = firmware::InsertFirmwareFile(image, firmware::ReadWholeFile(file), {}).flash;
      } catch (const firmware::FirmwareFormatError& error) {
        throw std::runtime_error("cannot insert " + file.string() + " into " + flash.string() +
                                 ": " + error.what());
      }
    }
    // Opened only after every insertion has succeeded, so a failed one leaves an existing output
    // file untouched.
    std::ofstream stream(out, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(image.data()),
                 static_cast<std::streamsize>(image.size()));
    // Also catches a failed open or write, since the stream keeps its error state.
    if (!stream.flush()) {
      throw std::runtime_error("cannot write the flash image " + out.string());
    }
  } catch (const firmware::FirmwareFormatError& error) {
    throw std::runtime_error(error.what());
  }
}

std::filesystem::path ProfileDriverFile(const std::string& profile) {
  return ProfileDriverImage(profile).replace_filename("Zorvane.ffs");
}

}  // namespace zorvane::ovmf
