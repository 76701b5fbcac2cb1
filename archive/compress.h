// The compressor for the archive's stream format (authoring side only; the
// updater itself never compresses).
#ifndef UPDATER_ARCHIVE_COMPRESS_H
#define UPDATER_ARCHIVE_COMPRESS_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

enum CompressLevel {
  // The shortest stream the format can express for the input: no encoder
  // can write a smaller one.
  CompressOptimal,
  // Several times faster, for drafts; a few percent larger.
  CompressFast,
};

// The optimal level parses an input of more than this many bytes in
// blocks, which several threads can share (the threads of CompressTo).
const size_t CompressBlockedSize = size_t(4) << 20;

// A complete stream, end code included, that Decompress expands back into
// exactly `size` bytes of `data`.
std::vector<uint8_t> Compress(const uint8_t* data, size_t size,
                              CompressLevel level = CompressOptimal);

// How far the compression of an input has come, in bytes of the input:
// called now and then on the calling thread, with ever larger counts.
typedef std::function<void(size_t done)> CompressProgress;

// The same stream handed to `sink` in pieces (of about a megabyte) as it
// is made, so that a large input's stream is never held whole; the
// stream's length is the sum of the pieces. False when the sink gave
// false; nothing more was handed to it after that. The optimal level may
// work on a large input (over 4 MiB) with up to `threads` threads; the
// stream is the same for any number. `progress` (when given) hears of a
// large input's work at the optimal level block by block.
bool CompressTo(const uint8_t* data, size_t size, CompressLevel level,
                const std::function<bool(const uint8_t*, size_t)>& sink,
                unsigned threads = 1, const CompressProgress& progress = nullptr);

#endif
