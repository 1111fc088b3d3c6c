// The one-way layers of the driver's code (and of the simulator's folders), and the checks that
// find a dependency against them.
//
// Driver code may depend only on the layers below it: Platform/ on itself; Library/ on Platform/
// and Library/; Cpu/ on those and Cpu/. Nothing of the driver depends on the simulator, the
// tool, the tests or any other host code, by an include or by a link. A dependency is checked
// where it is written: the includes in the sources, and the build's target graph, which the
// build writes as it is configured (cmake/ZorvaneTargetGraph.cmake).
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::layering {

// The tree's top folder `path` (relative to the tree) lies in: "Platform" for
// "Platform/Debug/Debug.h"; "" for a path without a folder.
[[nodiscard]] std::string TopFolder(std::string_view path);

// The top folders code in `top_folder` may depend on, or null for a folder without a rule (host
// code: the simulator, the tool, the tests, ...).
[[nodiscard]] const std::set<std::string>* AllowedFolders(std::string_view top_folder);

// Only these headers of the toolchain: driver code is freestanding.
[[nodiscard]] bool IsFreestandingHeader(std::string_view header);

struct Violation {
  std::string where;  // "Platform/Pool.cpp:4", or a target's name
  std::string what;   // "includes Library/DebugPort/DebugPort.h"
};

// The includes of one source file (`path` relative to the tree) that its layer does not allow.
[[nodiscard]] std::vector<Violation> FindIncludeViolations(std::string_view path,
                                                           std::string_view text);

// The simulator's folders are layered too: Description/ (what a machine is, as data) at the
// bottom; Hardware/, Firmware/ and Hii/ built from it; Backend/ on the hardware; Machine/, which
// composes them all, on top. A file under Simulator/ may include, of the simulator, only its own
// folder and the folders below it; anything outside the simulator is the driver rules' concern
// or host code's to use.
[[nodiscard]] std::vector<Violation> FindSimulatorIncludeViolations(std::string_view path,
                                                                    std::string_view text);

struct Target {
  std::string type;                  // CMake's: STATIC_LIBRARY, MODULE_LIBRARY, ...
  std::string folder;                // where it is defined, relative to the tree; "." at the top
  std::vector<std::string> links;    // link items, as written
  std::vector<std::string> sources;  // source files relative to the tree, and $<...> items
};

// Targets by name, as cmake/ZorvaneTargetGraph.cmake writes them.
using TargetGraph = std::map<std::string, Target>;

[[nodiscard]] TargetGraph ParseTargetGraph(std::string_view text);

// Every target of a layer with a rule (and every target built from driver sources at the top of
// the tree, the driver's shared objects) whose sources or links, followed through every target
// they reach, lie in a folder its layer does not allow, or that links something that is not a
// target of the tree.
[[nodiscard]] std::vector<Violation> FindLinkViolations(const TargetGraph& graph);

}  // namespace zorvane::layering
