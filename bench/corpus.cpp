// The benchmark corpus (see corpus.h).

#include "bench/corpus.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/archive_format.h"
#include "archive/archive_writer.h"

namespace bench_corpus {

namespace {

typedef std::vector<uint8_t> Bytes;
namespace fs = std::filesystem;

const size_t FileSize = 4u << 20;        // the real files and the game table
const size_t PathologicalSize = 2u << 20;

void Append(Bytes* to, const fs::path& path, size_t limit) {
  std::ifstream f(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t take = std::min(b.size(), limit - to->size());
  to->insert(to->end(), b.begin(), b.begin() + take);
}

// Regular files (not links) of a folder whose names end in `suffix`,
// sorted, concatenated up to `limit` bytes.
Bytes Concatenate(const fs::path& folder, const std::string& suffix,
                  size_t limit) {
  std::vector<fs::path> paths;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->is_symlink() || !it->is_regular_file()) continue;
    if (name.size() < suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  Bytes all;
  for (const fs::path& p : paths) {
    if (all.size() >= limit) break;
    Append(&all, p, limit);
  }
  return all;
}

// The newest python3.N folder of the system.
fs::path PythonFolder() {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it("/usr/lib", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("python3.", 0) == 0 && it->is_directory())
      found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found.empty() ? fs::path() : found.back();
}

void PutLe(Bytes* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) b->push_back((uint8_t)(v >> (8 * i)));
}

// A game's data file: a table of fixed-size records (ids counting up, names
// from syllables, small stats, float positions, flags, zero padding) with
// blocks of already-compressed media (random bytes) between its sections.
Bytes GameData(size_t size) {
  static const char* const syllables[] = {"ka", "ri", "to", "sa", "mi",
                                          "ne", "ho", "ru", "ya", "shi",
                                          "n",  "do", "ga", "ze", "po"};
  Sequence seq(3);
  Bytes b;
  uint32_t id = 1000;
  while (b.size() < size) {
    // A section of 200 to 2000 records of 64 bytes.
    uint32_t records = 200 + seq.Below(1800);
    uint32_t kind = seq.Below(8);
    for (uint32_t r = 0; r < records && b.size() < size; r++) {
      size_t at = b.size();
      PutLe(&b, id++, 4);
      PutLe(&b, kind, 2);
      char name[24] = {0};
      int parts = 2 + (int)seq.Below(3);
      for (int p = 0; p < parts; p++) {
        strncat(name, syllables[seq.Below(15)], sizeof name - strlen(name) - 1);
      }
      b.insert(b.end(), name, name + 16);
      for (int s = 0; s < 6; s++) PutLe(&b, 10 * seq.Below(30), 2);
      float x = (float)seq.Below(4096) / 4.0f, y = (float)seq.Below(4096) / 4.0f;
      uint32_t bits;
      memcpy(&bits, &x, 4);
      PutLe(&b, bits, 4);
      memcpy(&bits, &y, 4);
      PutLe(&b, bits, 4);
      PutLe(&b, seq.Below(4) == 0 ? 0x100u : 0x1u, 4);
      b.resize(at + 64, 0);
    }
    // Media: 16 to 256 KiB that no compressor shrinks.
    uint32_t media = (16 + seq.Below(240)) * 1024;
    for (uint32_t i = 0; i < media && b.size() < size; i++)
      b.push_back((uint8_t)seq.Next());
  }
  b.resize(size);
  return b;
}

Bytes Letters(const char* alphabet, size_t size, uint64_t seed) {
  Sequence seq(seed);
  const uint32_t n = (uint32_t)strlen(alphabet);
  Bytes b(size);
  for (auto& x : b) x = (uint8_t)alphabet[seq.Below(n)];
  return b;
}

// Runs of one byte, 1 to 64 KiB long.
Bytes Runs(size_t size) {
  Sequence seq(5);
  Bytes b;
  while (b.size() < size) {
    b.insert(b.end(), 1 + seq.Below(65536), (uint8_t)seq.Next());
  }
  b.resize(size);
  return b;
}

Bytes Random(size_t size) {
  Sequence seq(6);
  Bytes b(size);
  for (auto& x : b) x = (uint8_t)seq.Next();
  return b;
}

// An archive's own directory, as pack writes it before compressing it: a
// record of 280 bytes per member, mostly the zero padding of short names,
// with sizes and times that differ a little from record to record. A
// patch of many small files compresses this after its members.
Bytes Directory(size_t size) {
  Sequence seq(9);
  std::vector<ArchiveWriterMember> members;
  uint64_t time = 133000000000000000ull;
  for (size_t i = 0; (i + 1) * ARCHIVE_ENTRY_SIZE <= size; i++) {
    ArchiveWriterMember m;
    m.Name = "file_" + std::to_string(i + 1) + ".txt";
    m.Bytes.assign(1 + seq.Below(64), (uint8_t)'a');
    m.Compress = false;
    m.FileTime = time;
    time += seq.Below(20000000);
    members.push_back(std::move(m));
  }
  Bytes image;
  std::string error;
  if (!WriteArchive(members, 0, &image, &error)) return Bytes();
  ArchiveHeader header;
  memcpy(&header, image.data(), sizeof header);
  return Bytes(image.begin() + header.DirectoryOffset, image.end());
}

}  // namespace

std::vector<File> Build() {
  std::vector<File> files;
  auto add = [&](const char* name, const std::string& origin, Bytes bytes) {
    if (bytes.empty()) {
      fprintf(stderr, "corpus: %s (%s) not found, left out\n", name,
              origin.c_str());
      return;
    }
    files.push_back({name, origin, std::move(bytes)});
  };
  {
    Bytes exe;
    Append(&exe, "/usr/bin/cmake", FileSize);
    add("exe", "first 4 MiB of /usr/bin/cmake", exe);
  }
  const fs::path python = PythonFolder();
  add("python", python.string() + "/*.py, sorted, first 4 MiB",
      python.empty() ? Bytes() : Concatenate(python, ".py", FileSize));
  add("licences", "/usr/share/common-licenses, files not links, sorted",
      Concatenate("/usr/share/common-licenses", "", FileSize));
  add("game", "generated: record table with random media blocks",
      GameData(FileSize));
  add("directory", "generated: an archive directory of short names",
      Directory(PathologicalSize));
  add("2letters", "generated: random over ab",
      Letters("ab", PathologicalSize, 7));
  add("4letters", "generated: random over ACGT",
      Letters("ACGT", PathologicalSize, 8));
  add("runs", "generated: runs of one byte, 1 to 64 KiB",
      Runs(PathologicalSize));
  add("random", "generated: random bytes", Random(PathologicalSize));
  return files;
}

}  // namespace bench_corpus
