// The hash-chain match finder: fast, and bounded by its chain depth.

#include <stdlib.h>
#include <string.h>

#include "archive/match_hashing.h"
#include "archive/stream_encoder.h"

using namespace match_hashing;

namespace {

// Twice the long-match window, so a chain entry is never overwritten while
// it can still be reached.
const size_t ChainWindow = 2 * LongMatchMaxDistance;

}  // namespace

MatchFinder::MatchFinder(const uint8_t* data, size_t size, uint32_t maxChain,
                         uint32_t hashLength)
    : data_(data),
      size_(size),
      maxChain_(maxChain),
      hashLength_(hashLength),
      hashBits_(HashBitsFor(size)),
      head_(size_t(1) << hashBits_, 0),
      previous_(size < ChainWindow ? size : ChainWindow, 0),
      nearestThree_(hashLength == 4 ? head_.size() : 0, 0),
      lastPair_(data, size) {
  if (size >= 0xFFFFFFFFu) abort();
}

// The finder's three ways, by hash length: Three, Four (with the nearest
// place of every 3 bytes beside its chains) and Long (5 to 8 bytes).
enum { Long = 0, Three = 3, Four = 4 };

template <int Way>
inline uint32_t MatchFinder::Hash(size_t position, size_t left) const {
  if (Way == Three) return HashThree(data_ + position, hashBits_);
  if (Way == Four) {
    uint32_t v;
    memcpy(&v, data_ + position, 4);
    return (v * 2654435761u) >> (32 - hashBits_);
  }
  return HashBytes(data_ + position, left, hashLength_, hashBits_);
}

template <int Way>
inline void MatchFinder::Enter(size_t position, uint32_t hash,
                               uint32_t threeHash) {
  const size_t left = size_ - position;
  const uint32_t mark = (uint32_t)position + 1;
  if (left >= 2) lastPair_[PairKey(data_ + position)] = mark;
  if (Way == Four && left >= 3) nearestThree_[threeHash] = mark;
  if (left >= (Way == Long ? hashLength_ : Way)) {
    previous_[position % ChainWindow] = head_[hash];
    head_[hash] = mark;
  }
}

// The hashes Enter takes, where there are the bytes for them.
template <int Way>
inline void MatchFinder::Hashes(size_t position, uint32_t* hash,
                                uint32_t* threeHash) const {
  const size_t left = size_ - position;
  *hash = *threeHash = 0;
  if (Way == Four && left >= 3) *threeHash = HashThree(data_ + position, hashBits_);
  if (left >= (Way == Long ? hashLength_ : Way)) *hash = Hash<Way>(position, left);
}

template <int Way>
inline void MatchFinder::Skip(size_t position) {
  uint32_t hash, threeHash;
  Hashes<Way>(position, &hash, &threeHash);
  Enter<Way>(position, hash, threeHash);
}

void MatchFinder::Skip(size_t position) {
  if (hashLength_ == 3) {
    Skip<Three>(position);
  } else if (hashLength_ == 4) {
    Skip<Four>(position);
  } else {
    Skip<Long>(position);
  }
}

template <int Way>
inline uint32_t MatchFinder::Walk(size_t position, uint32_t mark,
                                  uint32_t limit, uint32_t best,
                                  MatchCandidate* candidates, uint32_t count) {
  for (uint32_t tries = maxChain_; mark != 0 && tries > 0; tries--) {
    const size_t older = mark - 1;
    const size_t distance = position - older;
    if (distance > LongMatchMaxDistance) break;
    if (Way == Long) {
      const uint32_t length =
          CommonPrefixLength(data_ + older, data_ + position, limit);
      candidates[count] = {length, (uint32_t)distance};
      count += length > best;
      best = length > best ? length : best;
      if (best == limit) break;
    } else if (data_[older + best] == data_[position + best]) {
      // A longer match must also differ nowhere up to the best length, and
      // its byte at that length is the one most likely to differ.
      uint32_t length = CommonPrefixLength(data_ + older, data_ + position, limit);
      if (length > best) {
        best = length;
        candidates[count++] = {length, (uint32_t)distance};
        if (length == limit) break;
      }
    }
    const uint32_t next = previous_[older % ChainWindow];
    if (next >= mark) break;  // older entries only
    mark = next;
  }
  return count;
}

void MatchFinder::Find(size_t position,
                       std::vector<MatchCandidate>* candidates) {
  candidates->resize(1 + (maxChain_ < LongMatchMaxLength ? maxChain_
                                                          : LongMatchMaxLength));
  candidates->resize(Find(position, candidates->data()));
}

template <int Way>
inline uint32_t MatchFinder::Find(size_t position, MatchCandidate* candidates) {
  uint32_t count = 0;
  const size_t left = size_ - position;
  uint32_t hash, threeHash;
  Hashes<Way>(position, &hash, &threeHash);

  if (left >= 2) {
    // The newest earlier place of the same two bytes is the nearest one.
    uint32_t pair = lastPair_[PairKey(data_ + position)];
    if (pair != 0 && position - (pair - 1) <= ShortFarDistance) {
      candidates[count++] = {ShortMatchLength,
                             (uint32_t)(position - (pair - 1))};
    }
    // No long match either without those two bytes in the window, which
    // passes over most positions of incompressible data at the cost of
    // one lookup.
    if (pair == 0 || position - (pair - 1) > LongMatchMaxDistance) {
      Enter<Way>(position, hash, threeHash);
      return count;
    }
  }

  const uint32_t limit =
      left < LongMatchMaxLength ? (uint32_t)left : LongMatchMaxLength;
  uint32_t best = ShortMatchLength;
  if (Way == Four && left >= 3) {
    // Likewise the newest place of the same three bytes (if no other
    // string of the same hash came since), which is nearer than any entry
    // of the chain.
    const uint32_t three = nearestThree_[threeHash];
    if (three != 0 && position - (three - 1) <= LongMatchMaxDistance) {
      const uint32_t length =
          CommonPrefixLength(data_ + three - 1, data_ + position, limit);
      if (length >= LongMatchMinLength) {
        candidates[count++] = {length, (uint32_t)(position - (three - 1))};
        best = length;
      }
    }
  }

  if (left >= (Way == Long ? hashLength_ : Way) && best < limit) {
    count = Walk<Way>(position, head_[hash], limit, best, candidates, count);
  }

  Enter<Way>(position, hash, threeHash);
  return count;
}

uint32_t MatchFinder::Find(size_t position, MatchCandidate* candidates) {
  if (hashLength_ == 3) return Find<Three>(position, candidates);
  if (hashLength_ == 4) return Find<Four>(position, candidates);
  return Find<Long>(position, candidates);
}

uint32_t ChainHashLength(const uint8_t* data, size_t size) {
  // 16 values make 4096 strings of 3 bytes already; an input of text or
  // code shows that many within its first few hundred bytes.
  const uint32_t enough = 16, strings = 4096, longest = 8;
  bool seen[256] = {};
  uint32_t distinct = 0;
  size_t i = 0;
  while (i < size && distinct < enough) {
    const uint8_t byte = data[i++];
    if (!seen[byte]) {
      seen[byte] = true;
      distinct++;
    }
    // Runs of one byte, which may be long in data files, pass 8 bytes at
    // a time.
    const uint64_t run = 0x0101010101010101ull * byte;
    uint64_t word;
    while (i + 8 <= size && (memcpy(&word, data + i, 8), word == run)) i += 8;
  }
  if ((uint64_t)distinct * distinct * distinct >= strings) return 3;
  uint32_t length = 5;
  uint64_t count = (uint64_t)distinct * distinct * distinct * distinct * distinct;
  while (length < longest && count < strings) {
    count *= distinct;
    length++;
  }
  return length;
}
