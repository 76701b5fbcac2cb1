// The compressor for the archive's stream format (authoring side only; the
// updater itself never compresses).
#ifndef UPDATER_ARCHIVE_COMPRESS_H
#define UPDATER_ARCHIVE_COMPRESS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

enum CompressLevel {
  // The shortest stream the format can express for the input: no encoder
  // can write a smaller one.
  CompressOptimal,
  // Several times faster, for drafts; a few percent larger.
  CompressFast,
};

// A complete stream, end code included, that Decompress expands back into
// exactly `size` bytes of `data`.
std::vector<uint8_t> Compress(const uint8_t* data, size_t size,
                              CompressLevel level = CompressOptimal);

#endif
