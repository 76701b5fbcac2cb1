// The size of every code of the stream format, in control bits and data
// bytes, and the derived costs in bits.

#include "archive/stream_encoder.h"

const uint32_t DistanceClassLimit[DistanceClassCount] = {512, 1024, 2048,
                                                         4096, 8192};
// "0 0", the class prefix and the extra bits after the data byte.
const uint32_t DistanceClassBits[DistanceClassCount] = {2 + 1 + 1, 2 + 2 + 1,
                                                        2 + 3 + 2, 2 + 4 + 3,
                                                        2 + 4 + 4};

uint32_t DistanceClassOf(uint32_t distance) {
  uint32_t c = 0;
  while (c + 1 < DistanceClassCount && distance > DistanceClassLimit[c]) c++;
  return c;
}

namespace {

// The length code's control bits: 1, 0 1, 0 0 1 X, 0 0 0 1 XX,
// 0 0 0 0 1 XXXX, and 0 0 0 0 0 followed by a data byte.
inline uint32_t LengthControlBits(uint32_t length) {
  if (length == 3) return 1;
  if (length == 4) return 2;
  if (length <= 6) return 3 + 1;
  if (length <= 10) return 4 + 2;
  if (length <= 26) return 5 + 4;
  return 5;
}

}  // namespace

CodeSize MatchSize(uint32_t length, uint32_t distance) {
  if (length == ShortMatchLength) {
    return {distance <= ShortNearDistance ? 3u : 6u, 1};
  }
  return {DistanceClassBits[DistanceClassOf(distance)] +
              LengthControlBits(length),
          length >= 27 ? 2u : 1u};
}

uint32_t LongDistanceCost(uint32_t distance) {
  // Without "0 0", with the data byte.
  return DistanceClassBits[DistanceClassOf(distance)] - 2 + 8;
}

uint32_t LongLengthCost(uint32_t length) {
  return LengthControlBits(length) + (length >= 27 ? 8 : 0);
}

uint32_t MatchCost(uint32_t length, uint32_t distance) {
  if (distance == 0) return ImpossibleCost;
  if (length == ShortMatchLength) {
    if (distance <= ShortNearDistance) return 3 + 8;
    if (distance <= ShortFarDistance) return 3 + 8 + 3;
    return ImpossibleCost;
  }
  if (length < LongMatchMinLength || length > LongMatchMaxLength ||
      distance > LongMatchMaxDistance) {
    return ImpossibleCost;
  }
  return 2 + LongDistanceCost(distance) + LongLengthCost(length);
}

