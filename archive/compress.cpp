// Compress: the level chooses the parser.

#include "archive/compress.h"

#include "archive/parsers.h"
#include "archive/stream_encoder.h"

namespace {

// Chain depth of the fast level: on the benchmark's sources and licence
// texts 32 comes within 5% of the shortest stream.
const uint32_t FastChainLength = 32;
// On a small alphabet the forward parse, with chains of longer strings: 8
// entries reach about 2048 bytes back on two letters and come within 5% of
// the shortest stream there, at the lazy parse's former speed.
const uint32_t SmallAlphabetChainLength = 8;

void Parse(const uint8_t* data, size_t size, CompressLevel level,
           StreamWriter* writer, unsigned threads, const CompressProgress& progress) {
  if (level == CompressFast) {
    // The lazy parse is the faster for its size where matches are few
    // and mostly long enough to choose themselves; on a small alphabet,
    // where every position has many, their prices must choose.
    const uint32_t hashLength = ChainHashLength(data, size);
    if (hashLength > 3) {
      ParseForward(data, size, SmallAlphabetChainLength, hashLength, writer);
    } else {
      ParseLazy(data, size, FastChainLength, writer);
    }
  } else {
    ParseOptimal(data, size, writer, threads, progress);
  }
}

// What the writer holds before it hands its bytes on.
const size_t PieceSize = size_t(1) << 20;

}  // namespace

std::vector<uint8_t> Compress(const uint8_t* data, size_t size,
                              CompressLevel level) {
  std::vector<uint8_t> stream;
  stream.reserve(size + size / 8 + 16);
  StreamWriter writer(&stream);
  Parse(data, size, level, &writer, 1, nullptr);
  return stream;
}

bool CompressTo(const uint8_t* data, size_t size, CompressLevel level,
                const std::function<bool(const uint8_t*, size_t)>& sink,
                unsigned threads, const CompressProgress& progress) {
  std::vector<uint8_t> held;
  held.reserve(PieceSize + 1024);
  StreamWriter writer(&held, &sink, PieceSize);
  Parse(data, size, level, &writer, threads, progress);
  // The tail: what End completed.
  return !writer.SinkFailed() && sink(held.data(), held.size());
}
