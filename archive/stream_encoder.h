// The parts the compressor is built from (authoring side only): the code
// costs of the stream format (code_costs.cpp), the writer that lays control
// bits and data bytes out in the order the decoder takes them
// (stream_writer.cpp), and two match finders that list the matches available
// at a position (hash_chain_finder.cpp, tree_finder.cpp). A parser chooses
// codes from a finder's candidates by their costs and hands them to the
// writer; the parts know nothing of each other.
#ifndef UPDATER_ARCHIVE_STREAM_ENCODER_H
#define UPDATER_ARCHIVE_STREAM_ENCODER_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <vector>

// Limits of the codes.
const uint32_t ShortMatchLength = 2;
const uint32_t ShortNearDistance = 256;  // 0 1 0 B
const uint32_t ShortFarDistance = 2303;  // 0 1 1 B XXX
const uint32_t LongMatchMinLength = 3;
const uint32_t LongMatchMaxLength = 282;
const uint32_t LongMatchMaxDistance = 8192;

// The size of one code: control bits and data bytes apart, since only the
// control bits fill control words.
struct CodeSize {
  uint32_t ControlBits;
  uint32_t DataBytes;
};
const CodeSize LiteralSize = {1, 1};
const CodeSize EndCodeSize = {6, 1};
// length 2 (distance 1 to 2303) or 3 to 282 (distance 1 to 8192)
CodeSize MatchSize(uint32_t length, uint32_t distance);

// Long-match distance classes, nearest first: each class is one prefix of
// the distance code and reaches up to its limit.
const uint32_t DistanceClassCount = 5;
extern const uint32_t DistanceClassLimit[DistanceClassCount];
extern const uint32_t DistanceClassBits[DistanceClassCount];  // with "0 0"
uint32_t DistanceClassOf(uint32_t distance);

// Costs in bits, a data byte counting 8. Four data bytes of control word
// carry 32 control bits, so the stream's size is the sum of the costs of its
// codes divided by 8, rounded up to the last control word. (That rounding is
// why the shortest stream is not always the parse of fewest bits: see
// optimal_parse.cpp.)
const uint32_t LiteralCost = 9;
const uint32_t EndCodeCost = 14;
const uint32_t ImpossibleCost = 0xFFFFFFFFu;
// The cost of a match of this length and distance: a short match for length
// 2, a long match for 3 to 282; ImpossibleCost where no code can express it.
uint32_t MatchCost(uint32_t length, uint32_t distance);
// The parts of a long match's cost, for parsers that price them apart.
uint32_t LongDistanceCost(uint32_t distance);  // 10 to 16 bits
uint32_t LongLengthCost(uint32_t length);      // 1 to 13 bits

// MatchCost by two lookups, for parsers that price codes in their inner
// loops, where the class search of MatchCost is a good part of the time.
// Built inline, so that the compiler sees the parser's own table, which no
// store of the parser changes, and keeps its loads out of the loops.
class MatchCostTable {
 public:
  MatchCostTable()
      : shortNear_(MatchCost(ShortMatchLength, 1)),
        shortFar_(MatchCost(ShortMatchLength, ShortFarDistance)) {
    for (uint32_t k = 0; k < LongMatchMaxDistance / DistanceStep; k++) {
      distance_[k] = 2 + LongDistanceCost((k + 1) * DistanceStep);
    }
    for (uint32_t l = 0; l <= LongMatchMaxLength; l++) {
      length_[l] = l < LongMatchMinLength ? 0 : LongLengthCost(l);
    }
  }
  // Length 2 at distance 1 to 2303, or 3 to 282 at distance 1 to 8192.
  uint32_t operator()(uint32_t length, uint32_t distance) const {
    if (length == ShortMatchLength) {
      return distance <= ShortNearDistance ? shortNear_ : shortFar_;
    }
    return Distance(distance) + length_[length];
  }
  // A long match's cost but its length's part.
  uint32_t Distance(uint32_t distance) const {
    return distance_[(distance - 1) / DistanceStep];
  }
  uint32_t Length(uint32_t length) const { return length_[length]; }

 private:
  // Every class edge is a multiple of this.
  static const uint32_t DistanceStep = 512;
  uint32_t distance_[LongMatchMaxDistance / DistanceStep];
  uint32_t length_[LongMatchMaxLength + 1];
  uint32_t shortNear_, shortFar_;
};

// Builds a stream. Each code's control bits and data bytes are appended in
// the decoder's order; a control word is reserved at the point where the
// decoder reads it, which is when its first bit is written: data bytes
// written before that lie before the word.
class StreamWriter {
 public:
  explicit StreamWriter(std::vector<uint8_t>* out);
  // With a sink, the writer holds about `hold` bytes at most: when a new
  // control word is due and *out holds more, every byte so far is final
  // (the last word is complete) and goes to the sink, leaving *out empty.
  // What End leaves in *out is the stream's tail, for the caller to hand on.
  // After the sink fails, nothing more goes to it (SinkFailed).
  StreamWriter(std::vector<uint8_t>* out,
               const std::function<bool(const uint8_t*, size_t)>* sink,
               size_t hold);
  bool SinkFailed() const { return sinkFailed_; }
  void Literal(uint8_t byte);
  // distance 1 to 2303
  void ShortMatch(uint32_t distance);
  // length 3 to 282, distance 1 to 8192
  void LongMatch(uint32_t length, uint32_t distance);
  // Length 2 as a short match, 3 to 282 as a long match.
  void Match(uint32_t length, uint32_t distance);
  // The end code; completes the last control word. Nothing may follow.
  void End();

 private:
  void Bit(uint32_t bit);
  void Bits(uint32_t value, uint32_t count);
  void Byte(uint32_t byte);
  void StoreWord();

  void HandOn();

  std::vector<uint8_t>* out_;
  const std::function<bool(const uint8_t*, size_t)>* sink_ = nullptr;
  size_t hold_ = 0;
  bool sinkFailed_ = false;
  size_t wordAt_ = 0;   // offset of the current control word in *out_
  uint32_t word_ = 0;   // its bits so far, from bit 31 down
  uint32_t used_ = 32;  // bits of it used; 32 also before the first word
  bool haveWord_ = false;
};

// One match available at a position. A finder lists them with strictly
// increasing lengths and increasing distances. An entry of length 2 is the
// nearest short match (2303 back at most). An entry of 3 or more stands for
// every length from just above the previous entry's length (but at least 3)
// up to its own, each available at its distance and no nearer (8192 back at
// most). Since costs never fall as the distance grows, that is the cheapest
// distance for each of those lengths.
struct MatchCandidate {
  uint32_t Length;
  uint32_t Distance;
};

// The newest position + 1 of each byte pair, 0 for none yet. An archive
// holds many small members, and clearing all 65536 entries costs more than
// parsing a member of a few hundred bytes: a small input clears only the
// entries of the pairs it holds, which are the only ones ever read.
class PairTable {
 public:
  PairTable(const uint8_t* data, size_t size);
  uint32_t& operator[](uint32_t pair) { return slots_[pair]; }

 private:
  std::unique_ptr<uint32_t[]> slots_;
};

// Hash chains over the last 8192 bytes for long matches and the last place
// of every byte pair for short matches (2303 bytes back). The chains hash
// the first hashLength bytes of each position: 3 reaches every long match;
// 4 keeps beside them the last place of every 3 bytes (by a hash, so now and
// then a newer string of the same hash hides it), which is all a parse
// wants of the many matches of 3 bytes; 5 to 8 keep the chains of a small
// alphabet, where any 4 bytes repeat every few dozen positions, from filling
// with matches too short to pay (ChainHashLength chooses). Positions are
// entered in increasing order, each at most once, through Find (which also
// lists the candidates) or Skip; one left out is never listed.
// Fast, and exact only with an unbounded chain, for lengths from hashLength
// on (3 with a hash length of 3).
class MatchFinder {
 public:
  // maxChain bounds the chain entries tried per position.
  MatchFinder(const uint8_t* data, size_t size, uint32_t maxChain,
              uint32_t hashLength = 3);
  // Lengths are capped at 282, the longest code, and at the input's end.
  // The array form writes into at most 1 + min(maxChain, 282) entries and
  // returns how many it lists.
  uint32_t Find(size_t position, MatchCandidate* candidates);
  void Find(size_t position, std::vector<MatchCandidate>* candidates);
  void Skip(size_t position);

 private:
  // Way: the hash length's kind, Three, Four or Long (5 to 8), so that
  // most inputs' steps test no length (hash_chain_finder.cpp).
  template <int Way>
  uint32_t Find(size_t position, MatchCandidate* candidates);
  template <int Way>
  void Skip(size_t position);
  template <int Way>
  uint32_t Walk(size_t position, uint32_t mark, uint32_t limit, uint32_t best,
                MatchCandidate* candidates, uint32_t count);
  template <int Way>
  void Hashes(size_t position, uint32_t* hash, uint32_t* threeHash) const;
  template <int Way>
  void Enter(size_t position, uint32_t hash, uint32_t threeHash);
  template <int Way>
  uint32_t Hash(size_t position, size_t left) const;

  // Positions are kept plus one, so that 0 marks an empty slot; inputs are
  // below 4 GiB, as every archive member is.
  const uint8_t* data_;
  size_t size_;
  uint32_t maxChain_;
  uint32_t hashLength_;
  uint32_t hashBits_;
  std::vector<uint32_t> head_;      // newest position per hash
  std::vector<uint32_t> previous_;  // next older position of the same hash
  std::vector<uint32_t> nearestThree_;  // hash length 4: newest per 3 bytes
  PairTable lastPair_;
};

// The hash length for MatchFinder's chains on an input of fewer than 16
// distinct byte values, enough that strings of that length of its alphabet
// are thousands (5 to 8); 3 for any other input.
uint32_t ChainHashLength(const uint8_t* data, size_t size);

// A binary search tree of the positions of the last 8192 bytes, ordered by
// the bytes that follow each position and rooted at the newest one, one tree
// per hash of three bytes. The walk that enters a position passes the nearest
// earlier position sharing each length of prefix with it, so Find lists,
// with no bound on the work, exactly the nearest distance for every length
// (the list MatchCandidate describes); short matches come from the last
// place of each byte pair as in MatchFinder. A walk ends when the remaining
// tree is out of the window or a match reaches the length cap, where the
// older position leaves the tree (the newer one matches everything it did,
// nearer), which keeps very long repeats at one step per position.
//
// Positions deep inside runs of one byte do not enter the tree: it is kept
// in the order of the bytes, and a run's positions arrive in that order, so
// the many runs of a table padded with zeros (an archive's own directory)
// made it a list hundreds of nodes deep. Their matches follow from the runs
// themselves (tree_finder.cpp).
class TreeMatchFinder {
 public:
  TreeMatchFinder(const uint8_t* data, size_t size);
  // Positions are entered in increasing order, each exactly once; Find may
  // start anywhere, Skip enters positions whose matches are not wanted (the
  // window before a block).
  void Find(size_t position, std::vector<MatchCandidate>* candidates);
  void Skip(size_t position);

 private:
  struct Run {
    uint32_t Start, End;  // [Start, End): one byte, at least LongRun of it
    int32_t Continuation;  // see Continuation(); -1 until it is needed
  };

  void Walk(size_t position, std::vector<MatchCandidate>* candidates);
  template <bool Enter>
  void Descend(size_t position, uint32_t limit, uint32_t* best,
               std::vector<MatchCandidate>* candidates);
  void NoteRun(size_t position);
  void FromLongRuns(size_t position, uint32_t limit, uint32_t best,
                    std::vector<MatchCandidate>* candidates);
  uint32_t Continuation(Run* run);

  const uint8_t* data_;
  size_t size_;
  uint32_t hashBits_;
  std::vector<uint32_t> root_;      // newest position + 1 per 3-byte hash
  std::vector<uint32_t> children_;  // smaller, larger child of each slot
  PairTable lastPair_;
  // The run of one byte (three or more) that holds the position, if any.
  size_t runStart_ = 0, runEnd_ = 0;
  // The earlier long runs still in the window, oldest first from runsHead_.
  std::vector<Run> runs_;
  size_t runsHead_ = 0;
};

#endif
