// The fast level: a parse with one step of lazy evaluation over the hash
// chains, choosing between candidates by the bits they save.

#include "archive/parsers.h"

#include "archive/stream_encoder.h"

namespace {

// The bits a candidate saves against writing its bytes as literals.
inline int64_t Savings(const MatchCandidate& c) {
  return (int64_t)c.Length * LiteralCost -
         (int64_t)MatchCost(c.Length, c.Distance);
}

// The candidate that saves the most bits, the longer one on a tie; a zero
// length when there is none.
MatchCandidate BestCandidate(const MatchCandidate* candidates, uint32_t count) {
  MatchCandidate best = {0, 0};
  int64_t bestSavings = 0;
  for (uint32_t k = 0; k < count; k++) {
    const MatchCandidate& c = candidates[k];
    int64_t s = Savings(c);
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
  MatchFinder finder(data, size, maxChain);
  MatchCandidate candidates[1 + LongMatchMaxLength];

  size_t position = 0;
  bool haveCurrent = false;
  MatchCandidate current = {0, 0};
  while (position < size) {
    if (!haveCurrent) {
      current = BestCandidate(candidates, finder.Find(position, candidates));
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
          BestCandidate(candidates, finder.Find(position + 1, candidates));
      if (next.Length != 0 &&
          Savings(next) > Savings(current) + (int64_t)LiteralCost) {
        writer.Literal(data[position]);
        position++;
        current = next;
        haveCurrent = true;
        continue;
      }
      for (size_t p = position + 2; p < position + current.Length; p++) {
        finder.Skip(p);
      }
    }
    writer.Match(current.Length, current.Distance);
    position += current.Length;
  }
  writer.End();
}
