// The system's random source in the simulated Windows: the bytes a test
// queued, then a fixed pseudo-random sequence that starts again at every
// reset, so that runs repeat and tests can foresee or force a name.
#include <deque>

#include "platform/host/host_control.h"
#include "platform/host/host_internal.h"

static std::deque<uint8_t> queued;
static uint64_t state = 0x9E3779B97F4A7C15ull;

void HostResetRandom() {
  queued.clear();
  state = 0x9E3779B97F4A7C15ull;
}

void HostQueueRandomBytes(const void* bytes, uint32_t size) {
  const uint8_t* at = (const uint8_t*)bytes;
  queued.insert(queued.end(), at, at + size);
}

int SysRandomBytes(void* buffer, uint32_t size) {
  uint8_t* out = (uint8_t*)buffer;
  for (uint32_t i = 0; i < size; i++) {
    if (!queued.empty()) {
      out[i] = queued.front();
      queued.pop_front();
      continue;
    }
    // xorshift64*
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    out[i] = (uint8_t)((state * 0x2545F4914F6CDD1Dull) >> 56);
  }
  return 1;
}
