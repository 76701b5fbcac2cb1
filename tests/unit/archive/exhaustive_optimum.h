// The size of the shortest stream any encoder can write for an input, found
// without a match finder: at every position every distance from 1 to 8192
// that reaches into the input is compared, every length each allows is tried, and the sizes of the codes
// come from TestStream spelling them out. A shortest path runs backwards over
// (position, control bits already used in the current word); a code's
// control bits fill the word and take a new one when they overflow it, as
// the decoder reads them. Quadratic in the window: for inputs of a few
// hundred kilobytes at most. Shared by the unit tests and the benchmark.
#ifndef UPDATER_TESTS_UNIT_ARCHIVE_EXHAUSTIVE_OPTIMUM_H
#define UPDATER_TESTS_UNIT_ARCHIVE_EXHAUSTIVE_OPTIMUM_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tests/unit/archive/stream_test_support.h"

namespace stream_test {

// Control bits and data bytes of one code, counted by TestStream.
struct SpelledSize {
  uint32_t Bits;
  uint32_t Bytes;
};

inline SpelledSize Spell(const TestStream& s) {
  return {(uint32_t)s.ControlBits(), (uint32_t)s.DataBytes()};
}

const uint32_t ExhaustiveMaxLength = 282;
const uint32_t ExhaustiveClassFirst[5] = {1, 513, 1025, 2049, 4097};

// The cheapest code of each length at each distance: long-match codes of
// one distance class cost the same, so one distance per class is spelled.
// Spelled once per program: a fuzz target asks for many small inputs.
struct ExhaustiveCodeSizes {
  SpelledSize Long[5][ExhaustiveMaxLength + 1];
  SpelledSize Literal, ShortNear, ShortFar, End;
  ExhaustiveCodeSizes() {
    for (int k = 0; k < 5; k++) {
      for (uint32_t l = 3; l <= ExhaustiveMaxLength; l++) {
        TestStream s;
        s.Long(l, ExhaustiveClassFirst[k]);
        Long[k][l] = Spell(s);
      }
    }
    TestStream a, b, c, e;
    a.Literal(0);
    b.Short(1);
    c.Short(257);
    e.End();
    Literal = Spell(a);
    ShortNear = Spell(b);
    ShortFar = Spell(c);
    End = Spell(e);
  }
};

inline uint64_t ExhaustiveShortestStream(const uint8_t* data, size_t n) {
  const uint32_t Window = 8192, ShortWindow = 2303, MaxLength = ExhaustiveMaxLength;
  static const ExhaustiveCodeSizes sizes;
  const uint32_t* const classFirst = ExhaustiveClassFirst;
  const auto& longCost = sizes.Long;
  const SpelledSize literal = sizes.Literal, shortNear = sizes.ShortNear,
                    shortFar = sizes.ShortFar, end = sizes.End;
  auto classOf = [&](uint32_t d) {
    int k = 0;
    while (k < 4 && d >= classFirst[k + 1]) k++;
    return k;
  };

  // After b control bits from u used ones: the bits used and the new words
  // taken, counted bit by bit as the decoder takes them.
  uint32_t usedAfter[32][33], wordsAfter[32][33];
  for (uint32_t u = 0; u < 32; u++) {
    uint32_t used = u, words = 0;
    for (uint32_t b = 0; b <= 32; b++) {
      usedAfter[u][b] = used;
      wordsAfter[u][b] = words;
      if (used == 0) words++;
      used = (used + 1) % 32;
    }
  }

  // rest[i * 32 + u]: fewest bytes from position i on with u control bits of
  // the current word used (u = 0: the next bit takes a new word).
  std::vector<uint64_t> rest((n + 1) * 32);
  auto relax = [&](uint64_t* best, size_t target, SpelledSize code) {
    for (uint32_t u = 0; u < 32; u++) {
      uint64_t size = code.Bytes + 4 * wordsAfter[u][code.Bits] +
                      rest[target * 32 + usedAfter[u][code.Bits]];
      if (size < best[u]) best[u] = size;
    }
  };
  // The end code after the last position.
  for (uint32_t u = 0; u < 32; u++) {
    rest[n * 32 + u] = end.Bytes + 4 * wordsAfter[u][end.Bits];
  }

  // match[d]: bytes equal at position i and i - d, at most 282 and the
  // input's end; updated from position i + 1 to i.
  std::vector<uint32_t> match(Window + 1, 0);
  for (size_t i = n; i-- > 0;) {
    const uint32_t cap = n - i < MaxLength ? (uint32_t)(n - i) : MaxLength;
    uint32_t longest[5] = {0, 0, 0, 0, 0};
    bool nearPair = false, farPair = false;
    // Distances past the input's start give nothing. (Position i reads
    // match[d] only for d <= i, which position i + 1 has just set.)
    const uint32_t reach = i < Window ? (uint32_t)i : Window;
    for (uint32_t d = 1; d <= reach; d++) {
      uint32_t m = data[i] == data[i - d] ? match[d] + 1 : 0;
      if (m > cap) m = cap;
      match[d] = m;
      if (m >= 2 && d <= ShortWindow) (d <= 256 ? nearPair : farPair) = true;
      int k = classOf(d);
      if (m > longest[k]) longest[k] = m;
    }
    uint64_t* best = &rest[i * 32];
    for (uint32_t u = 0; u < 32; u++) best[u] = UINT64_MAX;
    relax(best, i + 1, literal);
    if (nearPair) relax(best, i + 2, shortNear);
    if (farPair) relax(best, i + 2, shortFar);
    for (uint32_t l = 3; l <= cap; l++) {
      // Of the classes with a match this long, the one of fewest control
      // bits (all take the same data bytes).
      int pick = -1;
      for (int k = 0; k < 5; k++) {
        if (longest[k] >= l &&
            (pick < 0 || longCost[k][l].Bits < longCost[pick][l].Bits)) {
          pick = k;
        }
      }
      if (pick >= 0) relax(best, i + l, longCost[pick][l]);
    }
  }
  return rest[0];
}

}  // namespace stream_test

#endif
