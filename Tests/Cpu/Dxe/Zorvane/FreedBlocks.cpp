#include "Tests/Cpu/Dxe/Zorvane/FreedBlocks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zorvane::test {
namespace {

constexpr size_t kTotalLineBytes = 100;
constexpr size_t kRowBytes = 100;
constexpr size_t kHandleCellBytes = 8;

}  // namespace

sim::PoolFreeObserver FreedBlocks::Into(std::vector<FreedBlock>& blocks) {
  return [&blocks](const sim::PoolBlock& block, std::span<const std::byte> bytes) {
    blocks.push_back({block.size, block.allocation_number, {bytes.begin(), bytes.end()}});
  };
}

FreedBlocks::FreedBlocks(sim::SimulatedPool& pool) : pool_(pool) {
  pool_.SetFreeObserver(Into(blocks_));
}

FreedBlocks::~FreedBlocks() { pool_.SetFreeObserver(nullptr); }

std::optional<PassBlocks> FindPassBlocks(const std::vector<FreedBlock>& blocks, size_t processors,
                                         bool with_handle_cell) {
  const size_t count = 1 + kTableCount + (with_handle_cell ? 1 : 0);
  if (blocks.size() < count) {
    ADD_FAILURE() << "only " << blocks.size() << " blocks were released; the pass frees "
                  << count;
    return std::nullopt;
  }
  const FreedBlock* pass = blocks.data() + (blocks.size() - count);

  if (pass[0].size != kTotalLineBytes) {
    ADD_FAILURE() << "the total line's block has " << pass[0].size << " bytes";
    return std::nullopt;
  }
  PassBlocks result;
  result.total_line = RowText(pass[0].bytes, 0);
  for (size_t table = 0; table < kTableCount; ++table) {
    const FreedBlock& block = pass[1 + table];
    if (block.size != processors * kRowBytes) {
      ADD_FAILURE() << kTableNames[table] << " has " << block.size << " bytes, not "
                    << processors * kRowBytes;
      return std::nullopt;
    }
    if (table > 0 && block.allocation_number <= pass[table].allocation_number) {
      ADD_FAILURE() << kTableNames[table] << " was not released in allocation order";
    }
    std::vector<std::u16string> rows;
    for (size_t row = 0; row < processors; ++row) {
      rows.push_back(RowText(block.bytes, row));
    }
    result.tables.push_back(std::move(rows));
  }
  if (with_handle_cell) {
    const FreedBlock& cell = pass[1 + kTableCount];
    if (cell.size != kHandleCellBytes) {
      ADD_FAILURE() << "the handle cell has " << cell.size << " bytes";
      return std::nullopt;
    }
    uint64_t handle = 0;
    std::memcpy(&handle, cell.bytes.data(), sizeof handle);
    result.handle_cell = handle;
  }
  return result;
}

void ExpectTables(const PassBlocks& pass, const std::vector<ProcessorLines>& expected) {
  ASSERT_EQ(pass.tables.size(), static_cast<size_t>(kTableCount));
  for (size_t table = 0; table < kTableCount; ++table) {
    ASSERT_EQ(pass.tables[table].size(), expected.size()) << kTableNames[table];
    for (size_t row = 0; row < expected.size(); ++row) {
      EXPECT_EQ(Narrow(pass.tables[table][row]), Narrow(expected[row][table]))
          << kTableNames[table] << " row " << row;
    }
  }
}

}  // namespace zorvane::test
