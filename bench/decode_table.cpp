// Decoding of the archive's stream format on the benchmark corpus, beside
// zlib's inflate and lz4's decoder, and the memory the updater holds while
// it extracts each file as a member. Prints one table; bench/README.md
// explains it.
//
// usage: decode_table [--repeat N] [--only NAME]
//
// Every stream is the default level's (what patchmaker packs); zlib's is
// level 6 and lz4's its HC default, each of the same bytes. The decoder runs
// three ways: as the native build compiles it, as the Windows builds compile
// it (-Os with the decoder's own speed options, which is what ships) and
// with -Os alone; and once more as extraction runs it: a scrambled member
// read piece by piece through its window (MemberReader).

#include <lz4.h>
#include <lz4hc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/compress.h"
#include "archive/container.h"
#include "archive/decompress.h"
#include "archive/member_reader.h"
#include "bench/corpus.h"
#include "bench/decoder_variants.h"
#include "platform/host/host_control.h"

namespace {

typedef std::vector<uint8_t> Bytes;

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Output megabytes (10^6 bytes) per second of processor time, the median of
// the repetitions; the decoders take turns within each repetition, so that
// a slow stretch of a shared machine falls on all of them.
struct Decoder {
  const char* Name;
  std::function<bool()> Decode;
  std::vector<double> Rates;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A one-member archive of `input`, compressed and scrambled as patchmaker
// packs it.
Bytes MemberArchive(const Bytes& input) {
  ArchiveWriterMember member;
  member.Name = "member.bin";
  member.Bytes = input;
  Bytes image;
  std::string error;
  if (!WriteArchive({member}, 3, &image, &error)) {
    fprintf(stderr, "decode_table: %s\n", error.c_str());
    exit(1);
  }
  return image;
}

// Reads the open archive's one member piece by piece, as extraction does,
// adding its bytes up so that the work is not dropped; false when it does
// not come out as `input`.
bool ExtractOnce(const Bytes& input, bool compare) {
  const uint8_t* stored;
  const ArchiveEntry* entry = ArchiveMemberAt(0, &stored);
  MemberReader reader;
  int allocFailed;
  if (entry == 0 || !OpenMemberReader(&reader, entry, stored, &allocFailed)) return false;
  size_t at = 0;
  bool same = true;
  for (;;) {
    const uint8_t* piece;
    uint32_t count;
    if (!ReadMemberPiece(&reader, &piece, &count)) {
      same = false;
      break;
    }
    if (count == 0) break;
    if (compare && (at + count > input.size() || memcmp(piece, input.data() + at, count) != 0))
      same = false;
    at += count;
  }
  CloseMemberReader(&reader);
  return same && at == input.size();
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 5;
  std::string only;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      fprintf(stderr, "usage: decode_table [--repeat N] [--only NAME]\n");
      return 2;
    }
  }
  if (repeat < 1) repeat = 1;

  printf("%-10s %9s %8s %8s %8s %8s %8s %8s %8s %7s %7s %9s\n", "file", "size",
         "native", "shipped", "-Os", "pieces", "zlib", "lz4", "ship/zl", "Os/zl",
         "pcs/zl", "peak KiB");
  for (const bench_corpus::File& file : bench_corpus::Build()) {
    if (!only.empty() && file.Name != only) continue;
    const Bytes& input = file.Bytes;
    const uint32_t size = (uint32_t)input.size();
    const Bytes ours = Compress(input.data(), input.size());

    uLongf zlibSize = compressBound((uLong)size);
    Bytes zlib(zlibSize);
    if (compress2(zlib.data(), &zlibSize, input.data(), size, 6) != Z_OK) return 1;
    zlib.resize(zlibSize);
    Bytes lz4((size_t)LZ4_compressBound((int)size));
    int lz4Size = LZ4_compress_HC((const char*)input.data(), (char*)lz4.data(),
                                  (int)size, (int)lz4.size(), LZ4HC_CLEVEL_DEFAULT);
    if (lz4Size <= 0) return 1;
    lz4.resize((size_t)lz4Size);

    const Bytes image = MemberArchive(input);
    if (OpenArchiveImage(image.data(), (uint32_t)image.size()) != Opened) return 1;

    Bytes out(size);
    std::vector<Decoder> decoders = {
        {"native",
         [&] { return Decompress(out.data(), size, ours.data(), (uint32_t)ours.size()) == 1; },
         {}},
        {"shipped",
         [&] {
           return Decompress_shipped(out.data(), size, ours.data(), (uint32_t)ours.size()) == 1;
         },
         {}},
        {"-Os",
         [&] {
           return Decompress_size(out.data(), size, ours.data(), (uint32_t)ours.size()) == 1;
         },
         {}},
        {"pieces", [&] { return ExtractOnce(input, false); }, {}},
        {"zlib",
         [&] {
           uLongf n = size;
           return uncompress(out.data(), &n, zlib.data(), (uLong)zlib.size()) == Z_OK &&
                  n == size;
         },
         {}},
        {"lz4",
         [&] {
           return LZ4_decompress_safe((const char*)lz4.data(), (char*)out.data(),
                                      (int)lz4.size(), (int)size) == (int)size;
         },
         {}},
    };
    // Each decoder once with a check of its output first.
    for (Decoder& d : decoders) {
      std::fill(out.begin(), out.end(), 0);
      bool ok = strcmp(d.Name, "pieces") == 0 ? ExtractOnce(input, true)
                                              : d.Decode() && out == input;
      if (!ok) {
        fprintf(stderr, "decode_table: %s did not restore %s\n", d.Name, file.Name.c_str());
        return 1;
      }
    }
    for (int r = 0; r < repeat; r++) {
      for (Decoder& d : decoders) {
        const double start = ThreadSeconds();
        d.Decode();
        d.Rates.push_back((double)size / 1e6 / (ThreadSeconds() - start));
      }
    }
    HostResetPeakAllocation();
    ExtractOnce(input, false);
    const double peakKiB =
        (double)(HostPeakAllocatedBytes() - ARCHIVE_HEADER_SIZE - ARCHIVE_ENTRY_SIZE) / 1024;
    CloseArchive();

    double rate[6];
    for (int i = 0; i < 6; i++) rate[i] = Median(decoders[i].Rates);
    printf("%-10s %9u %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f %8.2f %7.2f %7.2f %9.0f\n",
           file.Name.c_str(), size, rate[0], rate[1], rate[2], rate[3], rate[4], rate[5],
           rate[1] / rate[4], rate[2] / rate[4], rate[3] / rate[4], peakKiB);
    fflush(stdout);
  }
  return 0;
}
