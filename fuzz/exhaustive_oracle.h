// The shortest stream any encoder can write for a small input (see
// exhaustive_oracle.cpp for why it is a separate file).
#ifndef UPDATER_FUZZ_EXHAUSTIVE_ORACLE_H
#define UPDATER_FUZZ_EXHAUSTIVE_ORACLE_H

#include <stddef.h>
#include <stdint.h>

uint64_t OracleShortestStream(const uint8_t* data, size_t size);

#endif
