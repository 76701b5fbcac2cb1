// The scrambling transform. Each whole little-endian 32-bit word of the
// block is combined by exclusive or with a key; the key starts from the
// block's length and the fixed seed and is rotated after every word. The key
// sequence never depends on the data, so the same call scrambles and
// descrambles. The L mod 4 trailing bytes are left as they are, although
// they count in the length that forms the key.

#include "archive/descramble.h"

#include <string.h>

namespace {

// Rotation of the key after each word, chosen by the number of set bits in
// the length modulo 8.
const uint32_t ScrambleRotations[8] = {3, 5, 7, 11, 13, 17, 19, 23};

inline uint32_t RotateLeft(uint32_t v, uint32_t bits) {
  bits &= 31;
  return bits ? (v << bits) | (v >> (32 - bits)) : v;
}

inline uint32_t RotateRight(uint32_t v, uint32_t bits) {
  bits &= 31;
  return bits ? (v >> bits) | (v << (32 - bits)) : v;
}

inline uint32_t SetBitCount(uint32_t v) {
  uint32_t count = 0;
  while (v) {
    v &= v - 1;
    count++;
  }
  return count;
}

// The key is applied to the word as stored (little-endian); on a big-endian
// host the key's bytes are turned round instead of every word.
inline uint32_t AsStoredOrder(uint32_t key) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap32(key);
#else
  return key;
#endif
}

}  // namespace

// The key of word 0 and the rotation after each word, both from the length
// alone.
static void FirstKey(uint32_t length, uint32_t* key, uint32_t* rotation) {
  *rotation = ScrambleRotations[SetBitCount(length) % 8];
  *key = RotateRight(ScrambleSeed ^ length, length % 32);
}

void Descramble(uint8_t* block, uint32_t length) {
  DescramblePiece(block, length, 0, length);
}

// Word i's key is the first key rotated left by i times the rotation, so a
// piece can start at any word without stepping through the words before
// it; only the rotation modulo 32 matters.
void DescramblePiece(uint8_t* piece, uint32_t count, uint32_t offset,
                     uint32_t length) {
  // Only the whole words of the block change; the trailing bytes stay.
  const uint32_t wordBytes = length & ~3u;
  if (offset >= wordBytes) return;
  if (count > wordBytes - offset) count = wordBytes - offset;
  if (count == 0) return;
  uint32_t key, rotation;
  FirstKey(length, &key, &rotation);
  uint32_t word = offset / 4;
  key = RotateLeft(key, (uint32_t)(((uint64_t)rotation * word) % 32));

  // A piece that starts inside a word: its bytes of that word one by one
  // (the key's bytes in stored, little-endian, order).
  uint32_t at = offset % 4;
  uint32_t done = 0;
  if (at != 0) {
    for (; at < 4 && done < count; at++, done++)
      piece[done] ^= (uint8_t)(key >> (8 * at));
    key = RotateLeft(key, rotation);
  }
  // Thirty-two rotations make whole turns (32 × rotation is a multiple of
  // 32), so the keys repeat every 32 words: they are worked out once, and
  // the words taken 32 at a time against them, which the compiler does
  // with wide operations. The block need not be aligned, so every word
  // goes through memcpy.
  uint32_t keys[32];
  for (uint32_t w = 0; w < 32; w++) {
    keys[w] = AsStoredOrder(key);
    key = RotateLeft(key, rotation);
  }
  for (; count - done >= sizeof keys; done += sizeof keys) {
    uint32_t words[32];
    memcpy(words, piece + done, sizeof words);
    for (uint32_t w = 0; w < 32; w++) words[w] ^= keys[w];
    memcpy(piece + done, words, sizeof words);
  }
  uint32_t next = 0;  // the key of the next word, in keys
  for (; count - done >= 4; done += 4) {
    uint32_t value;
    memcpy(&value, piece + done, 4);
    value ^= keys[next++];
    memcpy(piece + done, &value, 4);
  }
  key = RotateLeft(key, rotation * next);
  // A piece that ends inside a word.
  for (at = 0; done < count; at++, done++)
    piece[done] ^= (uint8_t)(key >> (8 * at));
}
