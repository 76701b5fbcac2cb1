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

MatchFinder::MatchFinder(const uint8_t* data, size_t size, uint32_t maxChain)
    : data_(data),
      size_(size),
      maxChain_(maxChain),
      hashBits_(HashBitsFor(size)),
      head_(size_t(1) << hashBits_, 0),
      previous_(size < ChainWindow ? size : ChainWindow, 0),
      lastPair_(data, size) {
  if (size >= 0xFFFFFFFFu) abort();
}

void MatchFinder::Enter(size_t position) {
  const size_t left = size_ - position;
  const uint32_t mark = (uint32_t)position + 1;
  if (left >= 2) lastPair_[PairKey(data_ + position)] = mark;
  if (left >= 3) {
    uint32_t h = HashThree(data_ + position, hashBits_);
    previous_[position % ChainWindow] = head_[h];
    head_[h] = mark;
  }
}

void MatchFinder::Skip(size_t position) { Enter(position); }

void MatchFinder::Find(size_t position,
                       std::vector<MatchCandidate>* candidates) {
  candidates->clear();
  const size_t left = size_ - position;

  if (left >= 2) {
    // The newest earlier place of the same two bytes is the nearest one.
    uint32_t pair = lastPair_[PairKey(data_ + position)];
    if (pair != 0 && position - (pair - 1) <= ShortFarDistance) {
      candidates->push_back(
          {ShortMatchLength, (uint32_t)(position - (pair - 1))});
    }
  }

  if (left >= 3) {
    const uint32_t limit =
        left < LongMatchMaxLength ? (uint32_t)left : LongMatchMaxLength;
    uint32_t best = ShortMatchLength;
    uint32_t mark = head_[HashThree(data_ + position, hashBits_)];
    for (uint32_t tries = maxChain_; mark != 0 && tries > 0; tries--) {
      const size_t older = mark - 1;
      const size_t distance = position - older;
      if (distance > LongMatchMaxDistance) break;
      // A longer match must also differ nowhere up to the best length, and
      // its byte at that length is the one most likely to differ.
      if (data_[older + best] == data_[position + best]) {
        uint32_t length = CommonPrefixLength(data_ + older, data_ + position, limit);
        if (length > best) {
          best = length;
          candidates->push_back({length, (uint32_t)distance});
          if (length == limit) break;
        }
      }
      const uint32_t next = previous_[older % ChainWindow];
      if (next >= mark) break;  // older entries only
      mark = next;
    }
  }

  Enter(position);
}
