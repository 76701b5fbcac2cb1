// The fast level: a parse with one step of lazy evaluation over the hash
// chains, choosing between candidates by the bits they save.

#include "archive/parsers.h"

#include "archive/stream_encoder.h"

namespace {

// Inside a long match at a short distance (a run, a short period) every
// position repeats the one a period before it, and a chain of its hash
// holds little else; entering all of them costs the time of a long run
// for nothing a later match needs but the nearest entries, which the first
// and last RunEdge positions give. (The same streams on the benchmark's
// corpus; a run of one byte packs two and a half times as fast.)
const uint32_t PeriodDistance = 16;
const uint32_t RunEdge = 32;

// The bits a candidate saves against writing its bytes as literals.
inline int64_t Savings(const MatchCandidate& c, const MatchCostTable& cost) {
  return (int64_t)c.Length * LiteralCost - (int64_t)cost(c.Length, c.Distance);
}

// The candidate that saves the most bits, the longer one on a tie; a zero
// length when there is none.
MatchCandidate BestCandidate(const MatchCandidate* candidates, uint32_t count,
                             const MatchCostTable& cost) {
  MatchCandidate best = {0, 0};
  int64_t bestSavings = 0;
  for (uint32_t k = 0; k < count; k++) {
    const MatchCandidate& c = candidates[k];
    int64_t s = Savings(c, cost);
    if (best.Length == 0 || s >= bestSavings) {
      best = c;
      bestSavings = s;
    }
  }
  return best;
}

}  // namespace

void ParseLazy(const uint8_t* data, size_t size, uint32_t maxChain,
               StreamWriter* out) {
  StreamWriter& writer = *out;
  // Chains of 4 bytes beside the nearest place of every 3: at the same
  // depth they reach longer matches than chains of 3, whose entries are
  // mostly matches of 3 bytes, and the nearest of those is the only one a
  // parse wants. (Smaller and faster on the benchmark's text, sources and
  // executable alike.)
  MatchFinder finder(data, size, maxChain, 4);
  MatchCandidate candidates[1 + LongMatchMaxLength];
  const MatchCostTable cost;

  size_t position = 0;
  bool haveCurrent = false;
  MatchCandidate current = {0, 0};
  while (position < size) {
    if (!haveCurrent) {
      current = BestCandidate(candidates, finder.Find(position, candidates), cost);
    }
    haveCurrent = false;
    if (current.Length == 0) {
      writer.Literal(data[position]);
      position++;
      continue;
    }
    // One step of lazy evaluation: when the match starting one byte later
    // saves more, even after paying for this byte as a literal, this byte
    // goes out as a literal and that match is weighed against the one after
    // it in turn. (Without the literal's price the parse moves too often: a
    // few percent larger on text and sources.)
    if (position + 1 < size) {
      MatchCandidate next =
          BestCandidate(candidates, finder.Find(position + 1, candidates), cost);
      if (next.Length != 0 &&
          Savings(next, cost) > Savings(current, cost) + (int64_t)LiteralCost) {
        writer.Literal(data[position]);
        position++;
        current = next;
        haveCurrent = true;
        continue;
      }
      // The match's positions go into the chains, but for the middle of a
      // long one at a short distance: only its first and last RunEdge.
      const size_t end = position + current.Length;
      size_t gap = end, resume = end;
      if (current.Distance <= PeriodDistance && current.Length > 2 * RunEdge) {
        gap = position + RunEdge;
        resume = end - RunEdge;
      }
      for (size_t p = position + 2; p < gap; p++) finder.Skip(p);
      for (size_t p = resume; p < end; p++) finder.Skip(p);
    }
    writer.Match(current.Length, current.Distance);
    position += current.Length;
  }
  writer.End();
}
