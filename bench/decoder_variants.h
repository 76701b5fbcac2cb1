// The decoder once more under other names, compiled as the Windows builds
// compile it and with -Os alone (see CMakeLists.txt), so that one benchmark
// program can time all three.
#ifndef UPDATER_BENCH_DECODER_VARIANTS_H
#define UPDATER_BENCH_DECODER_VARIANTS_H

#include <stdint.h>

int Decompress_shipped(uint8_t* output, uint32_t outputSize,
                       const uint8_t* stream, uint32_t streamLength);
int Decompress_size(uint8_t* output, uint32_t outputSize,
                    const uint8_t* stream, uint32_t streamLength);

#endif
