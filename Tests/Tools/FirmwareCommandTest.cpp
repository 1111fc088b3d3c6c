/*
 * Runs the firmware subcommand inside the test process and judges it by its exit status and by
 * what it writes to the two streams it is given. The tests put crafted images and driver files
 * into scratch files, pass the paths as arguments and look for fragments of the output.
 * NestedFlash supplies a two-level image, so list and insert must go through the compressed
 * section to reach FV1.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "Tests/Support/ScratchFiles.h"
#include "Tests/Tools/FirmwareVolume/CraftedVolume.h"
#include "Tools/FirmwareCommand.h"

namespace zorvane::tool {
namespace {

using firmware::Bytes;
using ::testing::HasSubstr;

struct CommandRun {
  int status;
  std::string out, err;
};

CommandRun RunCommand(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const int status = FirmwareSubcommand().run(arguments, out, err);
  return {status, out.str(), err.str()};
}

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// A flash image like OVMF's in small: FV0 holding the LZMA-compressed FV1 with a DXE core.
Bytes NestedFlash() {
  // The DXE core has no sections; its file type is what matters, because an insert without --fv
  // finds FV1 by it.
  const Bytes inner_files[] = {
      firmware::test::CraftDriver(1),
      firmware::test::CraftFile(firmware::test::TestGuid(0xDC), firmware::FileType::DxeCore, {})};
  return firmware::test::CraftNestedImage(
      firmware::test::CraftVolume({.length = 0x800}, inner_files));
}

TEST(FirmwareCommandTest, ListShowsTheNestedVolumeIndentedUnderItsFile) {
  zorvane::test::ScratchFile flash(".fd", Text(NestedFlash()));
  const CommandRun run = RunCommand({"list", flash.Path().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The leading line break ties the text to the start of a line, so these checks also pin the
  // indentation: none for FV0, four spaces for the section, six for FV1 and eight for its files.
  EXPECT_THAT(run.out, HasSubstr("\nFV0 at 0x0: 0x4000 bytes, FFS2 "
                                 "{8C8CE578-8A3D-4F1C-9935-896185C32DD3}, 1 file, free "));
  EXPECT_THAT(run.out, HasSubstr("\n    LZMA section {EE4E5898-3914-4259-9D6E-DC7BD79403CF}, "));
  EXPECT_THAT(run.out, HasSubstr("\n      FV1 at 0x"));
  EXPECT_THAT(
      run.out,
      HasSubstr("\n        {7E570001-1234-5678-9ABC-DEF012345601}  DRIVER                0x"));
  EXPECT_THAT(run.out, HasSubstr("  Driver1\n"));

  const CommandRun json = RunCommand({"list", flash.Path().string(), "--format", "json"});
  ASSERT_EQ(json.status, 0);
  const auto listing = nlohmann::json::parse(json.out);
  // The second index into sections is 1 because a RAW section comes before the volume-image
  // section in the decompressed data.
  const auto& inner = listing["volumes"][0]["files"][0]["sections"][0]["sections"][1]["volume"];
  EXPECT_EQ(inner["index"], 1);
  EXPECT_EQ(inner["format"], "FFS2");
  EXPECT_EQ(inner["files"][0]["name"], "Driver1");
  EXPECT_EQ(inner["files"][0]["type"], "DRIVER");
}

TEST(FirmwareCommandTest, InsertWritesTheImageAndSaysWhere) {
  zorvane::test::ScratchFile flash(".fd", Text(NestedFlash()));
  zorvane::test::ScratchFile ffs(".ffs", Text(firmware::test::CraftDriver(2)));
  zorvane::test::ScratchDirectory folder;
  const std::string out = (folder.Path() / "new.fd").string();
  const CommandRun run =
      RunCommand({"insert", flash.Path().string(), "--ffs", ffs.Path().string(), "--out", out});
  ASSERT_EQ(run.status, 0) << run.err;
  // No --fv is given, so this also checks the choice of volume. The notice goes to the error
  // stream although the command succeeded.
  EXPECT_THAT(run.err, HasSubstr("went into FV1 (at 0x"));
  const CommandRun list = RunCommand({"list", out});
  EXPECT_THAT(list.out, HasSubstr("  Driver2\n"));
}

TEST(FirmwareCommandTest, ErrorsNameTheInputAndWriteNothing) {
  zorvane::test::ScratchFile not_flash(".fd", std::string(4096, '\xFF'));
  zorvane::test::ScratchFile flash(".fd", Text(NestedFlash()));
  // Driver 1 is already in FV1, which makes this valid file the duplicate of the GUID case below.
  zorvane::test::ScratchFile ffs(".ffs", Text(firmware::test::CraftDriver(1)));
  zorvane::test::ScratchDirectory folder;
  const std::string out = (folder.Path() / "new.fd").string();
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  // Where the flash image is passed as the FFS file, its volume header is read as a file header
  // and the state byte does not fit. /dev/zero has no end, so it has to be refused by its kind and
  // not by reading it.
  const Case cases[] = {
      {{"list", not_flash.Path().string()}, ": not a flash image"},
      {{"insert", not_flash.Path().string(), "--ffs", ffs.Path().string(), "--out", out},
       ": not a flash image"},
      {{"insert", flash.Path().string(), "--ffs", flash.Path().string(), "--out", out},
       "is not a complete file's"},
      {{"insert", flash.Path().string(), "--ffs", ffs.Path().string(), "--out", out},
       "a file with GUID {7E570001-1234-5678-9ABC-DEF012345601} is already in FV1"},
      {{"list", "/nonexistent.fd"}, "/nonexistent.fd: cannot be read (no such file)"},
      {{"list", "/dev/zero"}, "/dev/zero: not a regular file"},
      {{"insert", flash.Path().string(), "--ffs", ffs.Path().string()},
       "needs --ffs FILE and --out FILE"},
      {{"insert", flash.Path().string(), "--ffs", ffs.Path().string(), "--out", out, "--fv", "x"},
       "--fv takes a volume number"},
      {{"list", flash.Path().string(), "--replace"}, "unknown option --replace"},
      {{"list"}, "needs the flash image FLASH.fd"},
      {{"erase"}, "unknown action 'erase'"},
  };
  // The cases share one output path, so a file left behind by one of them would fail the later
  // ones too.
  for (const Case& c : cases) {
    const CommandRun run = RunCommand(c.arguments);
    EXPECT_EQ(run.status, 1) << c.error;
    EXPECT_THAT(run.err, HasSubstr(c.error));
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(out)) << c.error;
  }
}

}  // namespace
}  // namespace zorvane::tool
