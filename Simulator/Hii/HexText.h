// "0x1F"-style numbers for the database's and the browser's error texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zorvane::sim {

[[nodiscard]] inline std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace zorvane::sim
