// The machine description reader on descriptions of many processor entries: the parse, its
// repeated-field check and the reading of every entry grow in proportion to the entries (they
// once grew with their square: 11 s for 200,000 entries).
#include <benchmark/benchmark.h>

#include <string>

#include "Simulator/Description/MachineDescriptionReader.h"

namespace {

std::string EmptyEntries(int64_t count) {
  std::string text = R"({"processors":[)";
  for (int64_t entry = 0; entry < count; ++entry) {
    text += entry == 0 ? "{}" : ",{}";
  }
  return text + "]}";
}

void BM_ReadEmptyEntries(benchmark::State& state) {
  const std::string text = EmptyEntries(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(zorvane::sim::ParseMachineDescription(text, "bench.json"));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadEmptyEntries)
    ->Arg(10'000)
    ->Arg(200'000)
    ->Arg(int64_t{1} << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
