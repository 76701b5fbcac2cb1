// The fast level on small alphabets: a forward parse that prices every code
// the finder offers by its real cost, over a window of the positions ahead.
//
// On an input of two or four letters every position has matches of many
// lengths at many distances, and which of them the parse takes decides the
// size: taking the one that saves the most bits against literals, as the
// lazy parse does, prefers long far matches where several shorter near ones
// cost less (30% larger than the shortest stream on two letters). Here the
// cheapest arrival at each position of the window is kept, in bits, as the
// optimal parse does backwards over the whole input: from each position in
// turn a literal, the nearest short match and every length of every long
// candidate are priced at the positions they reach. The window closes at a
// match of NiceLength bytes or more, taken as it is (the few bytes a better
// start could save are not worth pricing the long stretch it covers), at
// WindowLength positions, or at the input's end, and the cheapest way to the
// closing position goes out. Costs are summed in bits and the control words'
// rounding is left out, which is the last fraction of a percent.

#include <vector>

#include "archive/parsers.h"
#include "archive/stream_encoder.h"

namespace {

const uint32_t WindowLength = 256;
// Shorter is faster and, on two letters, smaller: such a match is about the
// longest the window holds, and pricing up to it rarely finds better.
const uint32_t NiceLength = 16;
const uint32_t Unpriced = 0xFFFFFFFFu;

// The cheapest way found to a position of the window.
struct Arrival {
  uint32_t Cost;      // bits from the window's start
  uint16_t Length;    // of the last code: 1 for a literal
  uint16_t Distance;  // 0 for a literal
};

}  // namespace

void ParseForward(const uint8_t* data, size_t size, uint32_t maxChain,
                  uint32_t hashLength, StreamWriter* out) {
  StreamWriter& writer = *out;
  MatchFinder finder(data, size, maxChain, hashLength);
  MatchCandidate candidates[1 + LongMatchMaxLength];
  // A window may be priced up to a longest match beyond its last position.
  std::vector<Arrival> arrivals(WindowLength + LongMatchMaxLength + 1);
  std::vector<Arrival> path;

  const MatchCostTable cost;

  size_t position = 0;
  while (position < size) {
    const size_t left = size - position;
    arrivals[0] = {0, 0, 0};
    uint32_t priced = 0;  // arrivals beyond it hold nothing yet
    uint32_t end = 0;
    for (uint32_t i = 0;; i++) {
      if (i == left || i == WindowLength) {
        end = i;
        break;
      }
      const uint32_t count = finder.Find(position + i, candidates);
      const uint32_t base = arrivals[i].Cost;
      const uint32_t longest = count ? candidates[count - 1].Length : 1;
      if (longest >= NiceLength) {
        const MatchCandidate& c = candidates[count - 1];
        end = i + c.Length;
        arrivals[end] = {base + cost(c.Length, c.Distance),
                         (uint16_t)c.Length, (uint16_t)c.Distance};
        for (uint32_t p = i + 1; p < end; p++) finder.Skip(position + p);
        break;
      }
      while (priced < i + longest) arrivals[++priced].Cost = Unpriced;

      if (base + LiteralCost < arrivals[i + 1].Cost) {
        arrivals[i + 1] = {base + LiteralCost, 1, 0};
      }
      uint32_t k = 0;
      if (count && candidates[0].Length == ShortMatchLength) {
        const MatchCandidate& c = candidates[0];
        const uint32_t bits = base + cost(ShortMatchLength, c.Distance);
        if (bits <= arrivals[i + ShortMatchLength].Cost) {
          arrivals[i + ShortMatchLength] = {bits, ShortMatchLength,
                                            (uint16_t)c.Distance};
        }
        k = 1;
      }
      // Each long candidate is the nearest distance for the lengths above
      // the previous one's, so each length is priced once. On a tie the
      // longer code wins, which makes fewer codes for the decoder.
      Arrival* from = &arrivals[i];
      uint32_t length = LongMatchMinLength;
      for (; k < count; k++) {
        const MatchCandidate& c = candidates[k];
        const uint32_t distance = base + cost.Distance(c.Distance);
        for (; length <= c.Length; length++) {
          const uint32_t bits = distance + cost.Length(length);
          if (bits <= from[length].Cost) {
            from[length] = {bits, (uint16_t)length, (uint16_t)c.Distance};
          }
        }
      }
    }

    // Back from the closing position to the window's start, then out in
    // order.
    path.clear();
    for (uint32_t p = end; p > 0; p -= arrivals[p].Length) {
      path.push_back(arrivals[p]);
    }
    for (size_t k = path.size(); k-- > 0;) {
      const Arrival& a = path[k];
      if (a.Distance == 0) {
        writer.Literal(data[position]);
      } else {
        writer.Match(a.Length, a.Distance);
      }
      position += a.Length;
    }
  }
  writer.End();
}
