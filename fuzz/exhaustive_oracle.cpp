// The exhaustive search, as compress_fuzz's oracle. It lives in a file of its
// own so that it can be built without the fuzzer's coverage hooks: it is the
// judge, not the code under test. Instrumented, its comparisons took more
// than half of the target's time, and the coverage they reported steered
// the fuzzer towards inputs that exercise the judge.

#include "fuzz/exhaustive_oracle.h"

#include "tests/unit/archive/exhaustive_optimum.h"

uint64_t OracleShortestStream(const uint8_t* data, size_t size) {
  return stream_test::ExhaustiveShortestStream(data, size);
}
