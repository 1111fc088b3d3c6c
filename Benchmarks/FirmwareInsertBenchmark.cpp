// `zorvane firmware insert` on Debian's 4 MB OVMF image: Zorvane.ffs into the DXE volume, which
// sits in an LZMA section, so the time is that of decoding, encoding again and reading the result
// back. Also the pieces: reading the image (one LZMA decode) and encoding the decoded data.
#include <benchmark/benchmark.h>

#include "Tools/FirmwareVolume/FirmwareFileInsert.h"
#include "Tools/FirmwareVolume/FirmwareImage.h"
#include "Tools/FirmwareVolume/LzmaSection.h"
#include "Tools/Ovmf/OvmfBoot.h"

namespace {

using namespace zorvane::firmware;

struct Inputs {
  Bytes flash = ReadWholeFile(zorvane::ovmf::FindOvmfFirmware().code);
  Bytes ffs = ReadWholeFile(ZORVANE_QEMU_Q35_FFS);
};

const Inputs& TheInputs() {
  static const Inputs inputs;
  return inputs;
}

void BM_InsertIntoOvmf(benchmark::State& state) {
  const Inputs& inputs = TheInputs();
  for (auto _ : state) {
    InsertResult result = InsertFirmwareFile(inputs.flash, inputs.ffs, {});
    benchmark::DoNotOptimize(result.flash.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * inputs.flash.size()));
}
BENCHMARK(BM_InsertIntoOvmf)->Unit(benchmark::kMillisecond)->MinTime(5.0);

void BM_ReadOvmf(benchmark::State& state) {
  const Inputs& inputs = TheInputs();
  for (auto _ : state) {
    FirmwareImage image = ReadFirmwareImage(inputs.flash);
    benchmark::DoNotOptimize(image.volumes.data());
  }
}
BENCHMARK(BM_ReadOvmf)->Unit(benchmark::kMillisecond);

void BM_EncodeOvmfDxeAndPeiVolumes(benchmark::State& state) {
  const FirmwareImage image = ReadFirmwareImage(TheInputs().flash);
  const FirmwareSection& lzma = image.volumes.at(0).files.at(0).sections.at(0);
  const LzmaAloneHeader like{
      .Properties = 0x5D, .DictionarySize = 1u << 24, .UncompressedSize = lzma.decoded.size()};
  for (auto _ : state) {
    Bytes encoded = EncodeLzmaAlone(lzma.decoded, like);
    benchmark::DoNotOptimize(encoded.data());
    state.counters["compressed_bytes"] = static_cast<double>(encoded.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lzma.decoded.size()));
}
BENCHMARK(BM_EncodeOvmfDxeAndPeiVolumes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
