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
      lastPair_(data, size) {
  if (size >= 0xFFFFFFFFu) abort();
}

template <bool Three>
inline uint32_t MatchFinder::Hash(size_t position, size_t left) const {
  return Three ? HashThree(data_ + position, hashBits_)
               : HashBytes(data_ + position, left, hashLength_, hashBits_);
}

template <bool Three>
inline void MatchFinder::Enter(size_t position) {
  const size_t left = size_ - position;
  const uint32_t mark = (uint32_t)position + 1;
  if (left >= 2) lastPair_[PairKey(data_ + position)] = mark;
  if (left >= (Three ? 3 : hashLength_)) {
    uint32_t h = Hash<Three>(position, left);
    previous_[position % ChainWindow] = head_[h];
    head_[h] = mark;
  }
}

void MatchFinder::Skip(size_t position) {
  if (hashLength_ == 3) {
    Enter<true>(position);
  } else {
    Enter<false>(position);
  }
}

template <bool Three>
inline uint32_t MatchFinder::Walk(size_t position, uint32_t limit,
                           MatchCandidate* candidates, uint32_t count) {
  uint32_t best = ShortMatchLength;
  uint32_t mark = head_[Hash<Three>(position, size_ - position)];
  for (uint32_t tries = maxChain_; mark != 0 && tries > 0; tries--) {
    const size_t older = mark - 1;
    const size_t distance = position - older;
    if (distance > LongMatchMaxDistance) break;
    if (!Three) {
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

template <bool Three>
inline uint32_t MatchFinder::Find(size_t position, MatchCandidate* candidates) {
  uint32_t count = 0;
  const size_t left = size_ - position;

  if (left >= 2) {
    // The newest earlier place of the same two bytes is the nearest one.
    uint32_t pair = lastPair_[PairKey(data_ + position)];
    if (pair != 0 && position - (pair - 1) <= ShortFarDistance) {
      candidates[count++] = {ShortMatchLength,
                             (uint32_t)(position - (pair - 1))};
    }
  }

  if (left >= (Three ? 3 : hashLength_)) {
    const uint32_t limit =
        left < LongMatchMaxLength ? (uint32_t)left : LongMatchMaxLength;
    count = Walk<Three>(position, limit, candidates, count);
  }

  Enter<Three>(position);
  return count;
}

uint32_t MatchFinder::Find(size_t position, MatchCandidate* candidates) {
  return hashLength_ == 3 ? Find<true>(position, candidates)
                          : Find<false>(position, candidates);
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
  uint32_t length = 3;
  uint64_t count = (uint64_t)distinct * distinct * distinct;
  while (length < longest && count < strings) {
    count *= distinct;
    length++;
  }
  return length;
}
