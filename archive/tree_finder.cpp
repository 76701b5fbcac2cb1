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
//
// Runs of one byte. Say a position p has j bytes b ahead of it, j >= 3,
// up to the run's end e = p + j (the first other byte, or the input's
// end). An earlier position q with j' bytes b ahead shares min(j, j') bytes
// with it when j' != j, and j plus what follows both runs' ends when
// j' == j. So:
//  - inside a run (p > the run's start), p - 1 gives min(j, cap) at
//    distance 1, nearer than anything, and only a q with exactly j bytes of
//    b ahead does better: one per earlier run of b at least j long, at the
//    same distance e - e' from every position of the run;
//  - at a run's start, the nearest place of each shorter length l is the
//    l-th last position of the nearest run at least l long.
// Positions with at least LongRun bytes b ahead are therefore left out of
// the tree, and their matches of LongRun bytes or more come from a list of
// the earlier long runs. Every position that repeats fewer bytes b is still
// in the tree, and at any run's end the tree holds the positions with 3 to
// LongRun - 1 bytes of b ahead, which are the nearest places of those
// lengths; so the tree still lists every length below LongRun exactly.

#include <stdlib.h>

#include "archive/match_hashing.h"
#include "archive/stream_encoder.h"

using namespace match_hashing;

namespace {

// Node slots: a power of two above the window, so a slot is reused only
// after its position has left the window.
const uint32_t SlotCount = 16384;
const uint32_t SlotMask = SlotCount - 1;

// Bytes of one value ahead from which a position is found through the runs
// rather than the tree: short runs (indentation, small zero fields) stay
// in the tree, where a walk costs a few steps.
const uint32_t LongRun = 32;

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

// Makes the run that begins at `position`, if one does, the current run,
// after the run it replaces has joined the list of long runs.
void TreeMatchFinder::NoteRun(size_t position) {
  if (runEnd_ - runStart_ >= LongRun) {
    runs_.push_back({(uint32_t)runStart_, (uint32_t)runEnd_, -1});
  }
  // Runs that end a window or more back can give nothing from here on.
  while (runsHead_ < runs_.size() &&
         position - runs_[runsHead_].End >= LongMatchMaxDistance) {
    runsHead_++;
  }
  if (runsHead_ > 64 && 2 * runsHead_ > runs_.size()) {
    runs_.erase(runs_.begin(), runs_.begin() + (ptrdiff_t)runsHead_);
    runsHead_ = 0;
  }

  const uint8_t byte = data_[position];
  size_t end = position + 1;
  while (end < size_ && data_[end] == byte) end++;
  if (end - position < 3) {
    runStart_ = runEnd_ = position;
    return;
  }
  // What follows the earlier runs is compared with what follows this one.
  if (end - position >= LongRun) {
    for (size_t i = runsHead_; i < runs_.size(); i++) runs_[i].Continuation = -1;
  }
  // The first position entered may lie inside a run (a block's window
  // starts anywhere); the run counts from there, as only the positions
  // entered are looked at. (What lies before them is beyond the window of
  // every position a block finds matches for.)
  runStart_ = position;
  runEnd_ = end;
}

// How many bytes after an earlier long run's end repeat those after the
// current run's end, at most the length cap. The same for every position
// of the current run, so it is worked out once.
uint32_t TreeMatchFinder::Continuation(Run* run) {
  if (run->Continuation < 0) {
    const size_t left = size_ - runEnd_;
    const uint32_t cap = left < LongMatchMaxLength ? (uint32_t)left : LongMatchMaxLength;
    run->Continuation =
        (int32_t)CommonPrefixLength(data_ + run->End, data_ + runEnd_, cap);
  }
  return (uint32_t)run->Continuation;
}

// The matches of a position with LongRun or more bytes of its run ahead,
// longer than `best`, from the earlier long runs of the same byte, nearest
// first.
void TreeMatchFinder::FromLongRuns(size_t position, uint32_t limit,
                                   uint32_t best,
                                   std::vector<MatchCandidate>* candidates) {
  const uint8_t byte = data_[position];
  const size_t ahead = runEnd_ - position;  // j
  const bool atStart = position == runStart_;
  for (size_t i = runs_.size(); i-- > runsHead_ && best < limit;) {
    Run& run = runs_[i];
    if (data_[run.Start] != byte) continue;
    const size_t length = run.End - run.Start;
    if (atStart) {
      // Each length the run holds and the current one exceeds: its
      // nearest place is that many bytes before the run's end.
      size_t top = length < ahead ? length : ahead - 1;
      if (top > limit) top = limit;
      for (size_t l = best + 1; l <= top; l++) {
        const size_t distance = position - run.End + l;
        if (distance > LongMatchMaxDistance) return;
        candidates->push_back({(uint32_t)l, (uint32_t)distance});
        best = (uint32_t)l;
      }
    }
    if (length >= ahead) {
      // The place with exactly as many bytes of the run ahead.
      const size_t distance = runEnd_ - run.End;
      if (distance > LongMatchMaxDistance) return;
      size_t l = ahead + Continuation(&run);
      if (l > limit) l = limit;
      if (l > best) {
        candidates->push_back({(uint32_t)l, (uint32_t)distance});
        best = (uint32_t)l;
      }
    } else if (run.End + LongMatchMaxDistance <= position) {
      return;  // older runs are farther still
    }
  }
}

void TreeMatchFinder::Walk(size_t position,
                           std::vector<MatchCandidate>* candidates) {
  const size_t left = size_ - position;
  if (left >= 2) lastPair_[PairKey(data_ + position)] = (uint32_t)position + 1;
  if (left < 3) return;

  const uint32_t limit =
      left < LongMatchMaxLength ? (uint32_t)left : LongMatchMaxLength;
  uint32_t best = ShortMatchLength;

  if (position >= runEnd_) NoteRun(position);
  const size_t ahead = runEnd_ - position;  // 0 to 2: not in a run
  if (runEnd_ > position && ahead >= 3) {
    if (position > runStart_) {
      // Inside a run, the position before gives all of it.
      best = ahead < limit ? (uint32_t)ahead : limit;
      if (candidates) candidates->push_back({best, 1});
    }
    if (ahead >= LongRun) {
      // Not entered: the shorter lengths of a run's start from the tree,
      // the rest from the runs.
      if (candidates) {
        if (position == runStart_) Descend<false>(position, limit, &best, candidates);
        FromLongRuns(position, limit, best, candidates);
      }
      return;
    }
  }

  Descend<true>(position, limit, &best, candidates);
}

// The walk down the tree of the position's three bytes, listing the
// candidates longer than *best; with Enter, the position becomes the
// tree's root on the way (the nodes it passes are split between its two
// subtrees), without it the tree is only read.
template <bool Enter>
void TreeMatchFinder::Descend(size_t position, uint32_t limit, uint32_t* best,
                              std::vector<MatchCandidate>* candidates) {
  const uint8_t* const current = data_ + position;
  uint32_t* const slots = children_.data();
  const size_t slotMask = children_.size() / 2 == SlotCount
                              ? SlotMask
                              : (size_t)-1;  // small input: one slot each
  const uint32_t h = HashThree(current, hashBits_);
  uint32_t node = root_[h];
  if (Enter) root_[h] = (uint32_t)position + 1;

  // Where the next node smaller (larger) than the new position hangs.
  uint32_t* smaller = &slots[2 * (position & slotMask)];
  uint32_t* larger = smaller + 1;
  uint32_t smallerLength = 0, largerLength = 0;
  for (;;) {
    const size_t older = (size_t)node - 1;
    if (node == 0 || position - older > LongMatchMaxDistance) {
      // What remains below is older still: out of the window.
      if (Enter) {
        *smaller = 0;
        *larger = 0;
      }
      return;
    }
    uint32_t* const pair = &slots[2 * (older & slotMask)];
    uint32_t length =
        smallerLength < largerLength ? smallerLength : largerLength;
    length += CommonPrefixLength(data_ + older + length, current + length,
                                 limit - length);
    if (length > *best) {
      *best = length;
      if (candidates) {
        candidates->push_back({length, (uint32_t)(position - older)});
      }
    }
    if (length == limit) {
      // The older node repeats every byte a later search can ask for; the
      // new one takes its place and its subtrees.
      if (Enter) {
        *smaller = pair[0];
        *larger = pair[1];
      }
      return;
    }
    if (data_[older + length] < current[length]) {
      if (Enter) {
        *smaller = node;
        smaller = &pair[1];
      }
      node = pair[1];
      smallerLength = length;
    } else {
      if (Enter) {
        *larger = node;
        larger = &pair[0];
      }
      node = pair[0];
      largerLength = length;
    }
  }
}
