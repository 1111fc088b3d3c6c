// The blocks the pool releases, with their bytes as they were at release, and the blocks of one
// collection pass among them: its last releases are the total line (100 bytes), the eight
// tables in allocation order (mNumberofCpus x 100 bytes each) and the handle cell (8 bytes); or,
// where the profile keeps them in one block (PcdCollectionBuffersInOneBlock), that block alone:
// the handle cell, the total line and the eight tables, one after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Simulator/Firmware/Pool.h"
#include "Tests/Cpu/Dxe/Zorvane/ExpectedProcessorLines.h"

namespace zorvane::test {

struct FreedBlock {
  size_t size = 0;
  uint64_t allocation_number = 0;
  std::vector<std::byte> bytes;
};

// Collects every release of `pool` for its lifetime.
class FreedBlocks {
 public:
  explicit FreedBlocks(sim::SimulatedPool& pool);
  ~FreedBlocks();
  FreedBlocks(const FreedBlocks&) = delete;
  FreedBlocks& operator=(const FreedBlocks&) = delete;

  [[nodiscard]] const std::vector<FreedBlock>& Blocks() const { return blocks_; }
  // A pool observer that appends to `blocks`, for BootOptions.
  [[nodiscard]] static sim::PoolFreeObserver Into(std::vector<FreedBlock>& blocks);

 private:
  sim::SimulatedPool& pool_;
  std::vector<FreedBlock> blocks_;
};

struct PassBlocks {
  std::u16string total_line;
  std::vector<std::vector<std::u16string>> tables;  // [table][row]
  std::optional<uint64_t> handle_cell;             // its content, when the cell was released
};

enum class PassLayout {
  kSeparateBlocks,  // ten blocks (nine when the pass stopped before the handle cell)
  kOneBlock,        // one block, released last
};

// The pass's blocks at the end of `blocks`, checked for size and order; fails the test and gives
// nothing when they are not there. `with_handle_cell`: whether the pass got as far as the cell
// (in one block the cell is always there).
[[nodiscard]] std::optional<PassBlocks> FindPassBlocks(
    const std::vector<FreedBlock>& blocks, size_t processors, bool with_handle_cell,
    PassLayout layout = PassLayout::kSeparateBlocks);

// Row by row, every table against the expected lines.
void ExpectTables(const PassBlocks& pass, const std::vector<ProcessorLines>& expected);

}  // namespace zorvane::test
