// The benchmark corpus: real files every Debian system has, and generated
// ones with fixed seeds. The same on every run of one machine.
#ifndef UPDATER_BENCH_CORPUS_H
#define UPDATER_BENCH_CORPUS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace bench_corpus {

struct File {
  std::string Name;
  std::string Origin;  // where the bytes come from, for the table's notes
  std::vector<uint8_t> Bytes;
};

// exe, python, licences, game (table and media), then the pathological
// inputs: 2letters, 4letters, runs, random. A real file that is missing is
// left out with a note on standard error.
std::vector<File> Build();

}  // namespace bench_corpus

#endif
