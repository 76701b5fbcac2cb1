// Helpers the match finders share: the hashes they index positions by and
// the length of a common prefix.
#ifndef UPDATER_ARCHIVE_MATCH_HASHING_H
#define UPDATER_ARCHIVE_MATCH_HASHING_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace match_hashing {

// Hash tables of 2^16 heads for large inputs, fewer for small ones, which are many
// in an archive and should not pay for clearing a large table.
const uint32_t MaxHashBits = 16;
const uint32_t MinHashBits = 8;

inline uint32_t HashThree(const uint8_t* p, uint32_t bits) {
  uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
  return (v * 2654435761u) >> (32 - bits);
}

// A hash of the `length` bytes at p (3 to 8), of which there are `left`, at
// least `length`: the bytes as the high end of a little-endian word, read
// in one load where 8 bytes are there.
inline uint32_t HashBytes(const uint8_t* p, size_t left, uint32_t length,
                          uint32_t bits) {
  uint64_t v = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (left >= 8) {
    memcpy(&v, p, 8);
    v <<= 64 - 8 * length;
  } else
#endif
  {
    (void)left;
    for (uint32_t i = 0; i < length; i++) {
      v |= (uint64_t)p[i] << (8 * (8 - length + i));
    }
  }
  return (uint32_t)((v * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

inline uint32_t PairKey(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8);
}

inline uint32_t HashBitsFor(size_t size) {
  uint32_t bits = MinHashBits;
  while (bits < MaxHashBits && (size_t(1) << bits) < size) bits++;
  return bits;
}

// The number of equal bytes at a and b, at most limit.
inline uint32_t CommonPrefixLength(const uint8_t* a, const uint8_t* b,
                                   uint32_t limit) {
  uint32_t n = 0;
  while (n + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + n, 8);
    memcpy(&y, b + n, 8);
    if (x != y) {
      // The first differing byte; memory order is little-endian here, and
      // on other hosts the byte loop below finds it.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return n + (uint32_t)(__builtin_ctzll(x ^ y) >> 3);
#else
      break;
#endif
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) n++;
  return n;
}

}  // namespace match_hashing

#endif
