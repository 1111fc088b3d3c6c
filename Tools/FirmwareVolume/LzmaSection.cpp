#include "Tools/FirmwareVolume/LzmaSection.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

namespace zorvane::firmware {

namespace {

// The decoder's memory bound: the dictionary of any real firmware section fits well inside it.
constexpr uint64_t kDecoderMemoryLimit = 512ull << 20;
constexpr uint64_t kUnknownSize = ~0ull;
constexpr unsigned kPropertiesLimit = 9 * 5 * 5;  // lc < 9, lp < 5, pb < 5

class LzmaStream {
 public:
  LzmaStream() = default;
  ~LzmaStream() { lzma_end(&stream_); }
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;
  lzma_stream* operator->() { return &stream_; }
  lzma_stream* get() { return &stream_; }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

}  // namespace

Bytes DecodeLzmaAlone(ByteView data, uint64_t max_size, const std::string& what) {
  const auto header = LoadAt<LzmaAloneHeader>(data, 0, what + ": LZMA header");
  const uint64_t size = header.UncompressedSize;  // out of the packed layout, to be used freely
  if (size == kUnknownSize) {
    throw FirmwareFormatError(what + ": the LZMA header holds no uncompressed size");
  }
  if (size > max_size) {
    throw FirmwareFormatError(what + ": the LZMA header's uncompressed size " + Hex(size) +
                              " is above the limit " + Hex(max_size));
  }
  if (header.Properties >= kPropertiesLimit) {
    throw FirmwareFormatError(what + ": LZMA properties byte " + Hex(header.Properties) +
                              " is not valid");
  }
  // The output grows with what really decodes, so a header that claims much more than its
  // data holds costs no more memory than the data gives.
  constexpr uint64_t kFirstChunk = 1ull << 20;
  Bytes plain(std::min<uint64_t>(size, kFirstChunk));
  LzmaStream stream;
  if (lzma_alone_decoder(stream.get(), kDecoderMemoryLimit) != LZMA_OK) {
    throw FirmwareFormatError(what + ": cannot start the LZMA decoder");
  }
  stream->next_in = data.data();
  stream->avail_in = data.size();
  stream->next_out = plain.data();
  stream->avail_out = plain.size();
  lzma_ret result = LZMA_OK;
  while ((result = lzma_code(stream.get(), LZMA_FINISH)) == LZMA_OK && stream->avail_out == 0 &&
         plain.size() < size) {
    const size_t used = plain.size();
    plain.resize(std::min<uint64_t>(size, used * 2));
    stream->next_out = plain.data() + used;
    stream->avail_out = plain.size() - used;
  }
  const bool complete = result == LZMA_STREAM_END ||
                        // A stream with a known size need not end with a marker.
                        (result == LZMA_OK && stream->avail_out == 0);
  if (!complete || stream->total_out != size) {
    throw FirmwareFormatError(
        what + ": the LZMA data does not decode to the " + Hex(size) + " bytes its header gives (" +
        (result == LZMA_MEMLIMIT_ERROR ? std::string("dictionary too large")
         : result == LZMA_BUF_ERROR    ? std::string("the data is cut short")
                                       : "liblzma error " + std::to_string(result)) +
        ")");
  }
  return plain;
}

Bytes EncodeLzmaAlone(ByteView plain, const LzmaAloneHeader& like) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, LZMA_PRESET_DEFAULT)) {
    throw FirmwareFormatError("cannot set up the LZMA encoder");
  }
  const unsigned properties = like.Properties < kPropertiesLimit ? like.Properties : 0x5D;
  options.lc = properties % 9;
  options.lp = (properties / 9) % 5;
  options.pb = properties / 45;
  options.dict_size =
      like.DictionarySize >= LZMA_DICT_SIZE_MIN ? like.DictionarySize : LZMA_DICT_SIZE_DEFAULT;
  LzmaStream stream;
  if (lzma_alone_encoder(stream.get(), &options) != LZMA_OK) {
    throw FirmwareFormatError("cannot start the LZMA encoder (dictionary " +
                              Hex(options.dict_size) + ")");
  }
  Bytes encoded(plain.size() + plain.size() / 2 + 4096);
  stream->next_in = plain.data();
  stream->avail_in = plain.size();
  stream->next_out = encoded.data();
  stream->avail_out = encoded.size();
  lzma_ret result = LZMA_OK;
  while ((result = lzma_code(stream.get(), LZMA_FINISH)) == LZMA_OK) {
    const size_t used = encoded.size() - stream->avail_out;
    encoded.resize(encoded.size() * 2);
    stream->next_out = encoded.data() + used;
    stream->avail_out = encoded.size() - used;
  }
  if (result != LZMA_STREAM_END) {
    throw FirmwareFormatError("LZMA encoding failed (liblzma error " + std::to_string(result) +
                              ")");
  }
  encoded.resize(stream->total_out);
  // liblzma writes "size unknown" and ends the stream with a marker; the firmware's decoder
  // wants the real size, and accepts the marker after it.
  const uint64_t size = plain.size();
  std::memcpy(encoded.data() + offsetof(LzmaAloneHeader, UncompressedSize), &size, sizeof size);
  return encoded;
}

}  // namespace zorvane::firmware
