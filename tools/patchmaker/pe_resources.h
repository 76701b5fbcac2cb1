// The resource tree of a Windows executable: read from the image into
// memory (type, name, language, data), changed there, and laid out again as
// the bytes of a resource section.
#ifndef PATCHMAKER_PE_RESOURCES_H
#define PATCHMAKER_PE_RESOURCES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "pe_image.h"

// A type or name: an integer id, or a UTF-16 name (stored upper-case by the
// resource compilers; the loader upper-cases what it looks for).
struct PeResourceKey {
  bool IsName = false;
  uint32_t Id = 0;
  std::u16string Name;

  static PeResourceKey Number(uint32_t id);
  static PeResourceKey Text(const char* ascii);
};

struct PeResourceLanguage {
  uint32_t Language = 0;
  uint32_t CodePage = 0;
  std::vector<uint8_t> Data;
  // Where the data lie in the file the tree was read from (not set for
  // data added in memory).
  uint64_t FileOffset = 0;
  uint32_t FileSize = 0;
  // Data of this size that the tree does not hold: the layout leaves
  // their place out, and whoever writes the section puts them there (a
  // large archive that goes from its file to the executable's). At most
  // one resource of a tree is held out.
  bool HeldOut = false;
  uint32_t HeldOutSize = 0;
};

struct PeResourceName {
  PeResourceKey Key;
  std::vector<PeResourceLanguage> Languages;
};

struct PeResourceType {
  PeResourceKey Key;
  std::vector<PeResourceName> Names;
};

struct PeResourceTree {
  std::vector<PeResourceType> Types;
};

// Reads the whole tree (an image without a resource directory gives an
// empty one). Only the three levels the loader walks are accepted; every
// offset is checked against the section, and the data are copied, at most
// 512 MiB in all. false with *error set otherwise. Without `copyData`
// the data stay in the file: Data is left empty and only FileOffset and
// FileSize say where they are (for a reader that maps the file).
bool ReadPeResources(const PeImage& image, PeResourceTree* tree,
                     std::string* error, bool copyData = true);

// Makes `data` the only language (`language`) of type/name; the new
// entry, valid until the tree changes again.
PeResourceLanguage* SetPeResource(PeResourceTree* tree, const PeResourceKey& type,
                                  const PeResourceKey& name, uint32_t language,
                                  const std::vector<uint8_t>& data);

// The first language of type/name, or null.
const PeResourceLanguage* FindPeResourceLanguage(const PeResourceTree& tree,
                                                 const PeResourceKey& type,
                                                 const PeResourceKey& name);

// The data of type/name in its first language, or null. Names are
// compared without regard to the case of ASCII letters, as the loader does.
const std::vector<uint8_t>* FindPeResource(const PeResourceTree& tree,
                                           const PeResourceKey& type,
                                           const PeResourceKey& name);

// A laid-out resource section. Bytes are the section's but for the data
// of a held-out resource: their HeldOutSize bytes belong before
// Bytes[HeldOutAt] (zero and zero without one).
struct PeResourceSection {
  std::vector<uint8_t> Bytes;
  uint32_t HeldOutAt = 0;
  uint32_t HeldOutSize = 0;
  uint64_t Size() const { return Bytes.size() + (uint64_t)HeldOutSize; }
};

// The section of the tree for a section placed at `sectionRva`:
// directory tables (at every level named entries first, in ascending order
// of their UTF-16 code units, then ids ascending), data entries, names,
// then the data, each on an 8-byte boundary. No time stamps, so the same
// tree always gives the same bytes.
PeResourceSection LayOutPeResources(const PeResourceTree& tree, uint32_t sectionRva);

#endif
