// Fuzz target for the stream format.
//
// The input's first two bytes choose an output size (0 to 65535, little-
// endian) and the rest is decoded as a raw stream into an output area of
// exactly that size, which must never fault whatever the bytes are. The
// decoder must also be deterministic: a second decode into a fresh area
// gives the same result and, when it accepts, the same bytes.
//
// The same stream is decoded once more in pieces of pseudo-random sizes
// (chosen from the input, so a crash reproduces) through a small window;
// the piecewise decoder must reach the same verdict and, when it accepts,
// hand on the same bytes.
//
// (The compressor's round trips are compress_fuzz: they cost a hundred
// times more per input, and the decoder is what meets hostile bytes.)

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "archive/decompress.h"
#include "tests/unit/archive/stream_test_support.h"

namespace {

// Exactly sized heap blocks, so that the address sanitizer sees every
// access past either end.
std::unique_ptr<uint8_t[]> Block(size_t size) {
  return std::unique_ptr<uint8_t[]>(new uint8_t[size]);
}

void CheckRawStream(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const uint32_t outputSize = (uint32_t)data[0] | (uint32_t)data[1] << 8;
  const size_t streamLength = size - 2;
  auto stream = Block(streamLength);
  if (streamLength) memcpy(stream.get(), data + 2, streamLength);

  auto first = Block(outputSize);
  auto second = Block(outputSize);
  memset(first.get(), 0x00, outputSize);
  memset(second.get(), 0xFF, outputSize);
  const int a =
      Decompress(first.get(), outputSize, stream.get(), (uint32_t)streamLength);
  const int b = Decompress(second.get(), outputSize, stream.get(),
                           (uint32_t)streamLength);
  if (a != b || (a != 0 && a != 1)) abort();
  // An accepted stream defines every output byte, whatever was there.
  if (a == 1 && memcmp(first.get(), second.get(), outputSize) != 0) abort();

  // Piece sizes from a sequence seeded by the input: a quarter of them
  // short (so that codes are cut), half of a few hundred bytes and a
  // quarter long. Every piece is a block of its own for the address
  // sanitizer, so mostly short pieces made this target spend its time in
  // the allocator; where codes are cut varies with the input anyway.
  uint64_t state = 0x9E3779B97F4A7C15ull ^ size;
  for (size_t i = 0; i < size && i < 16; i++) state = state * 131 + data[i];
  auto next = [&state]() -> size_t {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const uint32_t r = (uint32_t)((state * 2685821657736338717ull) >> 32);
    switch (r % 4) {
      case 0:
        return 1 + (r >> 2) % 9;
      case 3:
        return 1 + (r >> 2) % 70000;
      default:
        return 1 + (r >> 2) % 600;
    }
  };
  const uint32_t window = STREAM_WINDOW_MIN + (uint32_t)(state % 3000);
  std::vector<uint8_t> pieces;
  const int c = stream_test::DecodeInPieces(
      std::vector<uint8_t>(data + 2, data + size), outputSize, window, next,
      &pieces);
  if (c != a) abort();
  if (a == 1 && (pieces.size() != outputSize ||
                 (outputSize && memcmp(pieces.data(), first.get(), outputSize) != 0)))
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckRawStream(data, size);
  return 0;
}
