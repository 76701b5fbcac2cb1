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
