// The optimal parse: the shortest stream the format can express.
//
// A stream's size is its data bytes plus 4 bytes for every control word,
// and a control word is taken whenever a code needs a bit and the last word
// is full. So the size of a parse is not the sum of its codes' costs in
// bits divided by 8: the last word is rounded up, and a parse of more bits
// can end in fewer words. Which codes are cheapest from a position on
// depends on how many bits of the current control word are already used.
// The parse is therefore a shortest path over the states (position, bits
// used in the current word), r = 1 to 32, where 32 stands both for a full
// word and for no word yet (either way the next bit takes a new word). A
// code of b control bits and d data bytes taken in state r costs d bytes,
// plus 4 when r + b > 32, and leads to r + b or r + b - 32.
//
// The sizes of the rest of the stream from one position, over the 32 states,
// never fall as r grows (the same codes later take a new word no sooner) and
// rise by at most 4 from r = 1 to r = 32 (at most one word more). So they are
// kept as a base and 32 small steps above it (a Rest), and a code's cost
// shifts the 32 states by its control bits: state r takes the rest at state
// r + b, and the states that wrap take the rest at r + b - 32 and 4 bytes
// more.
//
// The work runs backwards: the rest from position i is the cheapest of a
// literal, the nearest short match and every long match length, each
// followed by the rest from where it ends. A long match of length l costs
// the same for every l of one length class at the nearest distance class
// that reaches l, so the lengths at each position fall into at most eleven
// ranges of equal cost, and the cheapest rest over a range of target
// positions comes from a sparse table of minima over power-of-two spans
// (two overlapping spans cover any range of up to 256 positions). Then a
// forward walk from the start in state 32 takes, at each position, a code
// whose cost plus the rest after it equals the rest at that position; among
// those it prefers the longest match, which makes fewer codes for the
// decoder.
//
// The match finder (TreeMatchFinder) gives, for every length, the nearest
// distance that repeats it, so no code is missed, and every length at every
// position is tried, so nothing is bounded but the memory. That is bounded
// by working in blocks: the rests at the start of each block are found
// first, from the last block back, and then each block is parsed again
// forward knowing the rests just after it. An input of one block (most
// files) is parsed once.

#include <stdlib.h>
#include <string.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/compress.h"
#include "archive/parsers.h"
#include "archive/stream_encoder.h"

// The 32-lane vectors below pass between inline functions of this file
// only, so how a call would pass them without AVX does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef uint8_t Lanes __attribute__((vector_size(32)));
const uint32_t StateCount = 32;
const uint32_t MaxExtra = 4;  // the most a rest rises over its 32 states

// Larger than any stream, small enough to add costs to without wrapping.
const uint32_t Unreachable = 0x3FFFFFFFu;

// The sizes of the rest of the stream from one position: lane r - 1 holds
// the size in state r less Base.
struct Rest {
  uint32_t Base;
  Lanes Extra;
};

// A Rest in 8 bytes for the forward walk: the lanes are 0 up to Steps[0],
// then 1 up to Steps[1], and so on.
struct PackedRest {
  uint32_t Base;
  uint8_t Steps[MaxExtra];

  uint32_t At(uint32_t state) const {  // state 1..32
    uint32_t size = Base;
    for (uint32_t j = 0; j < MaxExtra; j++) size += Steps[j] < state;
    return size;
  }
};

PackedRest Pack(const Rest& rest) {
  PackedRest packed;
  packed.Base = rest.Base;
#if defined(__SSE2__)
  // Steps[j] counts the lanes of j or less.
  __m128i low, high;
  memcpy(&low, &rest.Extra, 16);
  memcpy(&high, reinterpret_cast<const uint8_t*>(&rest.Extra) + 16, 16);
  const __m128i one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
  for (uint32_t j = 0; j < MaxExtra; j++) {
    const __m128i top = _mm_set1_epi8((char)j);
    // 1 in each lane of j or less, summed over the lanes.
    const __m128i a = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(low, top), low), one);
    const __m128i b = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(high, top), high), one);
    const __m128i sums = _mm_sad_epu8(_mm_add_epi8(a, b), zero);
    packed.Steps[j] = (uint8_t)(_mm_cvtsi128_si32(sums) +
                                _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#else
  uint8_t lanes[StateCount];
  memcpy(lanes, &rest.Extra, StateCount);
  uint32_t lane = 0;
  for (uint32_t j = 0; j < MaxExtra; j++) {
    while (lane < StateCount && lanes[lane] <= j) lane++;
    packed.Steps[j] = (uint8_t)lane;
  }
#endif
  return packed;
}

inline Lanes Broadcast(uint32_t v) {
  Lanes l;
  memset(&l, (int)v, sizeof l);
  return l;
}

inline Lanes Min(Lanes a, Lanes b) { return a < b ? a : b; }

// A rest's extras twice over: as they are, then 4 more, for the states that
// a code's control bits wrap into a new word. The rest after a code of b
// control bits, seen from the states before it, is the 32 lanes from lane b.
struct Wide {
  Lanes Low, High;
};

inline Wide Widen(const Lanes& extra) { return {extra, extra + Broadcast(4)}; }

inline Lanes Shifted(const Wide& wide, uint32_t bits) {
  Lanes out;
  memcpy(&out, reinterpret_cast<const uint8_t*>(&wide) + bits, sizeof out);
  return out;
}

// The cheaper of two rests in each state. Each lies within MaxExtra of its
// base, so one whose base is higher by more than that is wholly dearer.
inline void Cheapest(uint32_t baseA, const Wide& a, uint32_t baseB,
                     const Wide& b, uint32_t* base, Wide* out) {
  if (baseA + MaxExtra < baseB) {
    *base = baseA;
    *out = a;
  } else if (baseB + MaxExtra < baseA) {
    *base = baseB;
    *out = b;
  } else if (baseA <= baseB) {
    const Lanes up = Broadcast(baseB - baseA);
    *base = baseA;
    out->Low = Min(a.Low, b.Low + up);
    out->High = Min(a.High, b.High + up);
  } else {
    const Lanes up = Broadcast(baseA - baseB);
    *base = baseB;
    out->Low = Min(a.Low + up, b.Low);
    out->High = Min(a.High + up, b.High);
  }
}

// Sizes of the codes that do not depend on the match.
const uint32_t LongLengthClassCount = 6;
const uint32_t LengthClassFirst[LongLengthClassCount + 1] = {3,  4,  5, 7,
                                                             11, 27, 283};
const CodeSize LengthClassSize[LongLengthClassCount] = {
    {1, 0}, {2, 0}, {4, 0}, {6, 0}, {9, 0}, {5, 1}};

// What the finder offers at one position: the nearest short match and, per
// distance class, the longest match at a distance of that class or a nearer
// one, with a distance that gives it.
struct PositionMatches {
  uint16_t ShortDistance;  // 0: none
  uint16_t Length[DistanceClassCount];
  uint16_t Distance[DistanceClassCount];
};

void Summarise(const std::vector<MatchCandidate>& candidates,
               PositionMatches* m) {
  memset(m, 0, sizeof *m);
  // Candidates come by increasing length and distance, so their classes
  // never fall and the last one of each class is its longest.
  uint32_t k = 0;
  for (const MatchCandidate& c : candidates) {
    if (c.Length == ShortMatchLength) {
      m->ShortDistance = (uint16_t)c.Distance;
      continue;
    }
    while (k + 1 < DistanceClassCount && c.Distance > DistanceClassLimit[k]) k++;
    m->Length[k] = (uint16_t)c.Length;
    m->Distance[k] = (uint16_t)c.Distance;
  }
  // A class without a candidate of its own has its nearer classes' longest.
  for (k = 1; k < DistanceClassCount; k++) {
    if (m->Length[k] == 0) {
      m->Length[k] = m->Length[k - 1];
      m->Distance[k] = m->Distance[k - 1];
    }
  }
}

// Sparse-table levels: level k holds the cheapest rest over the 2^k
// positions from each position on. 2^7 = 128 spans reach 256-position ranges.
const uint32_t LevelCount = 8;
// Positions kept: a match reaches 282 positions ahead.
const uint32_t RingSize = 512;
const uint32_t RingMask = RingSize - 1;
// Rests kept at a block's start for the block before it.
const uint32_t HeadLength = LongMatchMaxLength;
// The full span of the longest length class, and the blocks that give it.
const uint32_t FullSpanFirst = 27;
const uint32_t SpanBlock = 256;
const size_t SpanRunToSwitch = 16;

// Where the forward walk stands between blocks: a last match may reach
// past a block's end, and the control word's state carries over.
struct WalkState {
  size_t Position = 0;
  uint32_t State = StateCount;
};

// The work on one block: its matches, the rests of its positions, and the
// walk that writes its codes. One parser serves block after block; blocks
// given their tails can be worked on at once, each by a parser of its own.
class BlockParser {
 public:
  BlockParser(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  void FindMatches(size_t start, size_t end);
  void Solve(size_t start, size_t end, const std::vector<Rest>& tail,
             std::vector<Rest>* head);
  void Walk(size_t start, size_t end, const std::vector<Rest>& tail,
            StreamWriter* writer, WalkState* walk);

 private:
  void Enter(size_t position, const Rest& rest);
  uint32_t Level(uint32_t k, size_t position);
  uint32_t Build(uint32_t k, size_t position);
  uint32_t Suffix(size_t position);
  uint32_t Prefix(size_t position);
  void OfferPair(uint32_t baseA, const Wide& a, uint32_t baseB, const Wide& b,
                 const CodeSize& code);
  void Offer(uint32_t from, uint32_t to, const CodeSize& code, size_t i);
  PackedRest RestAt(size_t position, size_t start, size_t end,
                    const std::vector<PackedRest>& tail) const;

  const uint8_t* data_;
  size_t size_;

  std::vector<PositionMatches> matches_;  // per position of the block
  std::vector<PackedRest> rests_;         // per position of the block
  // The sparse table over the positions ahead, by position mod RingSize.
  // Levels above 0 are filled when a range first needs them (most positions
  // have only short matches); built_ holds the position + 1 of each entry.
  uint32_t base_[LevelCount][RingSize];
  Wide wide_[LevelCount][RingSize];
  uint32_t built_[LevelCount][RingSize];
  // The longest length class at its full span, 256 lengths (27 to 282),
  // asked for at position after position where matches run to 282 bytes
  // (runs, repeated blocks): there the sparse table makes both of its
  // top-level entries anew for every position, eight levels deep. Over
  // blocks of 256 aligned positions, the cheapest rest from a position to
  // its block's end (a suffix) and from a block's start to a position (a
  // prefix) give every such span as one of each, each made once. Both are
  // filled when first asked for; *Built_ hold the position + 1 of each.
  uint32_t suffixBase_[RingSize], prefixBase_[RingSize];
  Wide suffixWide_[RingSize], prefixWide_[RingSize];
  uint32_t suffixBuilt_[RingSize], prefixBuilt_[RingSize];
  size_t spanRun_ = 0;  // full spans asked for at the positions just above
  // The rest from the position being solved, built up over its codes.
  uint32_t accBase_;
  Lanes accExtra_;
};

void BlockParser::FindMatches(size_t start, size_t end) {
  TreeMatchFinder finder(data_, size_);
  const size_t warm = start > LongMatchMaxDistance ? start - LongMatchMaxDistance : 0;
  for (size_t p = warm; p < start; p++) finder.Skip(p);
  matches_.resize(end - start);
  std::vector<MatchCandidate> candidates;
  for (size_t p = start; p < end; p++) {
    finder.Find(p, &candidates);
    Summarise(candidates, &matches_[p - start]);
  }
}

// Makes `rest` the rest from `position`.
void BlockParser::Enter(size_t position, const Rest& rest) {
  const uint32_t slot = (uint32_t)position & RingMask;
  base_[0][slot] = rest.Base;
  wide_[0][slot] = Widen(rest.Extra);
}

// The slot of the level-k entry of `position`, filled if need be. Most
// lookups find it filled (level 0 always is), so that test is inline and
// only the filling is a call.
inline uint32_t BlockParser::Level(uint32_t k, size_t position) {
  const uint32_t slot = (uint32_t)position & RingMask;
  if (k == 0 || built_[k][slot] == (uint32_t)position + 1) return slot;
  return Build(k, position);
}

uint32_t BlockParser::Build(uint32_t k, size_t position) {
  const uint32_t slot = (uint32_t)position & RingMask;
  const uint32_t a = Level(k - 1, position);
  const uint32_t b = Level(k - 1, position + (1u << (k - 1)));
  Cheapest(base_[k - 1][a], wide_[k - 1][a], base_[k - 1][b],
           wide_[k - 1][b], &base_[k][slot], &wide_[k][slot]);
  built_[k][slot] = (uint32_t)position + 1;
  return slot;
}

// Offers a code of size `code` that may end at any of the positions
// i + from to i + to.
inline void BlockParser::Offer(uint32_t from, uint32_t to,
                                const CodeSize& code, size_t i) {
  const uint32_t width = to - from + 1;
  uint32_t k = 31 - (uint32_t)__builtin_clz(width);
  if (k >= LevelCount) k = LevelCount - 1;
  const uint32_t a = Level(k, i + from);
  const uint32_t b = Level(k, i + to + 1 - (1u << k));
  OfferPair(base_[k][a], wide_[k][a], base_[k][b], wide_[k][b], code);
}

// Offers a code whose cheapest rest after it is the cheaper of two.
inline void BlockParser::OfferPair(uint32_t baseA, const Wide& a, uint32_t baseB,
                                   const Wide& b, const CodeSize& code) {
  uint32_t base = (baseA < baseB ? baseA : baseB) + code.DataBytes;
  // Shifted extras reach 2 * MaxExtra: a rest whose base is higher than
  // that cannot be cheaper in any state.
  if (base > accBase_ + 2 * MaxExtra) return;
  // The shift moves both rests' states alike, so the cheaper of the two
  // shifted is the shifted cheaper one.
  Lanes extra;
  if (baseA + MaxExtra < baseB || &a == &b) {
    extra = Shifted(a, code.ControlBits);
  } else if (baseB + MaxExtra < baseA) {
    extra = Shifted(b, code.ControlBits);
  } else {
    const uint32_t low = baseA < baseB ? baseA : baseB;
    extra = Min(Shifted(a, code.ControlBits) + Broadcast(baseA - low),
                Shifted(b, code.ControlBits) + Broadcast(baseB - low));
  }
  if (base >= accBase_) {
    accExtra_ = Min(accExtra_, extra + Broadcast(base - accBase_));
  } else if (accBase_ - base > 2 * MaxExtra) {
    accBase_ = base;
    accExtra_ = extra;
  } else {
    accExtra_ = Min(accExtra_ + Broadcast(accBase_ - base), extra);
    accBase_ = base;
  }
}

// The slot of the cheapest rest from `position` to the end of its block of
// SpanBlock positions. Every position up to there is entered.
uint32_t BlockParser::Suffix(size_t position) {
  const uint32_t slot = (uint32_t)position & RingMask;
  if (suffixBuilt_[slot] == (uint32_t)position + 1) return slot;
  if ((position & (SpanBlock - 1)) == SpanBlock - 1) {
    suffixBase_[slot] = base_[0][slot];
    suffixWide_[slot] = wide_[0][slot];
  } else {
    // Made from the end of the block down, without recursion.
    size_t from = position + 1;
    while ((from & (SpanBlock - 1)) != 0 &&
           suffixBuilt_[from & RingMask] != (uint32_t)from + 1)
      from++;
    if ((from & (SpanBlock - 1)) == 0) {
      from--;
      const uint32_t last = (uint32_t)from & RingMask;
      suffixBase_[last] = base_[0][last];
      suffixWide_[last] = wide_[0][last];
      suffixBuilt_[last] = (uint32_t)from + 1;
    }
    for (size_t p = from; p-- > position;) {
      const uint32_t here = (uint32_t)p & RingMask, above = (uint32_t)(p + 1) & RingMask;
      Cheapest(base_[0][here], wide_[0][here], suffixBase_[above], suffixWide_[above],
               &suffixBase_[here], &suffixWide_[here]);
      suffixBuilt_[here] = (uint32_t)p + 1;
    }
    return slot;
  }
  suffixBuilt_[slot] = (uint32_t)position + 1;
  return slot;
}

// The slot of the cheapest rest from the start of `position`'s block to
// `position`. Every position of that stretch is entered.
uint32_t BlockParser::Prefix(size_t position) {
  const uint32_t slot = (uint32_t)position & RingMask;
  if (prefixBuilt_[slot] == (uint32_t)position + 1) return slot;
  size_t from = position & ~(size_t)(SpanBlock - 1);
  while (from < position && prefixBuilt_[(from + 1) & RingMask] == (uint32_t)from + 2) from++;
  if (prefixBuilt_[from & RingMask] != (uint32_t)from + 1) {
    // from is the block's start.
    const uint32_t first = (uint32_t)from & RingMask;
    prefixBase_[first] = base_[0][first];
    prefixWide_[first] = wide_[0][first];
    prefixBuilt_[first] = (uint32_t)from + 1;
  }
  for (size_t p = from + 1; p <= position; p++) {
    const uint32_t here = (uint32_t)p & RingMask, below = (uint32_t)(p - 1) & RingMask;
    Cheapest(base_[0][here], wide_[0][here], prefixBase_[below], prefixWide_[below],
             &prefixBase_[here], &prefixWide_[here]);
    prefixBuilt_[here] = (uint32_t)p + 1;
  }
  return slot;
}

// The rests of the positions start to end - 1 given those from end on
// (`tail`, one per position up to HeadLength past the end or the input's
// end). Keeps them packed for the walk, and the first HeadLength unpacked in
// *head when it is given.
void BlockParser::Solve(size_t start, size_t end,
                          const std::vector<Rest>& tail,
                          std::vector<Rest>* head) {
  for (uint32_t s = 0; s < RingSize; s++) {
    base_[0][s] = Unreachable;
    wide_[0][s] = Widen(Broadcast(0));
  }
  memset(built_, 0, sizeof built_);
  memset(suffixBuilt_, 0, sizeof suffixBuilt_);
  memset(prefixBuilt_, 0, sizeof prefixBuilt_);
  spanRun_ = 0;
  for (size_t t = tail.size(); t-- > 0;) Enter(end + t, tail[t]);
  rests_.resize(end - start);
  if (head) head->resize(end - start < HeadLength ? end - start : HeadLength);

  Rest next;  // the rest from i + 1
  {
    const uint32_t slot = (uint32_t)end & RingMask;
    memcpy(&next.Extra, &wide_[0][slot].Low, sizeof next.Extra);
  }
  for (size_t i = end; i-- > start;) {
    const PositionMatches& m = matches_[i - start];
    // A literal first: it bounds what the others must beat. The rest after
    // it was made just before and is shifted where it is, not reread.
    {
      const uint32_t slot = (uint32_t)(i + 1) & RingMask;
      accBase_ = base_[0][slot] + LiteralSize.DataBytes;
      const Wide wide = Widen(next.Extra);
      accExtra_ = Shifted(wide, LiteralSize.ControlBits);
    }
    if (m.ShortDistance != 0) {
      Offer(2, 2, MatchSize(ShortMatchLength, m.ShortDistance), i);
    }
    uint32_t covered = ShortMatchLength;  // lengths offered so far
    bool fullSpan = false;
    for (uint32_t k = 0; k < DistanceClassCount; k++) {
      const uint32_t longest = m.Length[k];
      if (longest <= covered) continue;
      for (uint32_t c = 0; c < LongLengthClassCount; c++) {
        uint32_t from = LengthClassFirst[c];
        uint32_t to = LengthClassFirst[c + 1] - 1;
        if (from <= covered) from = covered + 1;
        if (to > longest) to = longest;
        if (from > to) continue;
        const CodeSize size = {
            DistanceClassBits[k] + LengthClassSize[c].ControlBits,
            1 + LengthClassSize[c].DataBytes};
        // After a stretch of them, full spans come from the blocks'
        // suffixes and prefixes; a lone one from the sparse table, as
        // filling a block's would cost more than it saves.
        if (from == FullSpanFirst && to == LongMatchMaxLength) {
          fullSpan = true;
          if (spanRun_ >= SpanRunToSwitch) {
            const uint32_t a = Suffix(i + from);
            if (((i + from) & (SpanBlock - 1)) == 0) {
              OfferPair(suffixBase_[a], suffixWide_[a], suffixBase_[a], suffixWide_[a], size);
            } else {
              const uint32_t b = Prefix(i + to);
              OfferPair(suffixBase_[a], suffixWide_[a], prefixBase_[b], prefixWide_[b], size);
            }
            continue;
          }
        }
        Offer(from, to, size, i);
      }
      covered = longest;
    }
    spanRun_ = fullSpan ? spanRun_ + 1 : 0;
    // Every state's size is at least the first one's.
    Rest rest;
    const uint8_t first = accExtra_[0];
    rest.Base = accBase_ + first;
    rest.Extra = accExtra_ - Broadcast(first);
    Enter(i, rest);
    next = rest;
    rests_[i - start] = Pack(rest);
    if (head && i - start < head->size()) (*head)[i - start] = rest;
  }
}

PackedRest BlockParser::RestAt(size_t position, size_t start, size_t end,
                                 const std::vector<PackedRest>& tail) const {
  return position < end ? rests_[position - start] : tail[position - end];
}

// Writes the codes of the positions from where the walk stands up to the
// block's end (a last match may reach past it).
void BlockParser::Walk(size_t start, size_t end, const std::vector<Rest>& tail,
                       StreamWriter* writer, WalkState* walk) {
  std::vector<PackedRest> packedTail;
  for (const Rest& r : tail) packedTail.push_back(Pack(r));
  size_t i = walk->Position;
  uint32_t state = walk->State;
  auto after = [&](const CodeSize& code, size_t target, uint32_t* next) {
    uint32_t bits = state + code.ControlBits;
    uint32_t words = 0;
    if (bits > StateCount) {
      bits -= StateCount;
      words = 4;
    }
    *next = bits;
    return code.DataBytes + words +
           RestAt(target, start, end, packedTail).At(bits);
  };
  while (i < end) {
    const PositionMatches& m = matches_[i - start];
    const uint32_t want = rests_[i - start].At(state);
    uint32_t next = 0;
    bool done = false;
    // The longest match that keeps to the shortest stream.
    for (uint32_t k = DistanceClassCount; k-- > 0 && !done;) {
      const uint32_t shorter = k > 0 ? m.Length[k - 1] : ShortMatchLength;
      for (uint32_t length = m.Length[k];
           length > shorter && length >= LongMatchMinLength; length--) {
        const CodeSize code = MatchSize(length, m.Distance[k]);
        if (after(code, i + length, &next) == want) {
          writer->LongMatch(length, m.Distance[k]);
          i += length;
          done = true;
          break;
        }
      }
    }
    if (!done && m.ShortDistance != 0 &&
        after(MatchSize(ShortMatchLength, m.ShortDistance), i + 2, &next) ==
            want) {
      writer->ShortMatch(m.ShortDistance);
      i += 2;
      done = true;
    }
    if (!done) {
      if (after(LiteralSize, i + 1, &next) != want) abort();  // cannot be
      writer->Literal(data_[i]);
      i++;
    }
    state = next;
  }
  walk->Position = i;
  walk->State = state;
}

// Runs make(i) for i = 0 to count - 1 on `workers` threads of its own, and
// consume(i, result) on the calling thread in the order of i. At most
// `workers` + 1 results wait to be consumed, which bounds the memory.
template <class Make, class Consume>
void RunInOrder(size_t count, unsigned workers, Make make, Consume consume) {
  std::vector<std::unique_ptr<BlockParser>> results(count);
  std::mutex mutex;
  std::condition_variable ready, room;
  size_t next = 0, consumed = 0;
  // Memory ran out on a worker: the others stop, and this thread, once
  // they have, reports it as it would have for itself.
  bool outOfMemory = false;
  const size_t window = workers + 1;
  auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      room.wait(lock, [&] {
        return outOfMemory || next >= count || next < consumed + window;
      });
      if (outOfMemory || next >= count) return;
      const size_t i = next++;
      lock.unlock();
      std::unique_ptr<BlockParser> result;
      try {
        result = make(i);
      } catch (const std::bad_alloc&) {
        lock.lock();
        outOfMemory = true;
        ready.notify_all();
        room.notify_all();
        return;
      }
      lock.lock();
      results[i] = std::move(result);
      ready.notify_all();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < workers; t++) {
    // A thread the system will not start leaves the work to the others.
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (threads.empty()) {
    for (size_t i = 0; i < count; i++) consume(i, *make(i));
    return;
  }
  auto stopAll = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      outOfMemory = true;
    }
    room.notify_all();
    for (std::thread& thread : threads) thread.join();
  };
  for (size_t i = 0; i < count; i++) {
    std::unique_ptr<BlockParser> result;
    {
      std::unique_lock<std::mutex> lock(mutex);
      ready.wait(lock, [&] { return outOfMemory || results[i] != nullptr; });
      result = std::move(results[i]);
    }
    if (!result) {
      stopAll();
      throw std::bad_alloc();
    }
    try {
      consume(i, *result);
    } catch (const std::bad_alloc&) {
      stopAll();
      throw;
    }
    result.reset();
    {
      std::lock_guard<std::mutex> lock(mutex);
      consumed = i + 1;
    }
    room.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
}

// The whole parse. The rests at each block's start come first, from the
// last block back: each block's Solve needs the head of the block after
// it, so those run one after the other, but the blocks' matches, which need
// nothing but the input, are found ahead on the other threads. Then every
// block, its tail known, is found and solved again on any thread, and the
// blocks are walked in order on this one. The blocks and every code are the
// same whatever the number of threads.
void ParseAll(const uint8_t* data, size_t size, size_t blockSize, unsigned threads,
              StreamWriter* writer, const CompressProgress& progress) {
  // The rest at the input's end is the end code.
  Rest endCode;
  endCode.Base = EndCodeSize.DataBytes;
  for (uint32_t r = 1; r <= StateCount; r++) {
    endCode.Extra[r - 1] = r + EndCodeSize.ControlBits > StateCount ? 4 : 0;
  }

  const size_t blocks = size == 0 ? 1 : (size + blockSize - 1) / blockSize;
  auto startOf = [&](size_t b) { return b * blockSize; };
  auto endOf = [&](size_t b) {
    return b * blockSize + blockSize < size ? b * blockSize + blockSize : size;
  };
  // heads[b]: the rests at the start of block b, which block b - 1 needs.
  std::vector<std::vector<Rest>> heads(blocks + 1);
  heads[blocks].push_back(endCode);
  auto solveHead = [&](BlockParser& parser, size_t b) {
    parser.Solve(startOf(b), endOf(b), heads[b + 1], &heads[b]);
    // The next block's head may be shorter than a match reaches: the input
    // ends there, so add the end code's rest.
    if (endOf(b) - startOf(b) < HeadLength && b + 1 == blocks) heads[b].push_back(endCode);
  };
  WalkState walk;
  // Progress in bytes of the input: each block's head and each block's
  // walk are one step of the whole, in the order they are done.
  const size_t steps = 2 * blocks - 1;
  size_t stepsDone = 0;
  auto stepDone = [&] {
    stepsDone++;
    if (progress && blocks > 1)
      progress((size_t)((unsigned __int128)size * stepsDone / steps));
  };

  // Each thread holds a block's work (about 17 MB); more threads than
  // blocks would have nothing to do.
  if (threads > blocks) threads = (unsigned)blocks;
  if (threads <= 1) {
    std::unique_ptr<BlockParser> parser(new BlockParser(data, size));
    for (size_t b = blocks; b-- > 1;) {
      parser->FindMatches(startOf(b), endOf(b));
      solveHead(*parser, b);
      stepDone();
    }
    for (size_t b = 0; b < blocks; b++) {
      parser->FindMatches(startOf(b), endOf(b));
      parser->Solve(startOf(b), endOf(b), heads[b + 1], nullptr);
      parser->Walk(startOf(b), endOf(b), heads[b + 1], writer, &walk);
      stepDone();
    }
    writer->End();
    return;
  }

  RunInOrder(
      blocks - 1, threads - 1,
      [&](size_t i) {
        const size_t b = blocks - 1 - i;
        std::unique_ptr<BlockParser> parser(new BlockParser(data, size));
        parser->FindMatches(startOf(b), endOf(b));
        return parser;
      },
      [&](size_t i, BlockParser& parser) {
        solveHead(parser, blocks - 1 - i);
        stepDone();
      });
  RunInOrder(
      blocks, threads,
      [&](size_t b) {
        std::unique_ptr<BlockParser> parser(new BlockParser(data, size));
        parser->FindMatches(startOf(b), endOf(b));
        parser->Solve(startOf(b), endOf(b), heads[b + 1], nullptr);
        return parser;
      },
      [&](size_t b, BlockParser& parser) {
        parser.Walk(startOf(b), endOf(b), heads[b + 1], writer, &walk);
        stepDone();
      });
  writer->End();
}

// A block holds about 32 bytes per position. An input of one block is
// parsed in one pass, every other one in two (the rests at the block starts,
// then the blocks again), whatever the block size. So inputs up to 4 MiB,
// most files, take one block and one pass; larger ones, which pay for the
// second pass anyway, take blocks of 512 KiB, so that the parse of a member
// of any size holds about 16 MB beside it. (The block boundaries cost the
// finder's warm-up of 8 KiB a block, under 2%.)
const size_t OnePassLimit = CompressBlockedSize;
const size_t LargeInputBlockSize = size_t(512) << 10;

}  // namespace

void ParseOptimal(const uint8_t* data, size_t size, StreamWriter* writer,
                  unsigned threads, const CompressProgress& progress) {
  ParseOptimalInBlocks(data, size,
                       size <= OnePassLimit ? OnePassLimit : LargeInputBlockSize,
                       writer, threads, progress);
}

void ParseOptimalInBlocks(const uint8_t* data, size_t size, size_t blockSize,
                          StreamWriter* writer, unsigned threads,
                          const CompressProgress& progress) {
  // A match must not reach past the block after its own.
  if (blockSize < 2 * HeadLength) blockSize = 2 * HeadLength;
  ParseAll(data, size, blockSize, threads, writer, progress);
}
