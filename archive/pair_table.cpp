// The last place of every byte pair, for the short matches of both finders.

#include <string.h>

#include "archive/match_hashing.h"
#include "archive/stream_encoder.h"

using namespace match_hashing;

PairTable::PairTable(const uint8_t* data, size_t size)
    : slots_(new uint32_t[65536]) {
  // Past a quarter of the table, one clear of it is the cheaper way.
  if (size < 16384) {
    for (size_t i = 0; i + 1 < size; i++) slots_[PairKey(data + i)] = 0;
  } else {
    memset(slots_.get(), 0, 65536 * sizeof(uint32_t));
  }
}
