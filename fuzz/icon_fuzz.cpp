// The input as the icon file of `patchmaker build --icon`: its directory
// read, and an accepted file made the icon of a resource tree that is laid
// out and read back. Nothing may be read outside the input; every image
// must come back as its own icon, listed by the group in the file's order.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "icon_file.h"
#include "pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  std::vector<IconImage> images;
  std::string error;
  if (!ReadIconFile(input, &images, &error)) return 0;
  if (images.empty()) __builtin_trap();
  PeResourceTree tree;
  SetProgramIcon(&tree, images, 0);
  const std::vector<uint8_t>* group =
      FindPeResource(tree, PeResourceKey::Number(14), PeResourceKey::Number(1));
  if (group == nullptr || group->size() != 6 + 14 * images.size()) __builtin_trap();
  for (size_t i = 0; i < images.size(); i++) {
    const uint8_t* entry = group->data() + 6 + 14 * i;
    uint32_t id = (uint32_t)(entry[12] | entry[13] << 8);
    const std::vector<uint8_t>* icon =
        FindPeResource(tree, PeResourceKey::Number(3), PeResourceKey::Number(id));
    if (id != i + 1 || icon == nullptr || *icon != images[i].Data) __builtin_trap();
  }
  return 0;
}
