// The input as an updater stub, as `patchmaker build --stub` and `list`
// read one: headers, sections and the resource tree are parsed, the
// archive resource looked for, and, where the input is accepted as a stub,
// an archive written into it. Whatever the bytes, nothing may be read
// outside them; an accepted stub must give an executable that parses
// again and gives the archive back unchanged.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "patch_executable.h"
#include "pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  std::vector<uint8_t> found;
  std::string error;
  FindEmbeddedArchive(input, &found, &error);

  static const std::vector<uint8_t> archive = {'J', 'Q', '2', 0, 0, 0, 0, 0,
                                               16, 0, 0, 0, 0, 0, 0, 0, 0xA5};
  std::vector<uint8_t> executable;
  if (!EmbedArchive(input, archive, StubChanges(), &executable, &error)) return 0;
  PeImage image;
  if (!ParsePeImage(executable.data(), executable.size(), &image, &error)) __builtin_trap();
  if (FindEmbeddedArchive(executable, &found, &error) != PatchFound) __builtin_trap();
  if (found != archive) __builtin_trap();
  return 0;
}
