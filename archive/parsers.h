// The parsers behind Compress's levels. Each writes one whole stream of the
// input, end code included, to the writer.
#ifndef UPDATER_ARCHIVE_PARSERS_H
#define UPDATER_ARCHIVE_PARSERS_H

#include <stddef.h>
#include <stdint.h>

#include "archive/compress.h"

class StreamWriter;

// One step of lazy evaluation over hash chains of at most maxChain entries.
void ParseLazy(const uint8_t* data, size_t size, uint32_t maxChain,
               StreamWriter* writer);

// A forward parse pricing the finder's candidates over a window ahead, over
// hash chains of hashLength bytes (forward_parse.cpp).
void ParseForward(const uint8_t* data, size_t size, uint32_t maxChain,
                  uint32_t hashLength, StreamWriter* writer);

// The shortest stream the format can express (optimal_parse.cpp). An
// input of several blocks (over 4 MiB) is worked on by up to `threads`
// threads; the stream is the same for any number.
void ParseOptimal(const uint8_t* data, size_t size, StreamWriter* writer,
                  unsigned threads = 1, const CompressProgress& progress = nullptr);
// The same in blocks of blockSize bytes (at least 564) for the memory; the
// result depends neither on it nor on the threads.
void ParseOptimalInBlocks(const uint8_t* data, size_t size, size_t blockSize,
                          StreamWriter* writer, unsigned threads = 1,
                          const CompressProgress& progress = nullptr);

#endif
