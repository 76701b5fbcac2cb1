// The scrambling transform: its own inverse, keyed by the block's length.
#ifndef UPDATER_ARCHIVE_DESCRAMBLE_H
#define UPDATER_ARCHIVE_DESCRAMBLE_H

#include <stdint.h>

#define ScrambleSeed 0x3A9C7E21u

void Descramble(uint8_t* block, uint32_t length);
// Descrambles `count` bytes that lie at byte `offset` of a block of
// `length` bytes, exactly as Descramble over the whole block would change
// them; the piece may start and end anywhere. Lets a reader descramble a
// member piece by piece as it reads it.
void DescramblePiece(uint8_t* piece, uint32_t count, uint32_t offset,
                     uint32_t length);

#endif
