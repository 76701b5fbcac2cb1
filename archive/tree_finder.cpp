// The binary-tree match finder.
//
// Each hash of three bytes roots a binary search tree of the positions that
// start with those bytes, ordered by the bytes that follow each position and
// with every node newer than the nodes below it. Entering a position makes
// it the new root: the walk down from the old root splits the tree into the
// nodes that sort before the new position and those that sort after it,
// which become its two subtrees. The nodes that share the longest prefixes
// with the new position are its neighbours in that order, and the nodes
// sharing at least n bytes form one run of the order; the newest node of a
// run lies above all the others of the run, on the walk. So the walk meets,
// for every length, the nearest earlier position that repeats that many
// bytes, and meets them nearest first.
//
// The length of a node's prefix in common with the new position is at least
// the smaller of the lengths already known on the two sides of the split
// (every node between them in the order shares it), so comparisons skip
// those bytes.

#include <stdlib.h>

#include "archive/match_hashing.h"
#include "archive/stream_encoder.h"

using namespace match_hashing;

namespace {

// Node slots: a power of two above the window, so a slot is reused only
// after its position has left the window.
const uint32_t SlotCount = 16384;
const uint32_t SlotMask = SlotCount - 1;

}  // namespace

TreeMatchFinder::TreeMatchFinder(const uint8_t* data, size_t size)
    : data_(data),
      size_(size),
      hashBits_(HashBitsFor(size)),
      root_(size_t(1) << hashBits_, 0),
      children_(2 * (size < SlotCount ? size : SlotCount), 0),
      lastPair_(data, size) {
  if (size >= 0xFFFFFFFFu) abort();
}

void TreeMatchFinder::Skip(size_t position) { Walk(position, nullptr); }

void TreeMatchFinder::Find(size_t position,
                           std::vector<MatchCandidate>* candidates) {
  candidates->clear();
  if (size_ - position >= 2) {
    // The newest earlier place of the same two bytes is the nearest one.
    uint32_t pair = lastPair_[PairKey(data_ + position)];
    if (pair != 0 && position - (pair - 1) <= ShortFarDistance) {
      candidates->push_back(
          {ShortMatchLength, (uint32_t)(position - (pair - 1))});
    }
  }
  Walk(position, candidates);
}

void TreeMatchFinder::Walk(size_t position,
                           std::vector<MatchCandidate>* candidates) {
  const size_t left = size_ - position;
  if (left >= 2) lastPair_[PairKey(data_ + position)] = (uint32_t)position + 1;
  if (left < 3) return;

  const uint32_t limit =
      left < LongMatchMaxLength ? (uint32_t)left : LongMatchMaxLength;
  const uint8_t* const current = data_ + position;
  uint32_t* const slots = children_.data();
  const size_t slotMask = children_.size() / 2 == SlotCount
                              ? SlotMask
                              : (size_t)-1;  // small input: one slot each
  const uint32_t h = HashThree(current, hashBits_);
  uint32_t node = root_[h];
  root_[h] = (uint32_t)position + 1;

  // Where the next node smaller (larger) than the new position hangs.
  uint32_t* smaller = &slots[2 * (position & slotMask)];
  uint32_t* larger = smaller + 1;
  uint32_t smallerLength = 0, largerLength = 0;
  uint32_t best = ShortMatchLength;
  for (;;) {
    const size_t older = (size_t)node - 1;
    if (node == 0 || position - older > LongMatchMaxDistance) {
      // What remains below is older still: out of the window.
      *smaller = 0;
      *larger = 0;
      return;
    }
    uint32_t* const pair = &slots[2 * (older & slotMask)];
    uint32_t length =
        smallerLength < largerLength ? smallerLength : largerLength;
    length += CommonPrefixLength(data_ + older + length, current + length,
                                 limit - length);
    if (length > best) {
      best = length;
      if (candidates) {
        candidates->push_back({length, (uint32_t)(position - older)});
      }
    }
    if (length == limit) {
      // The older node repeats every byte a later search can ask for; the
      // new one takes its place and its subtrees.
      *smaller = pair[0];
      *larger = pair[1];
      return;
    }
    if (data_[older + length] < current[length]) {
      *smaller = node;
      smaller = &pair[1];
      node = *smaller;
      smallerLength = length;
    } else {
      *larger = node;
      larger = &pair[0];
      node = *larger;
      largerLength = length;
    }
  }
}
