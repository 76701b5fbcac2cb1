// Fuzz target for the compressor: the input is compressed at each level and
// expanded again, which must give it back exactly, into an output area of
// exactly its size (so that the address sanitizer sees any write past it).
// A small input's stream at the optimal level must moreover be exactly as
// long as the shortest one an exhaustive search finds: the parse may miss
// no code, whatever runs, repeats or window edges the input has.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "archive/compress.h"
#include "archive/decompress.h"
#include "fuzz/exhaustive_oracle.h"

namespace {

// The exhaustive search compares every distance at every position, which
// grows with the square of the input: at this size it costs about seven
// times the optimal level's compression (measured at -O2), and more would
// leave the round trips too few executions.
const size_t ExactCheckLimit = 256;

// Returns the stream's length.
size_t CheckRoundTrip(const uint8_t* data, size_t size, CompressLevel level) {
  std::vector<uint8_t> packed = Compress(data, size, level);
  std::unique_ptr<uint8_t[]> stream(new uint8_t[packed.size()]);
  memcpy(stream.get(), packed.data(), packed.size());
  std::unique_ptr<uint8_t[]> restored(new uint8_t[size]);
  if (Decompress(restored.get(), (uint32_t)size, stream.get(),
                 (uint32_t)packed.size()) != 1) {
    abort();
  }
  if (size && memcmp(restored.get(), data, size) != 0) abort();
  return packed.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t optimal = CheckRoundTrip(data, size, CompressOptimal);
  if (size <= ExactCheckLimit &&
      optimal != OracleShortestStream(data, size)) {
    abort();
  }
  CheckRoundTrip(data, size, CompressFast);
  return 0;
}
