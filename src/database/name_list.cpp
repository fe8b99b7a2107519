#include "database/name_list.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace vex {

namespace {

// Only the ASCII letters a-z fold; every other byte (accented cp437 letters
// included) compares as itself.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
  return table;
}
constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

// A name's first 8 bytes folded, as a big-endian word padded with zero bytes, and
// its entry: keys that differ order their names as CompareNames does; equal keys
// need the full compare.
struct Keyed {
  uint64_t high;
  uint64_t next;   // folded bytes 8 to 11 in the high half, the entry's offset before sorting in the low
  uint32_t Index() const { return static_cast<uint32_t>(next); }
};

// Up to 8 bytes as a big-endian word with a-z folded to A-Z, eight bytes at a time:
// a byte is a lower-case letter when its low seven bits lie in 61h..7Ah and its top
// bit is clear; subtracting 20h from it cannot borrow from its neighbour.
uint64_t FoldedWord(const char* bytes, size_t length) {
  unsigned char buffer[8] = {};
  std::memcpy(buffer, bytes, std::min<size_t>(length, 8));
  uint64_t word = 0;
  for (unsigned char b : buffer) word = word << 8 | b;
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kTop = 0x80 * kOnes;
  uint64_t low7 = word & ~kTop;
  uint64_t atLeastA = low7 + (0x80 - 0x61) * kOnes;
  uint64_t aboveZ = low7 + (0x80 - 0x7B) * kOnes;
  uint64_t lower = atLeastA & ~aboveZ & ~word & kTop;
  return word - (lower >> 2);
}

// A stable least-significant-digit radix sort of keys[0..n) on the high words, a
// byte per pass, through the buffer spare[0..n); a pass whose byte is the same for
// every key is skipped. Returns the array that holds the result.
Keyed* RadixSortByHigh(Keyed* keys, Keyed* spare, size_t n) {
  std::array<std::array<uint32_t, 256>, 8> counts{};
  for (size_t i = 0; i < n; ++i) {
    for (size_t b = 0; b < 8; ++b) ++counts[b][keys[i].high >> (8 * b) & 255];
  }
  for (size_t b = 0; b < 8; ++b) {
    std::array<uint32_t, 256>& count = counts[b];
    if (count[keys[0].high >> (8 * b) & 255] == n) continue;
    uint32_t sum = 0;
    for (uint32_t& c : count) {
      uint32_t here = c;
      c = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) spare[count[keys[i].high >> (8 * b) & 255]++] = keys[i];
    std::swap(keys, spare);
  }
  return keys;
}

// a mod d for 32-bit values through one multiplication by a precomputed inverse.
struct FastModulo {
  explicit FastModulo(uint32_t divisor) : d(divisor), m(~uint64_t{0} / divisor + 1) {}
  uint32_t Of(uint32_t a) const {
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<uint32_t>((static_cast<Wide>(m * a) * d) >> 64);
  }
  uint64_t d;
  uint64_t m;
};

}  // namespace

int CompareNames(std::string_view a, std::string_view b) {
  size_t length = std::min(a.size(), b.size());
  const auto* x = reinterpret_cast<const unsigned char*>(a.data());
  const auto* y = reinterpret_cast<const unsigned char*>(b.data());
  for (size_t i = 0; i < length; ++i) {
    unsigned char p = kFold[x[i]];
    unsigned char q = kFold[y[i]];
    if (p != q) return p < q ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The order of equal names depends on the exact swaps of the gap procedure, so the
// procedure's result is computed exactly, but without comparing names in it:
//
// 1. Every entry is ranked under the name order (equal names share a rank).
// 2. One pass with a gap g swaps entry j and entry j + g only while the earlier one
//    is strictly greater: an insertion sort of each chain of entries g apart, so a
//    stable sort of each chain by rank. Taking the entries in the order (rank,
//    position) and giving each the next free place of its chain does that pass in
//    one sweep; afterwards only groups of equal rank need re-ordering by their new
//    positions, for the next pass to take them in the same (rank, position) order.
void SortByName(NameList& list) {
  const size_t n = list.count > 0 ? static_cast<size_t>(list.count) : 0;
  if (n < 2) return;
  std::string* names = list.names.data() + 1;
  int32_t* recordOf = list.recordOf.data() + 1;

  // One scratch block serves every step (fresh memory is the dearest part here):
  // the keys and the radix buffer, then the pass state in the half left free.
  std::vector<Keyed> scratch(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const std::string& name = names[i];
    uint64_t second = name.size() > 8 ? FoldedWord(name.data() + 8, name.size() - 8) >> 32 : 0;
    scratch[i] = {FoldedWord(name.data(), name.size()), second << 32 | i};
  }
  Keyed* ranked = RadixSortByHigh(scratch.data(), scratch.data() + n, n);
  Keyed* spare = ranked == scratch.data() ? scratch.data() + n : scratch.data();
  auto sameName = [names](const Keyed& a, const Keyed& b) {
    return a.high == b.high && a.next >> 32 == b.next >> 32 && CompareNames(names[a.Index()], names[b.Index()]) == 0;
  };
  // Runs of equal first words are ordered by the next four bytes, then by the whole
  // name, then by offset.
  for (size_t first = 0; first < n;) {
    size_t last = first + 1;
    while (last < n && ranked[last].high == ranked[first].high) ++last;
    if (last - first > 1) {
      std::sort(ranked + first, ranked + last, [names](const Keyed& a, const Keyed& b) {
        if (a.next >> 32 != b.next >> 32) return a.next < b.next;
        int c = CompareNames(names[a.Index()], names[b.Index()]);
        return c != 0 ? c < 0 : a.Index() < b.Index();
      });
    }
    first = last;
  }

  // entry(k): the entry k-th in (rank, position) order, its current offset in the
  // high half and its offset before sorting in the low half. nextPlace(c): the next
  // free offset of chain c. Groups of equal names, as [first, last) of k.
  constexpr uint64_t kLow = 0xFFFFFFFFu;
  auto entry = [spare](size_t k) -> uint64_t& { return spare[k].high; };
  std::vector<uint32_t> nextPlace(n / 2);
  std::vector<std::pair<uint32_t, uint32_t>> ties;
  size_t groupStart = 0;
  for (size_t k = 0; k < n; ++k) {
    entry(k) = uint64_t{ranked[k].Index()} << 32 | ranked[k].Index();
    if (k > 0 && !sameName(ranked[k], ranked[k - 1])) {
      if (k - groupStart > 1) ties.emplace_back(static_cast<uint32_t>(groupStart), static_cast<uint32_t>(k));
      groupStart = k;
    }
  }
  if (n - groupStart > 1) ties.emplace_back(static_cast<uint32_t>(groupStart), static_cast<uint32_t>(n));
  std::vector<uint64_t> group;
  for (size_t gap = n / 2; gap > 1; gap /= 2) {
    const uint32_t g = static_cast<uint32_t>(gap);
    for (uint32_t c = 0; c < g; ++c) nextPlace[c] = c;
    const FastModulo chainOf(g);
    for (size_t k = 0; k < n; ++k) {
      uint32_t& place = nextPlace[chainOf.Of(static_cast<uint32_t>(entry(k) >> 32))];
      entry(k) = uint64_t{place} << 32 | (entry(k) & kLow);
      place += g;
    }
    // Current offsets are distinct, so ordering a group by the whole word orders it
    // by offset.
    for (auto [first, last] : ties) {
      if (last - first == 2) {
        if (entry(first) > entry(first + 1)) std::swap(entry(first), entry(first + 1));
        continue;
      }
      if (last - first > 16) {
        group.clear();
        for (size_t k = first; k < last; ++k) group.push_back(entry(k));
        std::sort(group.begin(), group.end());
        for (size_t k = first; k < last; ++k) entry(k) = group[k - first];
        continue;
      }
      for (size_t k = first + 1; k < last; ++k) {
        uint64_t moving = entry(k);
        size_t hole = k;
        while (hole > first && entry(hole - 1) > moving) {
          entry(hole) = entry(hole - 1);
          --hole;
        }
        entry(hole) = moving;
      }
    }
  }
  // The last pass (gap 1) sorts by (rank, position), the order the entries are in.

  // Position k takes the entry that started at offset entry(k) & kLow: applied in
  // place, cycle by cycle; ranked[].high marks the positions already filled.
  for (size_t k = 0; k < n; ++k) ranked[k].high = 0;
  for (size_t start = 0; start < n; ++start) {
    size_t source = entry(start) & kLow;
    if (ranked[start].high || source == start) continue;
    std::string name = std::move(names[start]);
    int32_t record = recordOf[start];
    size_t position = start;
    while (source != start) {
      names[position] = std::move(names[source]);
      recordOf[position] = recordOf[source];
      ranked[position].high = 1;
      position = source;
      source = entry(position) & kLow;
    }
    names[position] = std::move(name);
    recordOf[position] = record;
    ranked[position].high = 1;
  }
}

void BuildPositions(NameList& list) {
  const size_t n = list.count > 0 ? static_cast<size_t>(list.count) : 0;
  list.positionOf.assign(n + 1, 0);
  // Walking down leaves the lowest position that carries each record number.
  for (size_t p = std::min(n, list.recordOf.empty() ? 0 : list.recordOf.size() - 1); p >= 1; --p) {
    int32_t r = list.recordOf[p];
    if (r >= 1 && static_cast<size_t>(r) <= n) list.positionOf[static_cast<size_t>(r)] = static_cast<int32_t>(p);
  }
}

const std::string& NameOf(const NameList& list, int64_t recordNumber) {
  static const std::string kEmpty;
  if (recordNumber < 1 || recordNumber > list.count || static_cast<size_t>(recordNumber) >= list.positionOf.size()) return kEmpty;
  size_t position = static_cast<size_t>(list.positionOf[static_cast<size_t>(recordNumber)]);
  if (position == 0 || position >= list.names.size()) return kEmpty;
  return list.names[position];
}

}  // namespace vex
