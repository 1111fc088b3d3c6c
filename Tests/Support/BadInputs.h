// The inputs of Tests/BadInputs/ (README there): data that once broke a part, kept as regression
// cases. Tests/CMakeLists.txt gives every test the folder's path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvane::test {

[[nodiscard]] inline std::filesystem::path BadInputPath(const std::string& name) {
  return std::filesystem::path(ZORVANE_BAD_INPUTS_DIR) / name;
}

[[nodiscard]] inline std::vector<uint8_t> ReadBadInput(const std::string& name) {
  std::ifstream file(BadInputPath(name), std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot open the bad input " + BadInputPath(name).string());
  }
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace zorvane::test
