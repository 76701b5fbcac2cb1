// Compression of the archive's stream format on a corpus of real and
// generated files: stream sizes and speeds of both levels beside zlib -6, -9
// and lz4hc, and both levels against the exhaustive shortest stream of a
// slice of every file. Prints one table; bench/README.md explains it.
//
// usage: compress_bench [--repeat N] [--slice BYTES] [--no-exhaustive]
//                       [--only NAME] [--optimal-only | --fast-only]
//
// The corpus comes from files every Debian system has and from generators
// with fixed seeds, so it is the same on every run of one machine.

#include <dirent.h>
#include <lz4.h>
#include <lz4hc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive/compress.h"
#include "archive/decompress.h"
#include "bench/corpus.h"
#include "tests/unit/archive/exhaustive_optimum.h"

namespace {

typedef std::vector<uint8_t> Bytes;

struct Timing {
  double MedianMBps = 0;
  double Spread = 0;  // (fastest - slowest) / median, of the repetitions
};

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Runs `work` `repeat` times over `bytes` input bytes. The time is the
// thread's processor time, not the wall clock's, so that other programs
// sharing the machine slow the figures less.
Timing Time(size_t bytes, int repeat, const std::function<void()>& work) {
  std::vector<double> rates;
  for (int i = 0; i < repeat; i++) {
    const double start = ThreadSeconds();
    work();
    rates.push_back((double)bytes / 1e6 / (ThreadSeconds() - start));
  }
  std::sort(rates.begin(), rates.end());
  Timing t;
  t.MedianMBps = rates[rates.size() / 2];
  t.Spread = (rates.back() - rates.front()) / t.MedianMBps;
  return t;
}

bool Expands(const Bytes& stream, const Bytes& input) {
  Bytes out(input.size());
  return Decompress(out.data(), (uint32_t)out.size(), stream.data(),
                    (uint32_t)stream.size()) == 1 &&
         out == input;
}

size_t ZlibSize(const Bytes& in, int level) {
  uLongf size = compressBound((uLong)in.size());
  Bytes out(size);
  if (compress2(out.data(), &size, in.data(), (uLong)in.size(), level) != Z_OK)
    return 0;
  return size;
}

size_t Lz4hcSize(const Bytes& in) {
  Bytes out((size_t)LZ4_compressBound((int)in.size()));
  int n = LZ4_compress_HC((const char*)in.data(), (char*)out.data(),
                          (int)in.size(), (int)out.size(), LZ4HC_CLEVEL_DEFAULT);
  return n > 0 ? (size_t)n : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  size_t slice = 256 * 1024;
  bool exhaustive = true;
  std::string only;
  bool optimalOnly = false;
  bool fastOnly = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      repeat = atoi(argv[++i]);
    } else if (a == "--slice" && i + 1 < argc) {
      slice = (size_t)atol(argv[++i]);
    } else if (a == "--no-exhaustive") {
      exhaustive = false;
    } else if (a == "--optimal-only") {
      // For profiling: the optimal level alone.
      optimalOnly = true;
      exhaustive = false;
    } else if (a == "--fast-only") {
      // For work on the fast level: its figures alone, the optimal level
      // run once, untimed, for the ratio.
      fastOnly = true;
      exhaustive = false;
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      fprintf(stderr,
              "usage: compress_bench [--repeat N] [--slice BYTES] "
              "[--no-exhaustive] [--only NAME] [--optimal-only | "
              "--fast-only]\n");
      return 2;
    }
  }
  if (repeat < 1) repeat = 1;

  std::vector<bench_corpus::File> corpus = bench_corpus::Build();
  printf("compression, %d repetitions, median MB/s of input (spread)\n",
         repeat);
  if (fastOnly) {
    printf("%-10s %9s | %9s | %9s %7s %11s\n", "file", "size", "optimal",
           "fast", "/opt", "MB/s");
  } else if (optimalOnly) {
    printf("%-10s %9s | %9s %7s %11s\n", "file", "size", "optimal", "ratio",
           "MB/s");
  } else {
    printf("%-10s %9s | %9s %7s %11s | %9s %7s %11s | %8s %8s %8s %8s | %8s %8s %8s\n",
           "file", "size", "optimal", "ratio", "MB/s", "fast", "/opt", "MB/s",
           "zlib-6", "zlib-9", "lz4hc", "MB/s z6", "slice", "opt/ex", "fast/ex");
  }
  size_t totalIn = 0, totalOptimal = 0, totalFast = 0, totalZ6 = 0,
         totalZ9 = 0, totalLz4 = 0;
  for (const bench_corpus::File& f : corpus) {
    if (!only.empty() && f.Name != only) continue;
    const Bytes& in = f.Bytes;
    Bytes optimal, fast;
    if (fastOnly) {
      optimal = Compress(in.data(), in.size(), CompressOptimal);
      Timing t = Time(in.size(), repeat, [&] {
        fast = Compress(in.data(), in.size(), CompressFast);
      });
      if (!Expands(fast, in)) {
        printf("%-10s: the stream does not expand to the input\n",
               f.Name.c_str());
        return 1;
      }
      printf("%-10s %9zu | %9zu | %9zu %7.4f %6.1f (%.0f%%)\n",
             f.Name.c_str(), in.size(), optimal.size(), fast.size(),
             (double)fast.size() / optimal.size(), t.MedianMBps,
             100 * t.Spread);
      fflush(stdout);
      continue;
    }
    Timing tOptimal = Time(in.size(), repeat, [&] {
      optimal = Compress(in.data(), in.size(), CompressOptimal);
    });
    if (optimalOnly) {
      if (!Expands(optimal, in)) {
        printf("%-10s: the stream does not expand to the input\n",
               f.Name.c_str());
        return 1;
      }
      printf("%-10s %9zu | %9zu %7.4f %6.1f (%.0f%%)\n", f.Name.c_str(),
             in.size(), optimal.size(), (double)optimal.size() / in.size(),
             tOptimal.MedianMBps, 100 * tOptimal.Spread);
      continue;
    }
    Timing tFast = Time(in.size(), repeat, [&] {
      fast = Compress(in.data(), in.size(), CompressFast);
    });
    if (!Expands(optimal, in) || !Expands(fast, in)) {
      printf("%-10s: a stream does not expand to the input\n", f.Name.c_str());
      return 1;
    }
    size_t z6 = 0, z9 = 0, lz4 = 0;
    Timing tZ6 = Time(in.size(), 1, [&] { z6 = ZlibSize(in, 6); });
    z9 = ZlibSize(in, 9);
    lz4 = Lz4hcSize(in);

    char exactText[64] = "-", fastText[64] = "-", sliceText[32] = "-";
    if (exhaustive) {
      const size_t n = std::min(slice, in.size());
      const uint64_t shortest =
          stream_test::ExhaustiveShortestStream(in.data(), n);
      const size_t o = Compress(in.data(), n, CompressOptimal).size();
      const size_t q = Compress(in.data(), n, CompressFast).size();
      snprintf(sliceText, sizeof sliceText, "%zuK", n / 1024);
      snprintf(exactText, sizeof exactText, "%.6f", (double)o / shortest);
      snprintf(fastText, sizeof fastText, "%.4f", (double)q / shortest);
    }
    char optRate[32], fastRate[32];
    snprintf(optRate, sizeof optRate, "%.1f (%.0f%%)", tOptimal.MedianMBps,
             100 * tOptimal.Spread);
    snprintf(fastRate, sizeof fastRate, "%.1f (%.0f%%)", tFast.MedianMBps,
             100 * tFast.Spread);
    printf("%-10s %9zu | %9zu %7.4f %11s | %9zu %7.4f %11s | %8zu %8zu %8zu %8.1f | %8s %8s %8s\n",
           f.Name.c_str(), in.size(), optimal.size(),
           (double)optimal.size() / in.size(), optRate, fast.size(),
           (double)fast.size() / optimal.size(), fastRate, z6, z9, lz4,
           tZ6.MedianMBps, sliceText, exactText, fastText);
    fflush(stdout);
    totalIn += in.size();
    totalOptimal += optimal.size();
    totalFast += fast.size();
    totalZ6 += z6;
    totalZ9 += z9;
    totalLz4 += lz4;
  }
  // The partial modes time one level only and have no totals to give.
  if (fastOnly || optimalOnly) return 0;
  printf("%-10s %9zu | %9zu %7.4f %11s | %9zu %7.4f %11s | %8zu %8zu %8zu\n",
         "total", totalIn, totalOptimal, (double)totalOptimal / totalIn, "",
         totalFast, (double)totalFast / totalOptimal, "", totalZ6, totalZ9,
         totalLz4);
  return 0;
}
