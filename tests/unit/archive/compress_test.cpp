// The compressor and its parts: round trips through Decompress and through
// the reference decoder for many kinds of input at both levels, the optimal
// level's size against an exhaustive search (itself checked against every
// parse of small inputs), the code classes the compressor really writes, the
// writer's layout against the test writer, the code costs against the bits
// the codes take, and both match finders against a brute-force search.

#include "archive/compress.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/decompress.h"
#include "archive/parsers.h"
#include "archive/stream_encoder.h"
#include "tests/unit/archive/exhaustive_optimum.h"
#include "tests/unit/archive/stream_test_support.h"

namespace {

using stream_test::CodeCounts;
using stream_test::ExactCopy;
using stream_test::ExhaustiveShortestStream;
using stream_test::ReferenceDecode;
using stream_test::TestStream;

typedef std::vector<uint8_t> Bytes;

// Checks that both decoders expand the stream back into the input.
void Expands(const Bytes& stream, const Bytes& input,
             CodeCounts* counts = nullptr) {
  auto exact = ExactCopy(stream);
  std::unique_ptr<uint8_t[]> out(new uint8_t[input.size()]);
  EXPECT_EQ(Decompress(out.get(), (uint32_t)input.size(), exact.get(),
                       (uint32_t)stream.size()),
            1);
  EXPECT_TRUE(std::equal(input.begin(), input.end(), out.get()));
  Bytes reference;
  EXPECT_EQ(ReferenceDecode(stream.data(), stream.size(), input.size(),
                            &reference, counts),
            1);
  EXPECT_EQ(reference, input);
}

// Compresses at both levels, then expands with both decoders; returns the
// optimal stream.
Bytes RoundTrip(const Bytes& input, CodeCounts* counts = nullptr) {
  Bytes fast = Compress(input.data(), input.size(), CompressFast);
  Expands(fast, input);
  Bytes stream = Compress(input.data(), input.size());
  Expands(stream, input, counts);
  EXPECT_LE(stream.size(), fast.size());
  return stream;
}

Bytes RandomBytes(std::mt19937* rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = (uint8_t)(*rng)();
  return b;
}

Bytes ReadSourceFile(const char* relative) {
  std::ifstream f(std::string(TEST_SOURCE_DIR) + "/" + relative,
                  std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f),
               std::istreambuf_iterator<char>());
}

// Text made of words from a small vocabulary, as documents and settings
// files are.
Bytes TextLike(std::mt19937* rng, size_t n) {
  static const char* const words[] = {
      "update",  "file", "game",    "install", "folder", "data", "the",
      "of",      "and",  "archive", "member",  "setup",  "path", "=",
      "[SETUP]", "\r\n", "version", "1.02",    "patch",  "copy", "disk"};
  Bytes b;
  while (b.size() < n) {
    const char* w = words[(*rng)() % (sizeof words / sizeof words[0])];
    b.insert(b.end(), w, w + strlen(w));
    b.push_back(' ');
  }
  b.resize(n);
  return b;
}

TEST(Compress, EmptyInputIsTheEndCodeAlone) {
  EXPECT_EQ(Compress(nullptr, 0), (Bytes{0x00, 0x00, 0x00, 0x7C, 0xFF}));
}

TEST(Compress, LiteralFlagInTheLastBitPutsItsByteBeforeTheNextWord) {
  // 32 bytes without a repeated pair can only be literals: one full word of
  // flags, the 32 bytes, then the word that holds the end code.
  Bytes input;
  for (int i = 0; i < 32; i++) input.push_back((uint8_t)(i * 7));
  Bytes want = {0xFF, 0xFF, 0xFF, 0xFF};
  want.insert(want.end(), input.begin(), input.end());
  want.insert(want.end(), {0x00, 0x00, 0x00, 0x7C, 0xFF});
  EXPECT_EQ(RoundTrip(input), want);
}

TEST(Compress, RoundTripsSmallInputsOfEveryKind) {
  std::mt19937 rng(21);
  for (size_t n = 0; n <= 300; n++) {
    SCOPED_TRACE(n);
    RoundTrip(RandomBytes(&rng, n));
    RoundTrip(Bytes(n, 'z'));
    RoundTrip(TextLike(&rng, n));
    Bytes alphabet(n);
    for (auto& x : alphabet) x = (uint8_t)('a' + rng() % 3);
    RoundTrip(alphabet);
  }
}

TEST(Compress, RoundTripsRunsOfShortPatterns) {
  std::mt19937 rng(22);
  for (int period = 1; period <= 3; period++) {
    for (size_t n :
         {2u, 3u, 4u, 5u, 17u, 282u, 283u, 284u, 285u, 1000u, 100000u}) {
      SCOPED_TRACE(testing::Message() << "period " << period << " size " << n);
      Bytes pattern = RandomBytes(&rng, (size_t)period);
      Bytes input;
      for (size_t i = 0; i < n; i++) input.push_back(pattern[i % period]);
      Bytes stream = RoundTrip(input);
      if (n >= 100000) {
        // Matches of 282 bytes, about 3 bytes of code each.
        EXPECT_LT(stream.size(), n / 50);
      }
    }
  }
  // Runs of changing patterns and lengths in one input.
  Bytes mixed;
  while (mixed.size() < 200000) {
    Bytes pattern = RandomBytes(&rng, 1 + rng() % 3);
    size_t run = 1 + rng() % 700;
    for (size_t i = 0; i < run; i++)
      mixed.push_back(pattern[i % pattern.size()]);
  }
  RoundTrip(mixed);
}

TEST(Compress, RoundTripsLongInputs) {
  std::mt19937 rng(23);
  Bytes random = RandomBytes(&rng, 1 << 20);
  Bytes stream = RoundTrip(random);
  // Incompressible data grows by at most its literal flags and the end code.
  EXPECT_LE(stream.size(), random.size() + random.size() / 8 + 9);

  Bytes text = TextLike(&rng, 1 << 20);
  Bytes textStream = RoundTrip(text);
  EXPECT_LT(textStream.size(), text.size() / 3);

  // Text, binary and runs in one input, so matches reach across the seams.
  Bytes mixed = TextLike(&rng, 300000);
  Bytes more = RandomBytes(&rng, 100000);
  mixed.insert(mixed.end(), more.begin(), more.end());
  mixed.insert(mixed.end(), 50000, 0);
  mixed.insert(mixed.end(), text.begin(), text.begin() + 200000);
  RoundTrip(mixed);
}

TEST(Compress, RoundTripsRepositorySources) {
  const char* const files[] = {
      "archive/decompress.cpp",
      "archive/compress.cpp",
      "archive/descramble.cpp",
      "archive/stream_encoder.h",
      "tests/unit/archive/decompress_test.cpp",
      "CMakeLists.txt",
  };
  for (const char* name : files) {
    SCOPED_TRACE(name);
    Bytes source = ReadSourceFile(name);
    ASSERT_GT(source.size(), 500u);
    Bytes stream = RoundTrip(source);
    // Source text compresses to well under two thirds.
    EXPECT_LT(stream.size() * 3, source.size() * 2);
  }
}

// A block of random bytes with copies planted in it: a match of each
// length class at each distance class, and short matches near and far.
Bytes PlantedMatches(std::mt19937* rng) {
  Bytes b = RandomBytes(rng, 9000);
  const uint32_t distances[] = {300, 800, 1500, 3000, 6000};
  const uint32_t lengths[] = {3, 4, 6, 9, 20, 200};
  for (uint32_t d : distances) {
    for (uint32_t len : lengths) {
      size_t from = b.size() - d;
      for (uint32_t i = 0; i < len; i++) b.push_back(b[from + i]);
      Bytes gap = RandomBytes(rng, 40);
      b.insert(b.end(), gap.begin(), gap.end());
    }
  }
  return b;
}

TEST(Compress, WritesEveryCodeClass) {
  std::mt19937 rng(24);
  CodeCounts counts;
  RoundTrip(PlantedMatches(&rng), &counts);
  EXPECT_GT(counts.Literals, 0u);
  EXPECT_GT(counts.ShortNear, 0u);
  EXPECT_GT(counts.ShortFar, 0u);
  for (int c = 0; c < 5; c++)
    EXPECT_GT(counts.Distance[c], 0u) << "distance class " << c;
  for (int c = 0; c < 6; c++)
    EXPECT_GT(counts.Length[c], 0u) << "length class " << c;
  EXPECT_EQ(counts.Ends, 1u);
}

// The same mixed input behind 0 to 40 extra bytes: each shift moves every
// later code to another bit position of its control word.
TEST(Compress, RoundTripsAtEveryControlWordPhase) {
  std::mt19937 rng(25);
  const Bytes body = PlantedMatches(&rng);
  for (int shift = 0; shift <= 40; shift++) {
    SCOPED_TRACE(shift);
    Bytes input;
    for (int i = 0; i < shift; i++) input.push_back((uint8_t)(i * 37 + 1));
    input.insert(input.end(), body.begin(), body.end());
    RoundTrip(input);
  }
}

// ---- The optimal level is the shortest stream -----------------------------

// Every parse of the input, spelled out code by code: the size of the
// smallest stream. The first `literals` bytes are taken as literals (the
// caller makes them unmatchable), so that the codes of the rest straddle a
// control word; exponential in the rest, which must be a few bytes.
size_t SmallestOfEveryParse(const Bytes& input, size_t literals) {
  size_t best = SIZE_MAX;
  std::function<void(size_t, const TestStream&)> extend =
      [&](size_t position, const TestStream& sofar) {
        if (position == input.size()) {
          TestStream done = sofar;
          done.End();
          best = std::min(best, done.Bytes().size());
          return;
        }
        TestStream literal = sofar;
        literal.Literal(input[position]);
        extend(position + 1, literal);
        for (size_t d = 1; d <= position && d <= 8192; d++) {
          size_t n = 0;
          while (position + n < input.size() && n < 282 &&
                 input[position + n] == input[position + n - d]) {
            n++;
          }
          for (size_t len = 2; len <= n; len++) {
            if (len == 2 && d > 2303) continue;
            TestStream match = sofar;
            if (len == 2) {
              match.Short((uint32_t)d);
            } else {
              match.Long((uint32_t)len, (uint32_t)d);
            }
            extend(position + len, match);
          }
        }
      };
  TestStream start;
  for (size_t i = 0; i < literals; i++) start.Literal(input[i]);
  extend(literals, start);
  return best;
}

TEST(ExhaustiveShortestStream, IsTheSmallestOfEveryParse) {
  // Distinct bytes, then a few letters of a two-letter alphabet: the tail's
  // codes cross the first control word's end at every offset.
  std::mt19937 rng(30);
  for (size_t lead = 20; lead <= 33; lead++) {
    for (int round = 0; round < 4; round++) {
      Bytes input;
      for (size_t i = 0; i < lead; i++) input.push_back((uint8_t)(100 + i));
      size_t tail = 4 + rng() % 4;
      for (size_t i = 0; i < tail; i++) input.push_back("ab"[rng() % 2]);
      SCOPED_TRACE(testing::Message() << "lead " << lead << " round " << round);
      ASSERT_EQ(ExhaustiveShortestStream(input.data(), input.size()),
                SmallestOfEveryParse(input, lead));
    }
  }
}

// Inputs where the shortest stream takes care to find: small alphabets,
// runs, text, random bytes, copies at both sides of every distance class
// edge and of every length class edge, behind leads that move the codes
// across control words.
std::vector<std::pair<std::string, Bytes>> ExactnessCases() {
  std::mt19937 rng(31);
  std::vector<std::pair<std::string, Bytes>> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"one byte", {7}});
  cases.push_back({"run", Bytes(3000, 'x')});
  for (int letters : {2, 3, 4}) {
    Bytes b(3000);
    for (auto& x : b) x = (uint8_t)('a' + rng() % letters);
    cases.push_back({std::to_string(letters) + " letters", b});
  }
  cases.push_back({"random", RandomBytes(&rng, 2000)});
  {
    // Matches of the longest length at position after position, from a
    // farther distance class than a run's.
    Bytes block = RandomBytes(&rng, 700), repeated;
    for (int i = 0; i < 4; i++) repeated.insert(repeated.end(), block.begin(), block.end());
    cases.push_back({"repeated block", repeated});
  }
  cases.push_back({"text", TextLike(&rng, 4000)});
  {
    Bytes source = ReadSourceFile("archive/optimal_parse.cpp");
    source.resize(5000);
    cases.push_back({"source", source});
  }
  std::vector<std::pair<std::string, Bytes>> shifted;
  for (const auto& c : cases) {
    for (int lead : {0, 1, 13, 31}) {
      Bytes b;
      for (int i = 0; i < lead; i++) b.push_back((uint8_t)(200 + i));
      b.insert(b.end(), c.second.begin(), c.second.end());
      shifted.push_back({c.first + " lead " + std::to_string(lead), b});
    }
  }
  // Copies of every length class edge from both sides of each distance
  // class edge (the larger inputs, behind two leads only).
  for (uint32_t edge : {256u, 512u, 1024u, 2048u, 2303u, 4096u, 8192u}) {
    for (int lead : {0, 31}) {
      Bytes b;
      for (int i = 0; i < lead; i++) b.push_back((uint8_t)(200 + i));
      Bytes random = RandomBytes(&rng, edge + 1);
      b.insert(b.end(), random.begin(), random.end());
      for (uint32_t len : {2u, 3u, 4u, 5u, 6u, 7u, 10u, 11u, 26u, 27u, 282u}) {
        for (uint32_t distance : {edge, edge + 1}) {
          size_t from = b.size() - distance;
          for (uint32_t i = 0; i < len; i++) b.push_back(b[from + i]);
          b.push_back((uint8_t)rng());
        }
      }
      shifted.push_back({"distance " + std::to_string(edge) + " lead " +
                             std::to_string(lead),
                         b});
    }
  }
  return shifted;
}

TEST(Compress, OptimalLevelWritesTheShortestStream) {
  for (const auto& c : ExactnessCases()) {
    SCOPED_TRACE(c.first);
    const Bytes& input = c.second;
    Bytes stream = Compress(input.data(), input.size());
    Expands(stream, input);
    ASSERT_EQ(stream.size(), ExhaustiveShortestStream(input.data(), input.size()));
  }
}

TEST(Compress, OptimalParseInBlocksIsAsShort) {
  // Blocks of 600 and 1000 bytes: matches reach across their ends and the
  // last block is short or long; one thread, or several that share the
  // blocks.
  std::mt19937 rng(32);
  for (size_t n : {1700u, 2000u, 2900u}) {
    for (int kind = 0; kind < 3; kind++) {
      Bytes input = kind == 0   ? TextLike(&rng, n)
                    : kind == 1 ? Bytes(n, 'r')
                                : Bytes(n);
      if (kind == 2) {
        for (auto& x : input) x = (uint8_t)('a' + rng() % 2);
      }
      const uint64_t shortest = ExhaustiveShortestStream(input.data(), n);
      Bytes first;
      for (size_t block : {600u, 1000u}) {
        // Whatever the blocks, and the threads that share them: the
        // very same stream.
        for (unsigned threads : {1u, 2u, 5u}) {
          SCOPED_TRACE(testing::Message() << "size " << n << " kind " << kind << " block "
                                          << block << " threads " << threads);
          Bytes stream;
          StreamWriter writer(&stream);
          ParseOptimalInBlocks(input.data(), n, block, &writer, threads);
          Expands(stream, input);
          EXPECT_EQ(stream.size(), shortest);
          if (first.empty()) first = stream;
          EXPECT_TRUE(stream == first);
        }
      }
    }
  }
}

TEST(Compress, FastLevelStaysNearTheShortest) {
  // Sources, and small alphabets, where the choice among the many matches
  // at every position decides the size.
  std::vector<std::pair<std::string, Bytes>> inputs;
  for (const char* name : {"archive/optimal_parse.cpp", "README.md"}) {
    inputs.push_back({name, ReadSourceFile(name)});
  }
  std::mt19937 rng(33);
  for (const char* letters : {"ab", "ACGT"}) {
    Bytes b(40000);
    for (auto& x : b) x = (uint8_t)letters[rng() % strlen(letters)];
    inputs.push_back({letters, b});
  }
  for (const auto& named : inputs) {
    SCOPED_TRACE(named.first);
    const Bytes& input = named.second;
    Bytes fast = Compress(input.data(), input.size(), CompressFast);
    Bytes best = Compress(input.data(), input.size());
    Expands(fast, input);
    EXPECT_LT(fast.size(), best.size() * 110 / 100);
  }
}

// ---- The parts ------------------------------------------------------------

TEST(StreamWriter, LaysOutCodesAsTheTestWriterDoes) {
  std::mt19937 rng(26);
  for (int round = 0; round < 200; round++) {
    Bytes produced;
    StreamWriter writer(&produced);
    TestStream expected;
    int codes = 1 + rng() % 60;
    for (int i = 0; i < codes; i++) {
      switch (rng() % 3) {
        case 0: {
          uint8_t b = (uint8_t)rng();
          writer.Literal(b);
          expected.Literal(b);
          break;
        }
        case 1: {
          uint32_t d = 1 + rng() % ShortFarDistance;
          writer.Match(2, d);
          expected.Short(d);
          break;
        }
        default: {
          uint32_t len = 3 + rng() % 280;
          uint32_t d = 1 + rng() % LongMatchMaxDistance;
          writer.Match(len, d);
          expected.Long(len, d);
          break;
        }
      }
    }
    writer.End();
    expected.End();
    ASSERT_EQ(produced, expected.Bytes()) << "round " << round;
  }
}

TEST(MatchCost, EqualsTheBitsEachCodeTakes) {
  for (uint32_t d = 1; d <= LongMatchMaxDistance; d++) {
    for (uint32_t len = 2; len <= LongMatchMaxLength; len++) {
      if (len == 2 && d > ShortFarDistance) {
        EXPECT_EQ(MatchCost(len, d), ImpossibleCost);
        continue;
      }
      // Every length at a few distances, every distance at a few lengths.
      if (d > 20 && len > 12 && d % 509 != 0 && len % 37 != 0) continue;
      TestStream s;
      if (len == 2) {
        s.Short(d);
      } else {
        s.Long(len, d);
      }
      ASSERT_EQ(MatchCost(len, d), s.ControlBits() + 8 * s.DataBytes())
          << "length " << len << " distance " << d;
    }
  }
  // The parsers' table of the same costs, at every distance.
  const MatchCostTable table;
  for (uint32_t d = 1; d <= LongMatchMaxDistance; d++) {
    for (uint32_t len : {2u, 3u, 4u, 5u, 6u, 7u, 10u, 11u, 26u, 27u, 282u}) {
      if (len == 2 && d > ShortFarDistance) continue;
      ASSERT_EQ(table(len, d), MatchCost(len, d))
          << "length " << len << " distance " << d;
    }
  }
  TestStream literal, end;
  literal.Literal(0);
  end.End();
  EXPECT_EQ(LiteralCost, literal.ControlBits() + 8 * literal.DataBytes());
  EXPECT_EQ(EndCodeCost, end.ControlBits() + 8 * end.DataBytes());
  EXPECT_EQ(MatchCost(283, 1), ImpossibleCost);
  EXPECT_EQ(MatchCost(3, 8193), ImpossibleCost);
  EXPECT_EQ(MatchCost(1, 1), ImpossibleCost);
  EXPECT_EQ(MatchCost(3, 0), ImpossibleCost);
}

// With an unbounded chain the hash-chain finder must report, for every
// length, the nearest distance at which that many bytes repeat (2303 back at
// most for 2 bytes, 8192 for 3 and more; lengths capped at 282), and so must
// the tree finder always.
Bytes FinderInput() {
  std::mt19937 rng(27);
  Bytes input;
  // Random bytes, then a small alphabet that makes long and short repeats
  // everywhere; a long run and a block copied from 8192 back test the caps.
  for (int i = 0; i < 7000; i++) input.push_back((uint8_t)rng());
  for (int i = 0; i < 2500; i++) input.push_back((uint8_t)('a' + rng() % 4));
  input.insert(input.end(), 400, 'q');
  for (int i = 0; i < 300; i++) input.push_back(input[input.size() - 8192]);
  return input;
}

// Lengths below exactFrom (but 3 or more) may be missed or listed at a
// farther distance, as long as the bytes there repeat.
template <typename Finder>
void CheckNearestDistanceForEveryLength(const Bytes& input, Finder* finder,
                                        uint32_t exactFrom = 3) {
  std::vector<MatchCandidate> candidates;
  for (size_t pos = 0; pos < input.size(); pos++) {
    finder->Find(pos, &candidates);
    const size_t left = input.size() - pos;
    const uint32_t maxLength = left < 282 ? (uint32_t)left : 282;
    // Brute force: the nearest distance for each length.
    std::vector<uint32_t> nearest(maxLength + 1, 0);
    for (uint32_t d = 1; d <= 8192 && d <= pos; d++) {
      const uint8_t* const here = input.data() + pos;
      const uint32_t n = (uint32_t)(
          std::mismatch(here - d, here - d + maxLength, here).first - (here - d));
      for (uint32_t len = 2; len <= n; len++) {
        if (nearest[len] == 0 && (len > 2 || d <= 2303)) nearest[len] = d;
      }
    }
    std::vector<uint32_t> reported(maxLength + 1, 0);
    uint32_t from = 2;
    for (size_t i = 0; i < candidates.size(); i++) {
      const MatchCandidate& c = candidates[i];
      if (i > 0) {
        ASSERT_GT(c.Length, candidates[i - 1].Length);
        ASSERT_GE(c.Distance, candidates[i - 1].Distance);
      }
      ASSERT_LE(c.Length, maxLength);
      ASSERT_LE(c.Distance, pos);
      ASSERT_TRUE(std::equal(input.begin() + (pos - c.Distance),
                             input.begin() + (pos - c.Distance + c.Length),
                             input.begin() + pos))
          << "position " << pos << " length " << c.Length << " distance "
          << c.Distance;
      if (c.Length > 2 && from < 3) from = 3;
      for (uint32_t len = from; len <= c.Length; len++)
        reported[len] = c.Distance;
      from = c.Length + 1;
    }
    for (uint32_t len = 3; len < exactFrom && len <= maxLength; len++) {
      reported[len] = nearest[len] = 0;
    }
    ASSERT_EQ(reported, nearest) << "position " << pos;
  }
}

TEST(MatchFinder, ListsTheNearestDistanceForEveryLength) {
  const Bytes input = FinderInput();
  MatchFinder finder(input.data(), input.size(), 1u << 30);
  CheckNearestDistanceForEveryLength(input, &finder);
}

TEST(MatchFinder, ChainsOfLongerStringsListTheNearestFromTheirLength) {
  // 4: the nearest place of 3 bytes comes apart from the chains. 5 to 8:
  // the last 7 positions hash their bytes one by one, the others in one
  // load, and both must agree for the copy that reaches the input's end.
  const Bytes input = FinderInput();
  for (uint32_t hashLength = 4; hashLength <= 8; hashLength++) {
    SCOPED_TRACE(hashLength);
    MatchFinder finder(input.data(), input.size(), 1u << 30, hashLength);
    CheckNearestDistanceForEveryLength(input, &finder, hashLength);
  }
}

TEST(TreeMatchFinder, ListsTheNearestDistanceForEveryLength) {
  Bytes input = FinderInput();
  // Periods near the length cap and a run reaching the input's end, where
  // the cap shrinks, on top.
  std::mt19937 rng(28);
  Bytes period = RandomBytes(&rng, 281);
  for (int i = 0; i < 3; i++) input.insert(input.end(), period.begin(), period.end());
  input.insert(input.end(), 600, 'q');
  TreeMatchFinder finder(input.data(), input.size());
  CheckNearestDistanceForEveryLength(input, &finder);
  // Starting after a window entered by Skip, as a block does.
  TreeMatchFinder later(input.data(), input.size());
  const size_t start = 9000;
  for (size_t p = start - 8192; p < start; p++) later.Skip(p);
  std::vector<MatchCandidate> fromStart, fromSkip;
  TreeMatchFinder whole(input.data(), input.size());
  for (size_t p = 0; p < input.size(); p++) {
    whole.Find(p, &fromStart);
    if (p < start) continue;
    later.Find(p, &fromSkip);
    ASSERT_EQ(fromSkip.size(), fromStart.size()) << "position " << p;
    for (size_t i = 0; i < fromSkip.size(); i++) {
      ASSERT_EQ(fromSkip[i].Length, fromStart[i].Length);
      ASSERT_EQ(fromSkip[i].Distance, fromStart[i].Distance);
    }
  }
}

// Records padded with runs of one byte, as an archive's directory is: runs
// short and long (the finder takes positions deep in long runs from the
// runs, not the tree), ending at the same or different places of their
// records, followed by bytes that repeat for a while, and reaching back
// past the window.
TEST(TreeMatchFinder, ListsTheNearestDistanceInsideRunsOfOneByte) {
  std::mt19937 rng(29);
  Bytes input;
  while (input.size() < 10000) {
    const uint8_t byte = rng() % 4 == 0 ? 'z' : 0;
    const uint32_t kind = rng() % 4;
    const size_t run = kind == 0 ? 3 + rng() % 29 : kind == 1 ? 32 + rng() % 8
                                                 : 20 + rng() % 300;
    input.insert(input.end(), run, byte);
    const size_t tail = 1 + rng() % 6;
    for (size_t i = 0; i < tail; i++) input.push_back((uint8_t)('a' + rng() % 3));
  }
  TreeMatchFinder finder(input.data(), input.size());
  CheckNearestDistanceForEveryLength(input, &finder);

  // A block's finder enters the window before it by Skip, from wherever
  // that lands, and may start at, inside or near the end of a long run:
  // it must list what the finder of the whole input lists.
  std::vector<std::vector<MatchCandidate>> whole(input.size());
  TreeMatchFinder all(input.data(), input.size());
  for (size_t p = 0; p < input.size(); p++) all.Find(p, &whole[p]);
  std::vector<size_t> starts;
  for (size_t s = 8192 + 1; s < input.size() && starts.size() < 16; s++) {
    if (input[s] == input[s - 1]) continue;
    size_t e = s;
    while (e < input.size() && input[e] == input[s]) e++;
    if (e - s < 40) continue;
    for (size_t start : {s, s + 1, s + 10, e - 32, e - 31, e - 3, e}) starts.push_back(start);
  }
  // Windows that begin inside long runs.
  for (size_t s = 1, added = 0; s + 8192 + 300 < input.size() && added < 4; s++) {
    if (input[s] == input[s - 1]) continue;
    size_t e = s;
    while (e < input.size() && input[e] == input[s]) e++;
    if (e - s < 40) continue;
    starts.push_back(s + 5 + 8192);
    starts.push_back(e - 35 + 8192);
    added++;
  }
  ASSERT_GE(starts.size(), 22u);
  std::vector<MatchCandidate> candidates;
  for (size_t start : starts) {
    SCOPED_TRACE(start);
    TreeMatchFinder block(input.data(), input.size());
    for (size_t p = start - 8192; p < start; p++) block.Skip(p);
    for (size_t p = start; p < input.size(); p++) {
      block.Find(p, &candidates);
      ASSERT_EQ(candidates.size(), whole[p].size()) << "position " << p;
      for (size_t i = 0; i < candidates.size(); i++) {
        ASSERT_EQ(candidates[i].Length, whole[p][i].Length) << "position " << p;
        ASSERT_EQ(candidates[i].Distance, whole[p][i].Distance) << "position " << p;
      }
    }
  }
}

}  // namespace
