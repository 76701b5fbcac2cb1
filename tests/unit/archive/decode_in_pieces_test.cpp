// Decoding in pieces: every stream the whole-buffer tests use, cut into
// pieces of one byte, three bytes, random sizes and one piece, through the
// smallest window, an odd-sized one and a large one, must give exactly what
// Decompress gives for the whole stream: the same verdict and, for an
// accepted stream, the same bytes.

#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "archive/compress.h"
#include "archive/decompress.h"
#include "tests/unit/archive/stream_test_support.h"

namespace {

using stream_test::DecodeInPieces;
using stream_test::ExactCopy;
using stream_test::RandomCodes;
using stream_test::TestStream;

typedef std::vector<uint8_t> Bytes;

struct Whole {
  int Result;
  Bytes Output;
};

Whole DecodeWhole(const Bytes& stream, uint32_t outputSize) {
  auto in = ExactCopy(stream);
  std::unique_ptr<uint8_t[]> out(new uint8_t[outputSize]);
  Whole w;
  w.Result = Decompress(out.get(), outputSize, in.get(), (uint32_t)stream.size());
  w.Output.assign(out.get(), out.get() + outputSize);
  return w;
}

// Decodes the stream every way and compares each with the whole decode.
void ExpectSameInPieces(const Bytes& stream, uint32_t outputSize) {
  const Whole whole = DecodeWhole(stream, outputSize);
  std::mt19937 rng((uint32_t)stream.size() * 31u + outputSize);
  const uint32_t windows[] = {STREAM_WINDOW_MIN, STREAM_WINDOW_MIN + 1001,
                              72u << 10};
  struct Pieces {
    const char* Name;
    std::function<size_t()> Next;
  };
  const Pieces pieces[] = {
      {"1-byte pieces", [] { return (size_t)1; }},
      {"3-byte pieces", [] { return (size_t)3; }},
      {"random pieces", [&rng] { return (size_t)(1 + rng() % 5000); }},
      {"one piece", [] { return (size_t)0xFFFFFFFF; }},
  };
  for (uint32_t window : windows) {
    for (const Pieces& p : pieces) {
      SCOPED_TRACE(testing::Message() << p.Name << ", window " << window);
      Bytes out;
      int result = DecodeInPieces(stream, outputSize, window, p.Next, &out);
      ASSERT_EQ(result, whole.Result);
      if (result == 1) {
        ASSERT_EQ(out, whole.Output);
      }
    }
  }
}

TEST(DecodeInPieces, RandomStreamsAgreeWithTheWholeDecode) {
  std::mt19937 rng(21);
  for (size_t size : {0, 1, 300, 9000, 100000}) {
    SCOPED_TRACE(testing::Message() << "output of " << size);
    stream_test::RandomStream r = RandomCodes(&rng, size);
    ASSERT_EQ(DecodeWhole(r.Stream, (uint32_t)r.Output.size()).Output, r.Output);
    ExpectSameInPieces(r.Stream, (uint32_t)r.Output.size());
  }
}

TEST(DecodeInPieces, CompressorStreamsAgreeWithTheWholeDecode) {
  // Text and runs, as the compressor writes them for real members.
  std::string text;
  for (int i = 0; text.size() < 60000; i++)
    text += "[Section" + std::to_string(i % 17) + "]\r\nKey=value " +
            std::to_string(i * 7919 % 1000) + "\r\n";
  text += std::string(5000, 'z');
  Bytes stream = Compress((const uint8_t*)text.data(), text.size());
  ExpectSameInPieces(stream, (uint32_t)text.size());
}

// Every code, starting at every bit of a control word, and so cut by the
// piece ends of 1- and 3-byte pieces at every position within it.
TEST(DecodeInPieces, EveryCodeAtEveryBitPosition) {
  std::mt19937 rng(23);
  Bytes base(300);
  for (auto& b : base) b = (uint8_t)rng();
  for (int k = 0; k < 33; k++) {
    TestStream s;
    s.Literals(base);
    for (int i = 0; i < k; i++) s.Literal((uint8_t)i);
    s.Short(2).Short(300).Long(3, 1).Long(26, 7).Long(282, 299).Literal(9);
    s.End();
    SCOPED_TRACE(testing::Message() << k << " literals first");
    ExpectSameInPieces(s.Bytes(), 300 + k + 2 + 2 + 3 + 26 + 282 + 1);
  }
}

TEST(DecodeInPieces, MalformedStreamsAreRefusedToo) {
  std::mt19937 rng(25);
  stream_test::RandomStream r = RandomCodes(&rng, 20000);
  struct Case {
    const char* Name;
    Bytes Stream;
    uint32_t OutputSize;
  };
  Bytes flipped = r.Stream;
  flipped[flipped.size() / 2] ^= 0x10;
  const Case cases[] = {
      {"cut in the middle",
       Bytes(r.Stream.begin(), r.Stream.begin() + r.Stream.size() / 2),
       (uint32_t)r.Output.size()},
      {"cut before the last byte", Bytes(r.Stream.begin(), r.Stream.end() - 1),
       (uint32_t)r.Output.size()},
      {"one byte more expected", r.Stream, (uint32_t)r.Output.size() + 1},
      {"one byte fewer expected", r.Stream, (uint32_t)r.Output.size() - 1},
      {"a byte changed", flipped, (uint32_t)r.Output.size()},
      {"first code reaches before the start", TestStream().Long(3, 1).End().Bytes(), 3},
      {"empty stream", Bytes(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSameInPieces(c.Stream, c.OutputSize);
  }
  // Truncation at every point of a short stream.
  stream_test::RandomStream small = RandomCodes(&rng, 400);
  for (size_t cut = 0; cut < small.Stream.size(); cut++) {
    SCOPED_TRACE(testing::Message() << "cut at " << cut);
    Bytes partial(small.Stream.begin(), small.Stream.begin() + cut);
    std::vector<uint8_t> out;
    EXPECT_EQ(DecodeInPieces(partial, (uint32_t)small.Output.size(),
                             STREAM_WINDOW_MIN, [] { return (size_t)1; }, &out),
              0);
  }
}

// A window that slides many times over one long run of matches at
// distances up to the history's length.
TEST(DecodeInPieces, MatchesReachBackAcrossWindowSlides) {
  std::mt19937 rng(27);
  Bytes prefix(8192);
  for (auto& b : prefix) b = (uint8_t)rng();
  TestStream s;
  s.Literals(prefix);
  Bytes expected = prefix;
  for (int i = 0; i < 3000; i++) {
    uint32_t distance = i % 3 == 0 ? 8192 : 1 + (uint32_t)(rng() % 8192);
    uint32_t length = 3 + (uint32_t)(rng() % 280);
    s.Long(length, distance);
    for (uint32_t j = 0; j < length; j++)
      expected.push_back(expected[expected.size() - distance]);
  }
  s.End();
  Bytes out;
  ASSERT_EQ(DecodeInPieces(s.Bytes(), (uint32_t)expected.size(),
                           STREAM_WINDOW_MIN, [] { return (size_t)7; }, &out),
            1);
  EXPECT_EQ(out, expected);
}

}  // namespace
