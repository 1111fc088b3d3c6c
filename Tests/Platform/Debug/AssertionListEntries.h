// The entries of a list of NUL-separated texts (Platform/Debug/AssertionSite.h), as the list's
// own bytes give them.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace zorvane::test {

template <size_t Size>
std::vector<std::string> ListEntries(const char (&list)[Size]) {
  std::vector<std::string> entries;
  for (const char* entry = list; entry < list + Size; entry += std::strlen(entry) + 1) {
    entries.emplace_back(entry);
  }
  return entries;
}

}  // namespace zorvane::test
