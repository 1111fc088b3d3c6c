#include "Tests/Layering/LayerRules.h"

#include <filesystem>
#include <regex>
#include <sstream>

namespace zorvane::layering {

namespace {

const std::map<std::string, std::set<std::string>, std::less<>>& Rules() {
  static const std::map<std::string, std::set<std::string>, std::less<>> rules = {
      {"Platform", {"Platform"}},
      {"Library", {"Platform", "Library"}},
      {"Cpu", {"Platform", "Library", "Cpu"}},
  };
  return rules;
}

// The simulator folders each simulator folder may include (LayerRules.h).
const std::map<std::string, std::set<std::string>, std::less<>>& SimulatorRules() {
  static const std::map<std::string, std::set<std::string>, std::less<>> rules = {
      {"Description", {"Description"}},
      {"Hardware", {"Description", "Hardware"}},
      {"Firmware", {"Description", "Firmware"}},
      {"Hii", {"Description", "Hii"}},
      {"Backend", {"Description", "Hardware", "Backend"}},
      {"Machine", {"Description", "Hardware", "Firmware", "Hii", "Backend", "Machine"}},
  };
  return rules;
}

constexpr std::string_view kSimulator = "Simulator/";

// The simulator folder `path` lies in: "Hardware" for "Simulator/Hardware/Uart16550.h"; "" for a
// path outside the simulator.
std::string SimulatorFolder(std::string_view path) {
  return path.starts_with(kSimulator) ? TopFolder(path.substr(kSimulator.size())) : std::string();
}

// A target at the top of the tree built from driver sources is the driver itself.
const std::set<std::string>& DriverFolders() { return Rules().at("Cpu"); }

std::string Normalized(const std::filesystem::path& path) {
  return path.lexically_normal().generic_string();
}

// The path an include names, relative to the tree: the tree's includes are written from its
// top, except a relative one ("./x.h", "../x.h"), which starts at the including file's folder.
std::string IncludedPath(std::string_view including_file, const std::string& name) {
  if (name.starts_with("./") || name.starts_with("../")) {
    return Normalized(std::filesystem::path(including_file).parent_path() / name);
  }
  return name;
}

std::string Joined(const std::set<std::string>& folders, std::string_view prefix = "") {
  std::string text;
  for (const std::string& folder : folders) {
    text += (text.empty() ? "" : ", ") + std::string(prefix) + folder + "/";
  }
  return text;
}

struct Include {
  std::string where;     // "Platform/Pool.cpp:4"
  bool angled = false;   // <...> rather than "..."
  std::string included;  // as the include names it, or relative to the tree for a "..." one
};

// The includes of one source file (`path` relative to the tree), commented-out ones excepted.
std::vector<Include> IncludesOf(std::string_view path, std::string_view text) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> includes;
  std::istringstream lines{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::smatch match;
    if (!std::regex_search(line, match, kInclude)) {
      continue;
    }
    const bool angled = match[1] == "<";
    includes.push_back({std::string(path) + ":" + std::to_string(number), angled,
                        angled ? match[2].str() : IncludedPath(path, match[2])});
  }
  return includes;
}

// The top folder of a folder (relative to the tree): "Cpu" for "Cpu/Dxe/Zorvane".
std::string TopOfFolder(const std::string& folder) { return TopFolder(folder + "/"); }

// The layer rule of a target: its folder's, or the driver's for a target at the top of the tree
// with a driver source.
const std::set<std::string>* RuleOf(const Target& target) {
  if (const std::set<std::string>* allowed = AllowedFolders(TopOfFolder(target.folder))) {
    return allowed;
  }
  if (target.folder == ".") {
    for (const std::string& source : target.sources) {
      if (AllowedFolders(TopFolder(source)) != nullptr) {
        return &DriverFolders();
      }
    }
  }
  return nullptr;
}

// The names of the tree's targets that a link item or a $<TARGET_OBJECTS:...> source names.
std::vector<std::string> NamedTargets(const TargetGraph& graph, const std::string& item) {
  static const std::regex kName("[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(item.begin(), item.end(), kName);
       it != std::sregex_iterator(); ++it) {
    if (graph.contains(it->str())) {
      names.push_back(it->str());
    }
  }
  return names;
}

std::vector<std::string> DirectDependencies(const TargetGraph& graph, const Target& target) {
  std::vector<std::string> names;
  for (const std::string& item : target.links) {
    for (std::string& name : NamedTargets(graph, item)) {
      names.push_back(std::move(name));
    }
  }
  for (const std::string& item : target.sources) {
    if (item.starts_with("$<")) {
      for (std::string& name : NamedTargets(graph, item)) {
        names.push_back(std::move(name));
      }
    }
  }
  return names;
}

// Every target `start` reaches, with the chain of targets that leads there (start first).
std::map<std::string, std::vector<std::string>> Reached(const TargetGraph& graph,
                                                        const std::string& start) {
  std::map<std::string, std::vector<std::string>> chains;
  std::vector<std::string> pending = {start};
  chains[start] = {start};
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    for (const std::string& next : DirectDependencies(graph, graph.at(name))) {
      if (!chains.contains(next)) {
        chains[next] = chains[name];
        chains[next].push_back(next);
        pending.push_back(next);
      }
    }
  }
  chains.erase(start);
  return chains;
}

bool Forbids(const std::set<std::string>& allowed, const Target& target) {
  return target.folder != "." && !allowed.contains(TopOfFolder(target.folder));
}

// Only the first forbidden target on a chain is reported, and only at the target the chain
// starts from when no target on the way forbids it as well: that one reports it, once.
bool ReportedElsewhere(const TargetGraph& graph, const std::set<std::string>& allowed,
                       const std::vector<std::string>& chain) {
  const Target& reached = graph.at(chain.back());
  for (size_t i = 1; i + 1 < chain.size(); ++i) {
    const Target& on_the_way = graph.at(chain[i]);
    if (Forbids(allowed, on_the_way)) {
      return true;
    }
    const std::set<std::string>* rule = RuleOf(on_the_way);
    if (rule != nullptr && Forbids(*rule, reached)) {
      return true;
    }
  }
  return false;
}

std::string ChainText(const std::vector<std::string>& chain) {
  std::string text;
  for (const std::string& name : chain) {
    text += (text.empty() ? "" : " -> ") + name;
  }
  return text;
}

}  // namespace

std::string TopFolder(std::string_view path) {
  const size_t slash = path.find('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

const std::set<std::string>* AllowedFolders(std::string_view top_folder) {
  const auto rule = Rules().find(top_folder);
  return rule == Rules().end() ? nullptr : &rule->second;
}

bool IsFreestandingHeader(std::string_view header) {
  return header == "stdint.h" || header == "stddef.h" || header == "stdarg.h";
}

std::vector<Violation> FindIncludeViolations(std::string_view path, std::string_view text) {
  std::vector<Violation> violations;
  const std::set<std::string>* allowed = AllowedFolders(TopFolder(path));
  if (allowed == nullptr) {
    return violations;
  }
  for (const Include& include : IncludesOf(path, text)) {
    if (include.angled) {
      if (!IsFreestandingHeader(include.included)) {
        violations.push_back({include.where, "includes <" + include.included +
                                                 ">, which is not one of the freestanding "
                                                 "<stdint.h>, <stddef.h>, <stdarg.h>"});
      }
      continue;
    }
    // A header without a folder is the build's own (ZorvaneProfile.h) or a neighbour.
    const std::string folder = TopFolder(include.included);
    if (!folder.empty() && !allowed->contains(folder)) {
      violations.push_back({include.where, "includes " + include.included + ", but code under " +
                                               TopFolder(path) + "/ may include only " +
                                               Joined(*allowed)});
    }
  }
  return violations;
}

std::vector<Violation> FindSimulatorIncludeViolations(std::string_view path,
                                                      std::string_view text) {
  std::vector<Violation> violations;
  const auto rule = SimulatorRules().find(SimulatorFolder(path));
  if (rule == SimulatorRules().end()) {
    return violations;
  }
  for (const Include& include : IncludesOf(path, text)) {
    const std::string folder = include.angled ? std::string() : SimulatorFolder(include.included);
    if (!folder.empty() && !rule->second.contains(folder)) {
      violations.push_back({include.where, "includes " + include.included + ", but code under " +
                                               std::string(kSimulator) + rule->first +
                                               "/ may include of the simulator only " +
                                               Joined(rule->second, kSimulator)});
    }
  }
  return violations;
}

TargetGraph ParseTargetGraph(std::string_view text) {
  TargetGraph graph;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) {
      fields.push_back(field);
    }
    if (fields.size() == 4 && fields[0] == "target") {
      graph[fields[1]].type = fields[2];
      graph[fields[1]].folder = fields[3];
    } else if (fields.size() == 3 && fields[0] == "link") {
      graph[fields[1]].links.push_back(fields[2]);
    } else if (fields.size() == 3 && fields[0] == "source") {
      graph[fields[1]].sources.push_back(fields[2]);
    }
  }
  return graph;
}

std::vector<Violation> FindLinkViolations(const TargetGraph& graph) {
  std::vector<Violation> violations;
  for (const auto& [name, target] : graph) {
    const std::set<std::string>* allowed = RuleOf(target);
    if (allowed == nullptr) {
      continue;
    }
    const std::string layer =
        target.folder == "." ? "the driver" : TopOfFolder(target.folder) + "/";
    for (const std::string& source : target.sources) {
      if (!source.starts_with("$<") && !allowed->contains(TopFolder(source))) {
        violations.push_back({name, "builds " + source + ", but a target of " + layer +
                                        " is built only from " + Joined(*allowed)});
      }
    }
    for (const std::string& item : target.links) {
      // "::@(<directory>)" and "::@" enclose the items a folder links to a target defined in
      // another: markers of CMake's, not items.
      if (!item.starts_with("::@") && NamedTargets(graph, item).empty()) {
        violations.push_back({name, "links " + item + ", which is not a target of the tree"});
      }
    }
    for (const auto& [reached, chain] : Reached(graph, name)) {
      const Target& target_reached = graph.at(reached);
      if (Forbids(*allowed, target_reached) && !ReportedElsewhere(graph, *allowed, chain)) {
        violations.push_back({name, "links " + reached + " (" + target_reached.folder +
                                        "/) through " + ChainText(chain) + ", but " + layer +
                                        " may link only " + Joined(*allowed)});
      }
    }
  }
  return violations;
}

}  // namespace zorvane::layering
