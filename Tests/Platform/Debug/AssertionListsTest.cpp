// The two lists of Platform/Debug/AssertionSite.h against the driver's sources: a listed file is
// an asserting file of the tree, and a listed text is the text of an assertion in one of them.
// An entry nothing uses any more only costs the image bytes, so this is where it shows. (A text
// or file missing from a list still reports correctly, by the longer form.)
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Debug/AssertionSite.h"
#include "Tests/Platform/Debug/AssertionListEntries.h"

namespace {

using zorvane::test::ListEntries;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The driver's sources by file name. A site knows its file by name alone, so a listed name must
// be unique among them.
std::multimap<std::string, std::filesystem::path> DriverSources() {
  std::multimap<std::string, std::filesystem::path> sources;
  for (const char* folder : {"Cpu", "Library", "Platform"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(ZORVANE_SOURCE_DIR) / folder)) {
      const std::filesystem::path& path = entry.path();
      if (path.extension() == ".cpp" || path.extension() == ".h") {
        sources.emplace(path.filename().string(), path);
      }
    }
  }
  return sources;
}

// The texts the assertions of Source report: ASSERT's expression, ASSERT_NOT_NULL's pointer, the
// text given to the two named forms, and the status assertions' fixed texts (from Debug.h).
std::set<std::string> AssertedTexts(const std::string& source, const std::string& debug_header) {
  std::set<std::string> texts;
  const std::regex forms[] = {
      std::regex(R"re(\bASSERT\((.*)\);)re"),
      std::regex(R"re(\bASSERT_NOT_NULL\((\w+)\);)re"),
      std::regex(R"re(ZORVANE_ASSERT_(?:TEXT|NOT_NULL_NAMED)\(.*, "([^"]*)"\);)re"),
  };
  for (const std::regex& form : forms) {
    for (std::sregex_iterator match(source.begin(), source.end(), form), end; match != end;
         ++match) {
      texts.insert((*match)[1]);
    }
  }
  // The two status assertions report a fixed text, which Debug.h gives.
  const std::pair<const char*, const char*> fixed_texts[] = {
      {"ASSERT_RETURN_ERROR(", R"re(#define ASSERT_RETURN_ERROR[^"]*"([^"]*)")re"},
      {"ASSERT_EFI_ERROR(", R"re(#define ZORVANE_STATUS_ASSERTION_TEXT "([^"]*)")re"},
  };
  for (const auto& [macro, definition] : fixed_texts) {
    std::smatch fixed;
    if (source.find(macro) != std::string::npos &&
        std::regex_search(debug_header, fixed, std::regex(definition))) {
      texts.insert(fixed[1]);
    }
  }
  return texts;
}

TEST(AssertionListsTest, EveryEntryIsUsedByTheDriver) {
  const std::multimap<std::string, std::filesystem::path> sources = DriverSources();
  const std::string debug_header = ReadFile(sources.find("Debug.h")->second);
  std::set<std::string> asserted;
  for (const std::string& file : ListEntries(ASSERTION_FILE_NAMES)) {
    const auto source = sources.find(file);
    if (source == sources.end()) {
      ADD_FAILURE() << file << " is listed but is no source of the driver";
      continue;
    }
    EXPECT_EQ(sources.count(file), 1u) << file << " names more than one source";
    const std::set<std::string> texts = AssertedTexts(ReadFile(source->second), debug_header);
    const bool asserts_status =
        ReadFile(source->second).find("ASSERT_EFI_ERROR(") != std::string::npos;
    EXPECT_TRUE(!texts.empty() || asserts_status) << file << " is listed but asserts nothing";
    asserted.insert(texts.begin(), texts.end());
  }
  for (const std::string& text : ListEntries(ASSERTION_TEXTS)) {
    EXPECT_TRUE(asserted.contains(text))
        << "\"" << text << "\" is listed but no assertion of a listed file reports it";
  }
}

}  // namespace
