// The layering of the tree: the rules' checks on small planted cases, then the tree's own
// sources and the build's own target graph under them.
#include "Tests/Layering/LayerRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zorvane::layering {
namespace {

// Starts each violation on a new indented line, so the result can be streamed straight after a
// case's name. An empty list gives empty text and adds nothing to the message.
std::string Describe(const std::vector<Violation>& violations) {
  std::string text;
  for (const Violation& violation : violations) {
    text += "\n  " + violation.where + " " + violation.what;
  }
  return text;
}

// One planted source file. No file is opened: `path` only selects the rule and anchors relative
// includes, and `text` is what gets scanned. `violates` asks for at least one violation, not for a
// number of them.
struct IncludeCase {
  const char* name;
  const char* path;
  const char* text;
  bool violates;
};

using IncludeCheck = std::vector<Violation> (*)(std::string_view path, std::string_view text);

// N is deduced from the array, so a table can grow without a count to keep in step. EXPECT rather
// than ASSERT lets the remaining cases run after one fails, and the case's name tells them apart.
template <size_t N>
void ExpectVerdicts(const IncludeCase (&cases)[N], IncludeCheck check) {
  for (const IncludeCase& c : cases) {
    const std::vector<Violation> violations = check(c.path, c.text);
    EXPECT_EQ(!violations.empty(), c.violates) << c.name << Describe(violations);
  }
}

TEST(LayerRulesTest, AnIncludeIsCheckedAgainstTheLayerOfTheFileThatWritesIt) {
  // The relative case is resolved from the including file's folder: Cpu/Dxe/Zorvane plus three
  // steps up gives Simulator/Backend/ActiveMachine.h, whose top folder is not in Cpu's set.
  // ZorvaneProfile.h has no folder and so passes. The commented-out include passes because the
  // pattern wants `#` as the first character after blanks, and the host file passes because
  // Simulator has no driver rule.
  const IncludeCase cases[] = {
      {"the platform includes the debug port", "Platform/Debug/DebugSend.h",
       "#pragma once\n#include \"Library/DebugPort/DebugPort.h\"\n", true},
      {"the platform includes the driver", "Platform/Pool.cpp", "#include \"Cpu/Dxe/Zorvane/X.h\"",
       true},
      {"the platform includes the simulator", "Platform/Pool.cpp",
       "  #  include \"Simulator/Machine/Machine.h\"", true},
      {"a library includes the tool", "Library/UefiHiiLib/HiiString.cpp",
       "#include \"Tools/ProcessorPage.h\"", true},
      {"the driver includes a test", "Cpu/Dxe/Zorvane/ImageEntry.cpp",
       "#include \"Tests/Support/UnitTestMachine.h\"", true},
      {"a relative include that climbs out of the driver", "Cpu/Dxe/Zorvane/ImageEntry.cpp",
       "#include \"../../../Simulator/Backend/ActiveMachine.h\"", true},
      {"a standard header in driver code", "Library/DebugPort/DebugPort.cpp",
       "#include <string.h>", true},
      {"a library includes the platform", "Library/DebugPort/DebugPort.h",
       "#include \"Platform/Debug/DebugOutput.h\"", false},
      {"a library includes another library", "Library/UefiHiiLib/HiiLib.h",
       "#include \"Library/DebugPort/DebugPort.h\"", false},
      {"the driver includes its libraries", "Cpu/Dxe/Zorvane/ProcessorPage.cpp",
       "#include \"Library/UefiHiiLib/HiiLib.h\"\n#include \"Platform/Pool.h\"", false},
      {"the build's profile header", "Platform/BuildSettings.h", "#include \"ZorvaneProfile.h\"",
       false},
      {"a freestanding header", "Platform/Uefi/UefiBaseTypes.h", "#include <stdint.h>", false},
      {"a commented-out include", "Platform/Pool.cpp", "// #include \"Simulator/X.h\"", false},
      {"host code includes anything", "Simulator/Machine/Machine.cpp",
       "#include <string>\n#include \"Tools/X.h\"", false},
  };
  ExpectVerdicts(cases, FindIncludeViolations);
}

TEST(LayerRulesTest, AViolationNamesTheLineAndTheHeader) {
  const struct {
    IncludeCheck check;
    const char* path;
    const char* text;
    const char* where;
    const char* what;
  } cases[] = {
      {FindIncludeViolations, "Platform/Debug/DebugSend.h",
       "#pragma once\n\n#include \"Library/DebugPort/DebugPort.h\"\n",
       "Platform/Debug/DebugSend.h:3",
       "includes Library/DebugPort/DebugPort.h, but code under Platform/ may include only "
       "Platform/"},
      {FindSimulatorIncludeViolations, "Simulator/Hardware/PciUart.h",
       "#pragma once\n#include \"Simulator/Machine/Machine.h\"\n", "Simulator/Hardware/PciUart.h:2",
       "includes Simulator/Machine/Machine.h, but code under Simulator/Hardware/ may include of "
       "the simulator only Simulator/Description/, Simulator/Hardware/"},
  };
  for (const auto& c : cases) {
    const std::vector<Violation> violations = c.check(c.path, c.text);
    // ASSERT, because the lines below index the first violation, which an empty list does not
    // have.
    ASSERT_EQ(violations.size(), 1u) << c.path << Describe(violations);
    EXPECT_EQ(violations[0].where, c.where);
    EXPECT_EQ(violations[0].what, c.what);
  }
}

TEST(LayerRulesTest, ASimulatorIncludeIsCheckedAgainstTheSimulatorFoldersBelowIt) {
  // "../Machine/Machine.h" written in Simulator/Hardware resolves to Simulator/Machine/Machine.h,
  // and Machine is not among the folders Hardware may use. Angled includes and paths outside
  // Simulator/ give an empty folder name, which this check lets pass. The Tools file has no
  // simulator rule, so it may include the machine.
  const IncludeCase cases[] = {
      {"the hardware includes the machine", "Simulator/Hardware/PciUart.h",
       "#include \"Simulator/Machine/MachineDescription.h\"", true},
      {"the description includes the hardware", "Simulator/Description/MachineDescription.h",
       "#include \"Simulator/Hardware/AccessWidth.h\"", true},
      {"the firmware includes the hardware", "Simulator/Firmware/MpServices.cpp",
       "#include \"Simulator/Hardware/SimulatedHardware.h\"", true},
      {"a relative include that climbs into the machine", "Simulator/Hardware/PciUart.cpp",
       "#include \"../Machine/Machine.h\"", true},
      {"the hardware includes the description", "Simulator/Hardware/PciUart.h",
       "#include \"Simulator/Description/MachineDescription.h\"", false},
      {"the backend includes the hardware", "Simulator/Backend/ArchBus.cpp",
       "#include \"Simulator/Hardware/SimulatedHardware.h\"", false},
      {"the machine includes every folder below it", "Simulator/Machine/Machine.h",
       "#include \"Simulator/Hii/SimulatedHiiDatabase.h\"\n"
       "#include \"Simulator/Firmware/SimulatedFirmware.h\"", false},
      {"the simulator includes the platform and the standard library",
       "Simulator/Hii/StringPackage.h",
       "#include <vector>\n#include \"Platform/Uefi/HiiPackages.h\"", false},
      {"code outside the simulator", "Tools/ProcessorPage.cpp",
       "#include \"Simulator/Machine/Machine.h\"", false},
  };
  ExpectVerdicts(cases, FindSimulatorIncludeViolations);
}

// The driver's units much as the build declares them, in the graph's own format (with the
// markers CMake puts around an item linked from another folder).
constexpr char kLayeredGraph[] =
    "target\tzorvane_platform\tSTATIC_LIBRARY\tPlatform\n"
    "source\tzorvane_platform\tPlatform/Pool.cpp\n"
    "target\tzorvane_debug_build_settings_objects\tOBJECT_LIBRARY\tPlatform\n"
    "link\tzorvane_debug_build_settings_objects\tzorvane_platform\n"
    "target\tzorvane_debug_build_settings\tINTERFACE_LIBRARY\tPlatform\n"
    "link\tzorvane_debug_build_settings\t$<TARGET_OBJECTS:zorvane_debug_build_settings_objects>\n"
    "target\tzorvane_debugport\tSTATIC_LIBRARY\tLibrary/DebugPort\n"
    "link\tzorvane_debugport\tzorvane_platform\n"
    "target\tzorvane_driver\tSTATIC_LIBRARY\tCpu/Dxe/Zorvane\n"
    "link\tzorvane_driver\tzorvane_debug_build_settings\n"
    "link\tzorvane_driver\t$<LINK_ONLY:zorvane_debugport>\n"
    "target\tzorvane_driver_default\tMODULE_LIBRARY\t.\n"
    "source\tzorvane_driver_default\tPlatform/Pool.cpp\n"
    "source\tzorvane_driver_default\tCpu/Dxe/Zorvane/ImageEntry.cpp\n"
    "target\tzorvane_sim_backend\tOBJECT_LIBRARY\tSimulator/Backend\n"
    "target\tzorvane_sim_hardware\tSTATIC_LIBRARY\tSimulator/Hardware\n"
    "source\tzorvane_sim_hardware\t$<TARGET_OBJECTS:zorvane_sim_backend>\n"
    "target\tzorvane_platform_pool_test\tEXECUTABLE\tTests/Platform\n"
    "link\tzorvane_platform_pool_test\tzorvane_driver\n"
    "link\tzorvane_platform_pool_test\tzorvane_sim_hardware\n"
    "link\tzorvane_platform_pool_test\tGTest::gtest_main\n";

// A change to the layered graph and the verdict it must bring. The planted lines use the graph's
// tab-separated format and name targets already declared there, so the parser appends the new link
// or source to the existing target.
struct LinkCase {
  const char* name;
  std::string planted;  // lines added to the layered graph
  const char* offender;  // the one target reported (not those above it), or null for none
};

TEST(LayerRulesTest, ALinkIsFollowedThroughEveryTargetItReaches) {
  // Most cases hit a target that others depend on, which tests that the violation is reported
  // once, where it arises. With zorvane_platform linked to zorvane_debugport,
  // zorvane_debug_build_settings_objects reaches the debug port as well, but zorvane_platform lies
  // on its chain and already forbids it. That case also closes a cycle, as the debug port links
  // the platform. GTest::gtest is reported because the graph has no such target, while the test
  // executable may link GTest::gtest_main because Tests has no rule.
  const LinkCase cases[] = {
      {"the layered graph", "", nullptr},
      {"the platform links the debug port", "link\tzorvane_platform\tzorvane_debugport\n",
       "zorvane_platform"},
      {"the binding reaches the simulator through its objects",
       "link\tzorvane_debug_build_settings_objects\t$<LINK_ONLY:zorvane_sim_hardware>\n",
       "zorvane_debug_build_settings_objects"},
      {"a library links the driver", "link\tzorvane_debugport\tzorvane_driver\n",
       "zorvane_debugport"},
      {"the driver takes the simulator's objects",
       "source\tzorvane_driver\t$<TARGET_OBJECTS:zorvane_sim_backend>\n", "zorvane_driver"},
      {"a library links a host library", "link\tzorvane_debugport\tGTest::gtest\n",
       "zorvane_debugport"},
      {"the driver's shared object is built with a simulator source",
       "source\tzorvane_driver_default\tSimulator/Backend/ArchBus.cpp\n",
       "zorvane_driver_default"},
      {"the platform unit is built with a library source",
       "source\tzorvane_platform\tLibrary/DebugPort/DebugPort.cpp\n", "zorvane_platform"},
  };
  for (const LinkCase& c : cases) {
    // `planted` is a std::string so that the character array can be joined to it with +.
    const std::vector<Violation> violations =
        FindLinkViolations(ParseTargetGraph(kLayeredGraph + c.planted));
    if (c.offender == nullptr) {
      EXPECT_TRUE(violations.empty()) << c.name << Describe(violations);
      continue;
    }
    // Exactly one: a second violation would mean that a target further up the chain had repeated
    // the report.
    ASSERT_EQ(violations.size(), 1u) << c.name << Describe(violations);
    EXPECT_EQ(violations[0].where, c.offender) << c.name << Describe(violations);
  }
}

// The chain starts with the reported target itself and ends with the forbidden one, so even a
// direct link shows two names.
TEST(LayerRulesTest, ALinkViolationShowsTheChainThatLeadsThere) {
  const std::vector<Violation> violations = FindLinkViolations(ParseTargetGraph(
      std::string(kLayeredGraph) + "link\tzorvane_platform\tzorvane_debugport\n"));
  ASSERT_EQ(violations.size(), 1u) << Describe(violations);
  EXPECT_EQ(violations[0].what,
            "links zorvane_debugport (Library/DebugPort/) through zorvane_platform -> "
            "zorvane_debugport, but Platform/ may link only Platform/");
}

// --- The tree itself --------------------------------------------------------------------------

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives empty text
  // rather than an error, which is why the target graph's test checks for that.
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// Checks every source (.h, .cpp) under each of `folders` of the tree. A scan of the wrong folder
// would find nothing to object to, so each must hold sources.
void ExpectNoViolationsUnder(std::initializer_list<const char*> folders, IncludeCheck check) {
  const std::filesystem::path tree = ZORVANE_SOURCE_DIR;
  // Gathered over all folders and asserted once at the end, so that a single run lists every
  // violation found.
  std::vector<Violation> violations;
  for (const char* folder : folders) {
    int files = 0;
    // Throws if the folder does not exist, so a renamed folder fails the test instead of being
    // skipped.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree / folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) {
        continue;
      }
      // The checks choose their rule by the leading folder, so the path must be relative to the
      // tree with forward slashes. An absolute path would match no rule and pass unchecked.
      const std::string path = entry.path().lexically_relative(tree).generic_string();
      for (Violation& violation : check(path, ReadFile(entry.path()))) {
        violations.push_back(std::move(violation));
      }
      // Counts only files that were really checked; other files and directories have been skipped
      // above.
      ++files;
    }
    EXPECT_GT(files, 0) << "no sources read under " << folder << "/";
  }
  EXPECT_TRUE(violations.empty()) << Describe(violations);
}

TEST(LayeringTest, TheDriverSourcesIncludeOnlyTheLayersBelowThem) {
  // These are the folders that have a driver rule. A folder without one would yield no violations
  // whatever it includes, so a new layer has to be added to the rules as well as here.
  ExpectNoViolationsUnder({"Platform", "Library", "Cpu"}, FindIncludeViolations);
}

TEST(LayeringTest, TheSimulatorFoldersIncludeOnlyTheFoldersBelowThem) {
  // Each folder with a simulator rule is named on its own instead of scanning Simulator/ as a
  // whole, so the demand for at least one source applies to each of them.
  ExpectNoViolationsUnder({"Simulator/Description", "Simulator/Hardware", "Simulator/Firmware",
                           "Simulator/Hii", "Simulator/Backend", "Simulator/Machine"},
                          FindSimulatorIncludeViolations);
}

TEST(LayeringTest, TheDriverTargetsLinkOnlyTheLayersBelowThem) {
  const std::string text = ReadFile(ZORVANE_TARGET_GRAPH);
  // Empty text would parse to an empty graph, which has no violations, so the test stops here
  // instead of passing or piling up failures below.
  ASSERT_FALSE(text.empty()) << "the build wrote no target graph at " << ZORVANE_TARGET_GRAPH;
  const TargetGraph graph = ParseTargetGraph(text);
  // The graph must hold the driver's units and what they must not reach, or the check is empty.
  for (const char* name : {"zorvane_platform", "zorvane_debug_build_settings", "zorvane_debugport",
                           "zorvane_hiilib", "zorvane_driver", "zorvane_sim_hardware"}) {
    // EXPECT, so that one run names each missing target.
    EXPECT_TRUE(graph.contains(name)) << name << " is not in " << ZORVANE_TARGET_GRAPH;
  }
  // The driver's shared object of every profile the build was configured for.
  EXPECT_TRUE(std::any_of(graph.begin(), graph.end(), [](const auto& entry) {
    // The trailing underscore leaves out zorvane_driver, the static library, and the type leaves
    // out other kinds of target that share the prefix. One match is enough.
    return entry.first.starts_with("zorvane_driver_") && entry.second.type == "MODULE_LIBRARY";
  })) << "no driver shared object in " << ZORVANE_TARGET_GRAPH;
  // Targets in folders without a rule, such as the simulator's and the tests', are skipped as
  // starting points but still count as forbidden when a driver target reaches them.
  const std::vector<Violation> violations = FindLinkViolations(graph);
  EXPECT_TRUE(violations.empty()) << Describe(violations);
}

}  // namespace
}  // namespace zorvane::layering
