// Compress: the level chooses the parser.

#include "archive/compress.h"

#include "archive/parsers.h"
#include "archive/stream_encoder.h"

namespace {

// Chain depth of the fast level: on the benchmark's sources and licence
// texts 32 comes within about 5% of the shortest stream, 16 within 6%.
const uint32_t FastChainLength = 32;

}  // namespace

std::vector<uint8_t> Compress(const uint8_t* data, size_t size,
                              CompressLevel level) {
  std::vector<uint8_t> stream;
  stream.reserve(size + size / 8 + 16);
  StreamWriter writer(&stream);
  if (level == CompressFast) {
    ParseLazy(data, size, FastChainLength, &writer);
  } else {
    ParseOptimal(data, size, &writer);
  }
  return stream;
}
