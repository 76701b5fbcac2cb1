// Reading and laying out resource trees. The tree on disk is three levels
// of directory tables (type, name, language) whose entries point at each
// other by offsets from the start of the resource directory, and data
// entries that point at the data by relative virtual address. A hostile
// tree can point many entries at one table, so the walk counts every entry
// it visits and stops at a fixed number instead of trusting the shape.
#include "pe_resources.h"

#include <algorithm>

namespace {

const uint32_t kSubdirectory = 0x80000000u;
const uint32_t kMaxEntriesVisited = 65536;
const uint32_t kMaxLeaves = 4096;
const uint64_t kMaxDataBytes = 512u << 20;

struct Walk {
  const PeImage* Image;
  // From the directory's start to its section's end, a view of the file's
  // bytes: a patch's archive lies in this section too, and a reader that
  // maps the file must not have it copied.
  struct {
    const uint8_t* Bytes = nullptr;
    size_t Size = 0;
    size_t size() const { return Size; }
    const uint8_t& operator[](size_t at) const { return Bytes[at]; }
  } Directory;
  uint32_t EntriesVisited = 0;
  uint32_t Leaves = 0;
  uint64_t DataBytes = 0;
  std::string* Error;
  bool CopyData = true;

  bool Fail(const std::string& text) {
    *Error = text;
    return false;
  }

  bool Fits(uint64_t offset, uint64_t length) const {
    return offset <= Directory.size() && length <= Directory.size() - offset;
  }

  bool ReadKey(uint32_t field, PeResourceKey* key) {
    if (!(field & kSubdirectory)) {
      *key = PeResourceKey::Number(field);
      return true;
    }
    uint32_t offset = field & ~kSubdirectory;
    if (!Fits(offset, 2)) return Fail("a resource name lies outside the resource section");
    uint32_t length = PeGet16(&Directory[offset]);
    if (!Fits(offset + 2, (uint64_t)length * 2)) {
      return Fail("a resource name lies outside the resource section");
    }
    key->IsName = true;
    key->Id = 0;
    key->Name.clear();
    for (uint32_t i = 0; i < length; i++) {
      key->Name.push_back((char16_t)PeGet16(&Directory[offset + 2 + i * 2]));
    }
    return true;
  }

  // The entries of the table at `offset`: pairs of (name field, data field).
  bool ReadTable(uint32_t offset, std::vector<std::pair<uint32_t, uint32_t>>* entries) {
    entries->clear();
    if (!Fits(offset, 16)) return Fail("a resource table lies outside the resource section");
    uint32_t count = (uint32_t)PeGet16(&Directory[offset + 12]) +
                     PeGet16(&Directory[offset + 14]);
    if (!Fits((uint64_t)offset + 16, (uint64_t)count * 8)) {
      return Fail("a resource table lies outside the resource section");
    }
    EntriesVisited += count;
    if (EntriesVisited > kMaxEntriesVisited) return Fail("the resource tree has too many entries");
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t* at = &Directory[offset + 16 + i * 8];
      entries->push_back({PeGet32(at), PeGet32(at + 4)});
    }
    return true;
  }

  bool ReadLeaf(uint32_t field, PeResourceLanguage* leaf) {
    if (field & kSubdirectory) {
      return Fail("the resource tree is deeper than type, name and language");
    }
    if (!Fits(field, 16)) return Fail("a resource data entry lies outside the resource section");
    if (++Leaves > kMaxLeaves) return Fail("the resource tree has too many resources");
    uint32_t rva = PeGet32(&Directory[field]);
    uint32_t size = PeGet32(&Directory[field + 4]);
    leaf->CodePage = PeGet32(&Directory[field + 8]);
    DataBytes += size;
    if (DataBytes > kMaxDataBytes) return Fail("the resources are larger than 512 MiB");
    // An empty resource has no bytes to find; its address may well be
    // the end of the section.
    if (size == 0) {
      leaf->Data.clear();
      return true;
    }
    // The data must be bytes of the file, not the zero-filled tail of a
    // section: only the file's bytes can be copied into the new section.
    int section = PeSectionOf(*Image, rva);
    if (section < 0) return Fail("a resource's data lies outside every section");
    const PeSection& holder = Image->Sections[section];
    if ((uint64_t)(rva - holder.VirtualAddress) + size > holder.SizeOfRawData) {
      return Fail("a resource's data lies outside the file");
    }
    leaf->FileOffset = (uint64_t)holder.PointerToRawData + (rva - holder.VirtualAddress);
    leaf->FileSize = size;
    if (CopyData && !PeReadRva(*Image, rva, size, &leaf->Data)) {
      return Fail("a resource's data lies outside the file");
    }
    return true;
  }
};

bool KeyLess(const PeResourceKey& a, const PeResourceKey& b) {
  if (a.IsName != b.IsName) return a.IsName;
  if (a.IsName) return a.Name < b.Name;
  return a.Id < b.Id;
}

char16_t UpperAscii(char16_t c) { return c >= 'a' && c <= 'z' ? (char16_t)(c - 32) : c; }

bool KeyMatches(const PeResourceKey& stored, const PeResourceKey& wanted) {
  if (stored.IsName != wanted.IsName) return false;
  if (!stored.IsName) return stored.Id == wanted.Id;
  if (stored.Name.size() != wanted.Name.size()) return false;
  for (size_t i = 0; i < stored.Name.size(); i++) {
    if (UpperAscii(stored.Name[i]) != UpperAscii(wanted.Name[i])) return false;
  }
  return true;
}

uint32_t Align(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

void PutTableHeader(std::vector<uint8_t>* out, uint32_t at,
                    const std::vector<const PeResourceKey*>& keys) {
  uint16_t named = 0;
  for (const PeResourceKey* key : keys) named = (uint16_t)(named + (key->IsName ? 1 : 0));
  // Characteristics, time stamp and version stay zero.
  PePut16(&(*out)[at + 12], named);
  PePut16(&(*out)[at + 14], (uint16_t)(keys.size() - named));
}

}  // namespace

PeResourceKey PeResourceKey::Number(uint32_t id) {
  PeResourceKey key;
  key.Id = id;
  return key;
}

PeResourceKey PeResourceKey::Text(const char* ascii) {
  PeResourceKey key;
  key.IsName = true;
  for (const char* c = ascii; *c; c++) key.Name.push_back((char16_t)(unsigned char)*c);
  return key;
}

bool ReadPeResources(const PeImage& image, PeResourceTree* tree, std::string* error,
                     bool copyData) {
  tree->Types.clear();
  PeDirectory directory = PeDirectoryAt(image, PE_DIRECTORY_RESOURCE);
  if (directory.Rva == 0) return true;
  Walk walk;
  walk.Image = &image;
  walk.Error = error;
  walk.CopyData = copyData;
  int section = PeSectionOf(image, directory.Rva);
  if (section < 0) return walk.Fail("the resource directory lies outside every section");
  const PeSection& holder = image.Sections[section];
  uint32_t offset = directory.Rva - holder.VirtualAddress;
  uint32_t extent = holder.VirtualSize ? holder.VirtualSize : holder.SizeOfRawData;
  if (extent > holder.SizeOfRawData) extent = holder.SizeOfRawData;
  if (offset >= extent) return walk.Fail("the resource directory lies outside the file");
  // ParsePeImage has checked that every section's raw data lie in the file.
  walk.Directory.Bytes = image.Bytes + holder.PointerToRawData + offset;
  walk.Directory.Size = extent - offset;

  std::vector<std::pair<uint32_t, uint32_t>> types, names, languages;
  if (!walk.ReadTable(0, &types)) return false;
  for (const auto& typeEntry : types) {
    PeResourceType type;
    if (!walk.ReadKey(typeEntry.first, &type.Key)) return false;
    if (!(typeEntry.second & kSubdirectory)) {
      return walk.Fail("a resource type entry is not a table");
    }
    if (!walk.ReadTable(typeEntry.second & ~kSubdirectory, &names)) return false;
    for (const auto& nameEntry : names) {
      PeResourceName name;
      if (!walk.ReadKey(nameEntry.first, &name.Key)) return false;
      if (!(nameEntry.second & kSubdirectory)) {
        return walk.Fail("a resource name entry is not a table");
      }
      if (!walk.ReadTable(nameEntry.second & ~kSubdirectory, &languages)) return false;
      for (const auto& languageEntry : languages) {
        PeResourceLanguage language;
        PeResourceKey key;
        if (!walk.ReadKey(languageEntry.first, &key)) return false;
        if (key.IsName) return walk.Fail("a resource language is a name, not a number");
        language.Language = key.Id;
        if (!walk.ReadLeaf(languageEntry.second, &language)) return false;
        name.Languages.push_back(std::move(language));
      }
      type.Names.push_back(std::move(name));
    }
    tree->Types.push_back(std::move(type));
  }
  return true;
}

PeResourceLanguage* SetPeResource(PeResourceTree* tree, const PeResourceKey& type,
                                  const PeResourceKey& name, uint32_t language,
                                  const std::vector<uint8_t>& data) {
  // Every earlier entry of type/name goes, duplicates of a damaged tree
  // too, so that a lookup can only find the new one.
  for (PeResourceType& candidate : tree->Types) {
    if (!KeyMatches(candidate.Key, type)) continue;
    std::vector<PeResourceName>& names = candidate.Names;
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const PeResourceName& n) { return KeyMatches(n.Key, name); }),
                names.end());
  }
  PeResourceType* typeFound = 0;
  for (PeResourceType& candidate : tree->Types) {
    if (KeyMatches(candidate.Key, type)) {
      typeFound = &candidate;
      break;
    }
  }
  if (typeFound == 0) {
    tree->Types.push_back(PeResourceType());
    typeFound = &tree->Types.back();
    typeFound->Key = type;
  }
  PeResourceName added;
  added.Key = name;
  PeResourceLanguage leaf;
  leaf.Language = language;
  leaf.Data = data;
  added.Languages.push_back(leaf);
  typeFound->Names.push_back(added);
  return &typeFound->Names.back().Languages.back();
}

const PeResourceLanguage* FindPeResourceLanguage(const PeResourceTree& tree,
                                                 const PeResourceKey& type,
                                                 const PeResourceKey& name) {
  for (const PeResourceType& candidateType : tree.Types) {
    if (!KeyMatches(candidateType.Key, type)) continue;
    for (const PeResourceName& candidateName : candidateType.Names) {
      if (!KeyMatches(candidateName.Key, name)) continue;
      if (!candidateName.Languages.empty()) return &candidateName.Languages[0];
    }
  }
  return 0;
}

const std::vector<uint8_t>* FindPeResource(const PeResourceTree& tree,
                                           const PeResourceKey& type,
                                           const PeResourceKey& name) {
  const PeResourceLanguage* found = FindPeResourceLanguage(tree, type, name);
  return found ? &found->Data : 0;
}

PeResourceSection LayOutPeResources(const PeResourceTree& unsorted, uint32_t sectionRva) {
  // The loader finds entries by binary search, so each table is sorted.
  PeResourceTree tree = unsorted;
  auto byKey = [](const auto& a, const auto& b) { return KeyLess(a.Key, b.Key); };
  std::stable_sort(tree.Types.begin(), tree.Types.end(), byKey);
  for (PeResourceType& type : tree.Types) {
    std::stable_sort(type.Names.begin(), type.Names.end(), byKey);
    for (PeResourceName& name : type.Names) {
      std::stable_sort(name.Languages.begin(), name.Languages.end(),
                       [](const PeResourceLanguage& a, const PeResourceLanguage& b) {
                         return a.Language < b.Language;
                       });
    }
  }

  // Sizes first: tables, then data entries, then names, then data.
  uint32_t tablesSize = 16 + 8 * (uint32_t)tree.Types.size();
  uint32_t leaves = 0;
  uint32_t namesSize = 0;
  for (const PeResourceType& type : tree.Types) {
    tablesSize += 16 + 8 * (uint32_t)type.Names.size();
    if (type.Key.IsName) namesSize += 2 + 2 * (uint32_t)type.Key.Name.size();
    for (const PeResourceName& name : type.Names) {
      tablesSize += 16 + 8 * (uint32_t)name.Languages.size();
      if (name.Key.IsName) namesSize += 2 + 2 * (uint32_t)name.Key.Name.size();
      leaves += (uint32_t)name.Languages.size();
    }
  }
  uint32_t entriesStart = tablesSize;
  uint32_t namesStart = entriesStart + 16 * leaves;
  uint32_t dataStart = Align(namesStart + namesSize, 8);
  auto dataSize = [](const PeResourceLanguage& leaf) {
    return leaf.HeldOut ? leaf.HeldOutSize : (uint32_t)leaf.Data.size();
  };
  uint32_t total = dataStart;
  PeResourceSection section;
  for (const PeResourceType& type : tree.Types) {
    for (const PeResourceName& name : type.Names) {
      for (const PeResourceLanguage& leaf : name.Languages) {
        total = Align(total + dataSize(leaf), 8);
        if (leaf.HeldOut) section.HeldOutSize = leaf.HeldOutSize;
      }
    }
  }

  // Offsets below are the section's; bytes behind the held-out data lie
  // that much lower in `out`. Only data can lie there: the tables, entries
  // and names all come before the first data.
  std::vector<uint8_t>& out = section.Bytes;
  out.assign(total - section.HeldOutSize, 0);
  uint32_t behind = 0;
  uint32_t nextTable = 16 + 8 * (uint32_t)tree.Types.size();
  uint32_t nextEntry = entriesStart;
  uint32_t nextName = namesStart;
  uint32_t nextData = dataStart;
  auto putKey = [&](uint32_t at, const PeResourceKey& key) {
    if (!key.IsName) {
      PePut32(&out[at], key.Id);
      return;
    }
    PePut32(&out[at], kSubdirectory | nextName);
    PePut16(&out[nextName], (uint16_t)key.Name.size());
    for (size_t i = 0; i < key.Name.size(); i++) {
      PePut16(&out[nextName + 2 + 2 * i], (uint16_t)key.Name[i]);
    }
    nextName += 2 + 2 * (uint32_t)key.Name.size();
  };

  std::vector<const PeResourceKey*> keys;
  for (const PeResourceType& type : tree.Types) keys.push_back(&type.Key);
  PutTableHeader(&out, 0, keys);
  // Name tables follow all type tables, so their offsets are counted ahead.
  uint32_t nameTables = nextTable;
  for (const PeResourceType& type : tree.Types) nameTables += 16 + 8 * (uint32_t)type.Names.size();
  for (size_t t = 0; t < tree.Types.size(); t++) {
    const PeResourceType& type = tree.Types[t];
    putKey(16 + 8 * (uint32_t)t, type.Key);
    PePut32(&out[16 + 8 * t + 4], kSubdirectory | nextTable);
    uint32_t typeTable = nextTable;
    nextTable += 16 + 8 * (uint32_t)type.Names.size();
    keys.clear();
    for (const PeResourceName& name : type.Names) keys.push_back(&name.Key);
    PutTableHeader(&out, typeTable, keys);
    for (size_t n = 0; n < type.Names.size(); n++) {
      const PeResourceName& name = type.Names[n];
      uint32_t at = typeTable + 16 + 8 * (uint32_t)n;
      putKey(at, name.Key);
      PePut32(&out[at + 4], kSubdirectory | nameTables);
      uint32_t languageTable = nameTables;
      nameTables += 16 + 8 * (uint32_t)name.Languages.size();
      PePut16(&out[languageTable + 14], (uint16_t)name.Languages.size());
      for (size_t l = 0; l < name.Languages.size(); l++) {
        const PeResourceLanguage& leaf = name.Languages[l];
        uint32_t entry = languageTable + 16 + 8 * (uint32_t)l;
        PePut32(&out[entry], leaf.Language);
        PePut32(&out[entry + 4], nextEntry);
        PePut32(&out[nextEntry], sectionRva + nextData);
        PePut32(&out[nextEntry + 4], dataSize(leaf));
        PePut32(&out[nextEntry + 8], leaf.CodePage);
        nextEntry += 16;
        if (leaf.HeldOut) {
          section.HeldOutAt = nextData;
          behind = leaf.HeldOutSize;
        } else {
          std::copy(leaf.Data.begin(), leaf.Data.end(), out.begin() + (nextData - behind));
        }
        nextData = Align(nextData + dataSize(leaf), 8);
      }
    }
  }
  return section;
}
