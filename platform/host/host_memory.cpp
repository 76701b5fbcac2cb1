// Memory of the simulated Windows: GlobalAlloc-style fixed blocks, with a
// switch that makes large requests fail, a count of live blocks so tests
// can see that every temporary block was released, and the bytes held at
// the highest point so tests can see how much memory an operation needs.
#include <stdlib.h>
#include <string.h>

#include "platform/host/host_control.h"
#include "platform/host/host_internal.h"

static uint32_t failFrom = 0;
static int liveBlocks = 0;
static uint64_t liveBytes = 0;
static uint64_t peakBytes = 0;

// Each block is preceded by its size, kept in a header as large as the
// alignment malloc gives, so the block handed out stays aligned as well.
static const size_t HeaderSize = 16;

void HostResetMemory() {
  failFrom = 0;
  liveBlocks = 0;
  liveBytes = 0;
  peakBytes = 0;
}

void HostFailAllocationsFrom(uint32_t size) { failFrom = size; }
int HostLiveAllocations() { return liveBlocks; }
uint64_t HostPeakAllocatedBytes() { return peakBytes; }
void HostResetPeakAllocation() { peakBytes = liveBytes; }

void* SysAlloc(uint32_t size, int zeroFill) {
  if (failFrom != 0 && size >= failFrom) return 0;
  // A block of 0 bytes is still a distinct block, as with GlobalAlloc.
  uint8_t* start = (uint8_t*)malloc(HeaderSize + (size ? size : 1));
  if (start == 0) return 0;
  memcpy(start, &size, sizeof size);
  void* block = start + HeaderSize;
  if (zeroFill) memset(block, 0, size ? size : 1);
  liveBlocks++;
  liveBytes += size;
  if (liveBytes > peakBytes) peakBytes = liveBytes;
  return block;
}

void SysFree(void* block) {
  if (block == 0) return;
  uint8_t* start = (uint8_t*)block - HeaderSize;
  uint32_t size;
  memcpy(&size, start, sizeof size);
  liveBlocks--;
  liveBytes -= size;
  free(start);
}
