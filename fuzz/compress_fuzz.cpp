// Fuzz target for the compressor: the input is compressed at each level and
// expanded again, which must give it back exactly, into an output area of
// exactly its size (so that the address sanitizer sees any write past it).

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "archive/compress.h"
#include "archive/decompress.h"

namespace {

void CheckRoundTrip(const uint8_t* data, size_t size, CompressLevel level) {
  std::vector<uint8_t> packed = Compress(data, size, level);
  std::unique_ptr<uint8_t[]> stream(new uint8_t[packed.size()]);
  memcpy(stream.get(), packed.data(), packed.size());
  std::unique_ptr<uint8_t[]> restored(new uint8_t[size]);
  if (Decompress(restored.get(), (uint32_t)size, stream.get(),
                 (uint32_t)packed.size()) != 1) {
    abort();
  }
  if (size && memcmp(restored.get(), data, size) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRoundTrip(data, size, CompressOptimal);
  CheckRoundTrip(data, size, CompressFast);
  return 0;
}
