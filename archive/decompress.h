// Expanding compressed streams of the archive's format, whole or in pieces.
#ifndef UPDATER_ARCHIVE_DECOMPRESS_H
#define UPDATER_ARCHIVE_DECOMPRESS_H

#include <stdint.h>

// Expands the stream of streamLength bytes into exactly outputSize bytes.
// 1 when the stream ended with its end code after filling the output
// exactly; 0 for a stream that would write past the output, read past its
// end, copy from before the output's start, or end before the output is
// full. Never touches memory outside the two areas.
int Decompress(uint8_t* output, uint32_t outputSize, const uint8_t* stream,
               uint32_t streamLength);

// Every data byte of a compressed stream yields at most 141 output bytes:
// a literal gives 1, a short match 2, a long match without a length byte at
// most 26 for its one distance byte, and the longest match, 282 bytes, takes
// a distance byte and a length byte. A stream of n bytes therefore never
// expands beyond 141 * n bytes, and a larger expected size is refused before
// anything that large is allocated or written.
#define STREAM_EXPANSION_LIMIT 141u

inline int StreamCanExpand(uint32_t expandedSize, uint32_t streamLength) {
  return (uint64_t)expandedSize <=
         (uint64_t)streamLength * STREAM_EXPANSION_LIMIT;
}

// ---- Decoding in pieces ---------------------------------------------------
//
// A StreamDecoder expands one stream whose bytes arrive piece by piece into
// a window buffer that the caller empties as it fills. Matches reach back at
// most STREAM_HISTORY bytes, so only that much of the output already handed
// on has to stay in the window.
//
// The decoder stops only between two codes. It never takes part of a code:
// when fewer than STREAM_CODE_BYTES bytes of a piece are left and more are
// to come, it returns StreamNeedsInput with In at the first byte it did not
// use, and the caller presents those bytes again at the start of the next
// piece, followed by new ones. When the window has no room for the longest
// match it returns StreamWindowFull; the caller hands on the bytes up to Out
// and calls StreamSlideWindow.

#define STREAM_HISTORY 8192u
// The most stream bytes one code takes: a code's control bits (at most 19)
// lie in at most two control words, of which at most one is read during the
// code, and it has at most two data bytes.
#define STREAM_CODE_BYTES 6u
// The smallest window: the history and room for one longest match (282
// bytes). Larger windows run faster: codes near the window's end are decoded
// with a check for each bit and byte.
#define STREAM_WINDOW_MIN (STREAM_HISTORY + 512u)

enum StreamStatus {
  StreamEnded,       // the end code came with the whole output produced
  StreamMalformed,   // the stream is not one of outputSize bytes
  StreamNeedsInput,  // give the unused bytes again, then more
  StreamWindowFull   // hand on the output up to Out, then slide the window
};

struct StreamDecoder {
  // The piece being read, set by the caller before each StreamDecode.
  const uint8_t* In;     // the next byte to use; advanced by the decoder
  const uint8_t* InEnd;  // the end of the piece
  int InputEnds;         // 1: no byte of the stream follows InEnd
  // The window: output is written at Out; every byte from Window to Out is
  // final and may be the source of a later match.
  uint8_t* Window;
  uint8_t* WindowEnd;
  uint8_t* Out;
  uint32_t Pending;  // output bytes the stream has still to produce
  // The control word between codes: unused bits left-aligned, and their
  // count.
  uint32_t Word;
  uint32_t Left;
};

// Prepares to expand a stream of outputSize bytes into the window of
// windowSize bytes (at least STREAM_WINDOW_MIN, unless the whole output
// fits). In, InEnd and InputEnds are the caller's to set.
void StreamDecoderStart(StreamDecoder* decoder, uint8_t* window,
                        uint32_t windowSize, uint32_t outputSize);
// Decodes as far as the piece and the window allow.
StreamStatus StreamDecode(StreamDecoder* decoder);
// Keeps the last STREAM_HISTORY bytes before Out at the window's start and
// moves Out after them.
void StreamSlideWindow(StreamDecoder* decoder);

#endif
