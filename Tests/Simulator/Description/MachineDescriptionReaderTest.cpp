/*
 * Feeds JSON text and files to the machine description reader and checks both the values it
 * produces and the wording of its refusals. Most cases parse a string in memory, with a source
 * label standing where a file name would; the file cases go through ReadMachineDescriptionFile,
 * whose messages start with the path. Refusals are expected as MachineDescriptionError, and the
 * assertions match parts of the message: the source, the path of the field and what was expected
 * or found. The message text is therefore part of what these tests fix, and rewording it in the
 * reader means changing them too.
 */
#include "Simulator/Description/MachineDescriptionReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "Tests/Support/BadInputs.h"
#include "Tests/Support/ScratchFiles.h"

namespace zorvane::sim {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A label for messages, passed along with text already in memory; the tests using it create no
// file of this name.
constexpr const char* kSource = "machine.json";

// What reading `path` refuses it with; "accepted" when it does not, and the type of any other
// exception, so that a library error escaping the reader shows as such.
std::string RefusalOf(const std::filesystem::path& path) {
  // Handlers are tried in order, so the reader's own error has to be caught before the general
  // one. Swapped, a proper refusal that derives from std::exception would be reported as a foreign
  // error.
  try {
    (void)ReadMachineDescriptionFile(path);
  } catch (const MachineDescriptionError& error) {
    return error.what();
  } catch (const std::exception& error) {
    return std::string("not the reader's own error: ") + error.what();
  }
  // Reached when nothing was thrown. Returning a word instead of failing here lets the caller's
  // matcher show it as the actual value.
  return "accepted";
}

// Integers are given both as JSON numbers and as hex strings, and many values differ from what a
// neighbouring field holds, so a field read into the wrong place is likely to show. The literal
// and the checks below belong together.
TEST(MachineDescriptionReaderTest, ReadsEverySectionWithGroupsAndHexStrings) {
  const MachineDescription description = ParseMachineDescription(R"({
    "name": "test box",
    "processors": [
      {"cpuid_signature": "0x000606A6", "platform_id": "0x0004000000000000",
       "microcode_revision": "0x0D000390", "nominal_ratio": 24, "effective_percent": 100},
      {"count": 2, "cpuid_signature": 394918, "nominal_ratio": "0x1A", "effective_percent": 120,
       "enabled": false}
    ],
    "mp_services_present": false,
    "platform_records": {"iio_uds_present": false, "platform_info_present": true,
                         "platform_info_bus": "0x7E"},
    "llc_register": "0x0600",
    "tsc_frequency_hz": 2100000000,
    "tsc_frequency_in_configuration_table": true,
    "pcie_base": "0xB0000000",
    "lpc_bridge": {"acpi_base": "0x1800", "acpi_decode_enabled": false,
                   "io_decode_ranges": "0x0010", "decode_enables": "0x3C03"},
    "cmos_rate_select": 3,
    "super_io": {"uart_b_activate": 1, "uart_a_activate": "0x01", "device_11_register_f0": 7},
    "uart_at_boot": {"line_control": "0x03", "divisor": 12, "fifos_enabled": true},
    "pci_uart_path": {
      "bridges": [{"device": 28, "function": 4, "secondary_bus": 1, "subordinate_bus": 1,
                   "memory_base": "0xA000", "memory_limit": "0xA010", "pmcsr_offset": "0xA4",
                   "power_state": 3}],
      "uart": {"device": 0, "function": 0, "bars": ["0x00000001", 0], "pmcsr_offset": "0x40"}
    },
    "firmware": {"system_table_revision": "0x0002000A", "firmware_revision": 7},
    "faults": {"fail_allocation": 5}
  })",
                                                                 kSource);
  EXPECT_EQ(description.name, "test box");
  // Two entries give three processors, because the second has a count of 2. The assertion also
  // guards the indexing below, which would otherwise run past the end.
  ASSERT_EQ(description.processors.size(), 3u);
  EXPECT_EQ(description.processors[0].cpuid_signature, 0x000606A6u);
  EXPECT_EQ(description.processors[0].platform_id, 0x0004000000000000u);
  EXPECT_EQ(description.processors[0].microcode_revision, 0x0D000390u);
  EXPECT_TRUE(description.processors[0].enabled);
  // Both processors of the group must carry the entry's values, the disabled flag included. 394918
  // is 0x606A6, the first entry's signature written in decimal, and the hex string 0x1A is a ratio
  // of 26.
  for (size_t index : {1, 2}) {
    EXPECT_EQ(description.processors[index].cpuid_signature, 394918u);
    EXPECT_EQ(description.processors[index].nominal_ratio, 0x1A);
    EXPECT_EQ(description.processors[index].effective_percent, 120u);
    EXPECT_FALSE(description.processors[index].enabled);
  }
  EXPECT_FALSE(description.mp_services_present);
  EXPECT_FALSE(description.platform_records.iio_uds_present);
  EXPECT_EQ(description.platform_records.platform_info_bus, 0x7E);
  EXPECT_EQ(description.llc_register, 0x0600);
  EXPECT_EQ(description.tsc_frequency_hz, 2'100'000'000u);
  EXPECT_TRUE(description.tsc_frequency_in_configuration_table);
  EXPECT_EQ(description.pcie_base, 0xB0000000u);
  EXPECT_EQ(description.lpc_bridge.acpi_base, 0x1800);
  EXPECT_FALSE(description.lpc_bridge.acpi_decode_enabled);
  EXPECT_EQ(description.lpc_bridge.decode_enables, 0x3C03);
  EXPECT_EQ(description.cmos_rate_select, 3);
  EXPECT_EQ(description.super_io.uart_a_activate, 1);
  EXPECT_EQ(description.super_io.device_11_register_f0, 7);
  EXPECT_EQ(description.uart_at_boot.line_control, 0x03);
  EXPECT_EQ(description.uart_at_boot.divisor, 12);
  EXPECT_TRUE(description.uart_at_boot.fifos_enabled);
  ASSERT_EQ(description.pci_uart_path.bridges.size(), 1u);
  EXPECT_EQ(description.pci_uart_path.bridges[0].device, 28);
  EXPECT_EQ(description.pci_uart_path.bridges[0].pmcsr_offset, 0xA4);
  EXPECT_EQ(description.pci_uart_path.bridges[0].power_state, 3);
  // Stops the test if the optional is empty, since the next check dereferences it.
  ASSERT_TRUE(description.pci_uart_path.uart);
  // The list mixes a hex string and a plain number, and both must arrive as integers in the order
  // written. The explicit 0 is kept as an element, not dropped as an unset BAR.
  EXPECT_EQ(description.pci_uart_path.uart->bars, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(description.firmware.system_table_revision, 0x0002000Au);
  EXPECT_EQ(description.firmware.firmware_revision, 7u);
  // Compares the optional with a plain number: an empty optional is unequal to 5, so this also
  // proves that the field was set.
  EXPECT_EQ(description.faults.fail_allocation, 5u);
}

TEST(MachineDescriptionReaderTest, OmittedFieldsKeepTheirDefaults) {
  // One processor with one field is enough input here: the list itself is required and must not be
  // empty, as the refusal cases show, while the other sections may be left out.
  const MachineDescription description =
      ParseMachineDescription(R"({"processors": [{"nominal_ratio": 20}]})", kSource);
  // Expected values come from default-constructed objects, not from literals, so changing a
  // default in the description does not break this test. It checks that the reader leaves such
  // fields alone, not what the defaults are.
  const MachineDescription defaults;
  ASSERT_EQ(description.processors.size(), 1u);
  EXPECT_EQ(description.processors[0].effective_percent, ProcessorDescription{}.effective_percent);
  EXPECT_EQ(description.mp_services_present, defaults.mp_services_present);
  EXPECT_EQ(description.tsc_frequency_hz, defaults.tsc_frequency_hz);
  EXPECT_EQ(description.lpc_bridge.acpi_base, defaults.lpc_bridge.acpi_base);
  // For the optional parts, omission has to leave the optional empty, which differs from a section
  // present with default contents.
  EXPECT_FALSE(description.pci_uart_path.uart);
  EXPECT_FALSE(description.faults.fail_allocation);
}

// Each row holds one mistake in an otherwise acceptable description, so the refusal can be traced
// to that mistake. A new row that breaks two rules would depend on which one the reader checks
// first.
TEST(MachineDescriptionReaderTest, BadDescriptionsNameTheFieldAndTheExpectation) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> message_parts;  // besides the file name at the start
  };
  // Field paths count list entries from zero: the second processor is processors[1]. Range rows
  // sit on or near a limit: "0x100" is 256, one above the 255 that nominal_ratio allows, device 32
  // is one above 31, and "0x100000000" is one above the largest 32-bit value. The misspelt field
  // names are deliberate, and the message must offer the valid names. In the repeated-field rows
  // both spellings are valid on their own, so only the repetition can be refused.
  const Case cases[] = {
      {"not JSON", "{\n  \"processors\": [,]\n}", {"machine.json:2:", "not valid JSON"}},
      {"not an object", "[1, 2]", {"top level: expected an object", "found a list"}},
      {"processors missing", "{}", {"processors: expected a list", "missing"}},
      {"processors empty", R"({"processors": []})", {"processors: expected at least one"}},
      {"processors not a list", R"({"processors": 4})", {"processors: expected a list", "found 4"}},
      {"unknown top-level field", R"({"processors": [{}], "tsc_frequncy_hz": 1})",
       {"tsc_frequncy_hz: unknown field", "tsc_frequency_hz"}},
      {"unknown processor field", R"({"processors": [{}, {"stepping": 1}]})",
       {"processors[1].stepping: unknown field", "cpuid_signature"}},
      {"ratio out of range", R"({"processors": [{"nominal_ratio": 300}]})",
       {"processors[0].nominal_ratio: expected an integer from 0 to 255", "found 300"}},
      {"hex too wide", R"({"processors": [{"nominal_ratio": "0x100"}]})",
       {"processors[0].nominal_ratio: expected an integer from 0 to 255",
        "found the string \"0x100\""}},
      {"hex with a bad digit", R"({"processors": [{"cpuid_signature": "0x606G6"}]})",
       {"processors[0].cpuid_signature: expected an integer", "\"0x606G6\""}},
      {"decimal string", R"({"processors": [{"cpuid_signature": "394918"}]})",
       {"processors[0].cpuid_signature: expected an integer", "hex string"}},
      {"negative", R"({"processors": [{"microcode_revision": -1}]})",
       {"processors[0].microcode_revision: expected an integer from 0", "found -1"}},
      {"fraction", R"({"processors": [{}], "tsc_frequency_hz": 2.4e9})",
       {"tsc_frequency_hz: expected an integer from 1"}},
      {"zero TSC frequency", R"({"processors": [{}], "tsc_frequency_hz": 0})",
       {"tsc_frequency_hz: expected an integer from 1"}},
      {"effective percent absurd", R"({"processors": [{"effective_percent": 5000}]})",
       {"processors[0].effective_percent: expected an integer from 0 to 1000"}},
      {"boolean as string", R"({"processors": [{"enabled": "yes"}]})",
       {"processors[0].enabled: expected true or false", "found the string \"yes\""}},
      {"group of zero", R"({"processors": [{"count": 0}]})",
       {"processors[0].count: expected an integer from 1"}},
      {"bootstrap processor disabled", R"({"processors": [{"enabled": false}, {}]})",
       {"processors[0]: processor 0 is the bootstrap processor and must be enabled"}},
      {"section not an object", R"({"processors": [{}], "platform_records": true})",
       {"platform_records: expected an object", "found true"}},
      {"unknown section field", R"({"processors": [{}], "lpc_bridge": {"acpi_bas": 1}})",
       {"lpc_bridge.acpi_bas: unknown field"}},
      {"bridge device out of range",
       R"({"processors": [{}], "pci_uart_path": {"bridges": [{"device": 32}]}})",
       {"pci_uart_path.bridges[0].device: expected an integer from 0 to 31"}},
      {"too many BARs",
       R"({"processors": [{}], "pci_uart_path": {"uart": {"bars": [0,0,0,0,0,0,0]}}})",
       {"pci_uart_path.uart.bars: expected at most 6", "found 7"}},
      {"BAR wider than 32 bits",
       R"({"processors": [{}], "pci_uart_path": {"uart": {"bars": ["0x100000000"]}}})",
       {"pci_uart_path.uart.bars[0]: expected an integer from 0 to 4294967295"}},
      {"fail allocation zero", R"({"processors": [{}], "faults": {"fail_allocation": 0}})",
       {"faults.fail_allocation: expected an integer from 1"}},
      {"name not a string", R"({"name": 5, "processors": [{}]})",
       {"name: expected a string", "found 5"}},
      {"field given twice",
       R"({"processors": [{}, {"count": 2, "nominal_ratio": 20, "nominal_ratio": 24}]})",
       {"processors[1].nominal_ratio: given twice"}},
      {"section given twice",
       R"({"processors": [{}], "faults": {}, "super_io": {}, "faults": {}})",
       {"faults: given twice"}},
  };
  for (const Case& test : cases) {
    // Adds the row's name to any failure inside the loop body, as the assertions themselves would
    // not say which row they ran for.
    SCOPED_TRACE(test.name);
    try {
      (void)ParseMachineDescription(test.text, kSource);
      // Reports the row without throwing or returning, so the catch below is not entered and the
      // remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const MachineDescriptionError& error) {
      const std::string message = error.what();
      // The label may be followed by a line number, as in the "not JSON" row, or by a field path,
      // so just the common start is required here.
      EXPECT_THAT(message, StartsWith("machine.json"));
      for (const std::string& part : test.message_parts) {
        // Each part is looked for separately, so the text between parts and their order are left
        // free.
        EXPECT_THAT(message, HasSubstr(part));
      }
    }
  }
}

// The format's documentation carries an example with every field; it must stay readable.
TEST(MachineDescriptionReaderTest, TheDocumentedExampleIsValid) {
  // The path comes from a macro, and the stream is checked at once so that a wrong path fails with
  // the path shown, not later as an empty example.
  std::ifstream readme(ZORVANE_DESCRIPTION_README);
  ASSERT_TRUE(readme) << ZORVANE_DESCRIPTION_README;
  std::string example;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    // The fence has to be the whole line: indentation or trailing spaces would make the block go
    // unseen. Once inside, the first closing fence ends the loop, so later blocks in the document
    // are not read.
    if (!inside && line == "```json") {
      inside = true;
    } else if (inside && line == "```") {
      break;
    } else if (inside) {
      // std::getline drops the line break, so it is put back; a parse error then still names the
      // right line within the example.
      example += line + "\n";
    }
  }
  // Separates a missing block from a block the reader refuses, which would otherwise both surface
  // as a parse error.
  ASSERT_FALSE(example.empty()) << "no ```json block";
  const MachineDescription description = ParseMachineDescription(example, "README example");
  // This is the number of processors after groups are expanded, not the number of entries in the
  // example's list. Editing the example can require changing these three checks.
  EXPECT_EQ(description.processors.size(), 4u);
  EXPECT_FALSE(description.processors[3].enabled);
  EXPECT_TRUE(description.pci_uart_path.uart);
}

TEST(MachineDescriptionReaderTest, TooManyProcessorsAreRefused) {
  // The limit applies to the sum over all entries. The first group alone is exactly at the limit,
  // and the second adds one, so a check made on each count by itself would accept this text.
  const std::string text = R"({"processors": [{"count": )" +
                           std::to_string(kMaximumDescribedProcessors) + R"(}, {"count": 1}]})";
  EXPECT_THROW((void)ParseMachineDescription(text, kSource), MachineDescriptionError);
}

// A number no double can hold is the reader's own error, with the file and where the number
// starts, not the JSON library's exception.
TEST(MachineDescriptionReaderTest, NumbersTooLargeForADoubleNameTheFileAndPosition) {
  struct Case {
    const char* file;
    const char* position;
    const char* number;
  };
  // The position is the line and column that follow the file name. The number is expected as the
  // file spells it, 1E400 in one and 1e999 in the other, so the message has to quote the source
  // text and not a converted value.
  for (const Case& test : {Case{"machine-number-overflow.json", ":1:1: ", "1E400"},
                           Case{"machine-number-overflow-in-field.json", ":1:25: ", "1e999"}}) {
    SCOPED_TRACE(test.file);
    const std::filesystem::path path = test::BadInputPath(test.file);
    EXPECT_THAT(RefusalOf(path),
                AllOf(StartsWith(path.string() + test.position),
                      HasSubstr(std::string("the number ") + test.number + " is too large")));
  }
}

// The repeated-field check follows the parse in linear time (it once grew with the square of the
// entries: 11 s for these; Benchmarks/MachineDescriptionReaderBenchmark.cpp measures it).
TEST(MachineDescriptionReaderTest, TwoHundredThousandEntriesAreRead) {
  std::string text = R"({"processors":[)";
  for (int entry = 0; entry < 200000; ++entry) {
    // The comma goes in front of every entry but the first, since JSON allows none after the last.
    text += entry == 0 ? "{}" : ",{}";
  }
  text += "]}";
  // For this to be accepted, kMaximumDescribedProcessors must be at least 200000; lowering it
  // below that breaks this test.
  EXPECT_EQ(ParseMachineDescription(text, kSource).processors.size(), 200000u);
  // The text ends in "{}]}", so cutting four characters removes the last empty entry and both
  // closing brackets but keeps the comma before it. The appended entry takes its place as index
  // 199999, the furthest the check has to reach.
  const std::string repeated_late = text.substr(0, text.size() - 4) + R"({"count":1,"count":2}]})";
  // The lambda turns the outcome into a string, so an accepted text fails the match and prints
  // "accepted" where the message should be.
  EXPECT_THAT([&] {
    try {
      (void)ParseMachineDescription(repeated_late, kSource);
    } catch (const MachineDescriptionError& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  }(), HasSubstr("processors[199999].count: given twice"));
}

TEST(MachineDescriptionReaderTest, FoldersAndEndlessFilesAreRefusedClearly) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  // The temporary directory is used because it is a folder the host already has; the whole message
  // is compared, not a part.
  EXPECT_EQ(RefusalOf(folder), folder.string() + ": is a directory, not a machine description");
  // This device delivers zero bytes without end, so the refusal must come from counting bytes
  // while reading. A reader that first collected the whole file would not return. The message also
  // has to mention count, the field that describes many processors in little text.
  EXPECT_THAT(RefusalOf("/dev/zero"),
              AllOf(StartsWith("/dev/zero: longer than the 64 MiB"), HasSubstr("count")));
}

TEST(MachineDescriptionReaderTest, FileErrorsNameTheFile) {
  // Nothing in the test creates this file; the distinctive name makes it unlikely that one exists.
  const std::filesystem::path missing =
      std::filesystem::temp_directory_path() / "zorvane-no-such-machine.json";
  EXPECT_THAT(
      [&] {
        try {
          (void)ReadMachineDescriptionFile(missing);
        } catch (const MachineDescriptionError& error) {
          return std::string(error.what());
        }
        return std::string("accepted");
      }(),
      AllOf(StartsWith(missing.string()), HasSubstr("cannot be opened")));

  // The JSON is well formed, so the refusal comes from checking the field and not from parsing. It
  // also shows that true is not taken as the number 1.
  const test::ScratchFile scratch(".json", R"({"processors": [{"nominal_ratio": true}]})");
  const std::filesystem::path& bad = scratch.Path();
  try {
    (void)ReadMachineDescriptionFile(bad);
    ADD_FAILURE() << "accepted";
  } catch (const MachineDescriptionError& error) {
    // The path is followed directly by the field's path, with no line number between them, unlike
    // the refusals of malformed JSON.
    EXPECT_THAT(error.what(), AllOf(StartsWith(bad.string() + ": processors[0].nominal_ratio"),
                                    HasSubstr("found true")));
  }
}

}  // namespace
}  // namespace zorvane::sim
