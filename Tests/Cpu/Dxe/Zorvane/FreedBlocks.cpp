/*
 * Records pool releases and turns the last ones into the text rows of a collection pass. The
 * observer copies each block's bytes on release; FindPassBlocks then counts back from the end of
 * that record, so earlier releases do not matter, and checks sizes before it decodes anything.
 * ExpectTables compares the decoded rows with the expected lines.
 */
#include "Tests/Cpu/Dxe/Zorvane/FreedBlocks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zorvane::test {
namespace {

// Equal to a row's size, which lets RowText read the total line as row 0 of a one-row table.
constexpr size_t kTotalLineBytes = 100;
constexpr size_t kRowBytes = 100;
constexpr size_t kHandleCellBytes = 8;

// Copies the bytes because the buffer promises no alignment for a 64-bit read. The caller must
// have checked that eight bytes follow the offset.
uint64_t HandleAt(const std::vector<std::byte>& bytes, size_t offset) {
  uint64_t handle = 0;
  std::memcpy(&handle, bytes.data() + offset, sizeof handle);
  return handle;
}

std::vector<std::u16string> Rows(std::span<const std::byte> table, size_t processors) {
  std::vector<std::u16string> rows;
  for (size_t row = 0; row < processors; ++row) {
    rows.push_back(RowText(table, row));
  }
  return rows;
}

// The handle cell, the total line and the tables, one after another in the last block.
std::optional<PassBlocks> FindOneBlock(const std::vector<FreedBlock>& blocks, size_t processors) {
  // For 4 processors this is 8 + 100 + 8 x 4 x 100 = 3308 bytes.
  const size_t expected = kHandleCellBytes + kTotalLineBytes + kTableCount * processors * kRowBytes;
  if (blocks.empty() || blocks.back().size != expected) {
    ADD_FAILURE() << "the last released block has "
                  << (blocks.empty() ? 0 : blocks.back().size) << " bytes, not the pass's "
                  << expected;
    return std::nullopt;
  }
  const std::span<const std::byte> bytes(blocks.back().bytes);
  PassBlocks result;
  result.handle_cell = HandleAt(blocks.back().bytes, 0);
  result.total_line = RowText(bytes.subspan(kHandleCellBytes, kTotalLineBytes), 0);
  for (size_t table = 0; table < kTableCount; ++table) {
    const size_t table_bytes = processors * kRowBytes;
    // With 4 processors a table takes 400 bytes, so table 2 starts at 108 + 2 x 400 = 908.
    result.tables.push_back(
        Rows(bytes.subspan(kHandleCellBytes + kTotalLineBytes + table * table_bytes, table_bytes),
             processors));
  }
  return result;
}

}  // namespace

// The observer keeps a reference to the vector, which must therefore outlive it.
sim::PoolFreeObserver FreedBlocks::Into(std::vector<FreedBlock>& blocks) {
  return [&blocks](const sim::PoolBlock& block, std::span<const std::byte> bytes) {
    blocks.push_back({block.size, block.allocation_number, {bytes.begin(), bytes.end()}});
  };
}

FreedBlocks::FreedBlocks(sim::SimulatedPool& pool) : pool_(pool) {
  pool_.SetFreeObserver(Into(blocks_));
}

// Detaches the observer before the vector it appends to is destroyed; the pool must still exist
// here.
FreedBlocks::~FreedBlocks() { pool_.SetFreeObserver(nullptr); }

std::optional<PassBlocks> FindPassBlocks(const std::vector<FreedBlock>& blocks, size_t processors,
                                         bool with_handle_cell, PassLayout layout) {
  if (layout == PassLayout::kOneBlock) {
    return FindOneBlock(blocks, processors);
  }
  const size_t count = 1 + kTableCount + (with_handle_cell ? 1 : 0);
  if (blocks.size() < count) {
    ADD_FAILURE() << "only " << blocks.size() << " blocks were released; the pass frees "
                  << count;
    return std::nullopt;
  }
  // With 12 recorded blocks and a count of 10, the pass starts at index 2.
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
    // Tables start at pass[1], so pass[table] is the table before this one. A wrong order fails
    // the test, but the rows are still read.
    if (table > 0 && block.allocation_number <= pass[table].allocation_number) {
      ADD_FAILURE() << kTableNames[table] << " was not released in allocation order";
    }
    result.tables.push_back(Rows(block.bytes, processors));
  }
  if (with_handle_cell) {
    const FreedBlock& cell = pass[1 + kTableCount];
    if (cell.size != kHandleCellBytes) {
      ADD_FAILURE() << "the handle cell has " << cell.size << " bytes";
      return std::nullopt;
    }
    result.handle_cell = HandleAt(cell.bytes, 0);
  }
  return result;
}

// The size assertions return early, which keeps the indexing below in range. The pass is indexed
// by table and then row, the expected lines by row and then table.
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
