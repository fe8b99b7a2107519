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

// The first 16 folded bytes as two big-endian words, padded with zero bytes:
// whenever two keys differ they order the names as CompareNames does; equal keys
// need the full compare.
struct Keyed {
  uint64_t high;
  uint64_t low;
  uint32_t index;  // offset of the entry before sorting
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

Keyed KeyOf(std::string_view name, uint32_t index) {
  size_t length = name.size();
  return {FoldedWord(name.data(), length), length > 8 ? FoldedWord(name.data() + 8, length - 8) : 0, index};
}

// A stable least-significant-digit radix sort on the high words, a byte per pass;
// a pass whose byte is the same for every key is skipped.
void RadixSortByHigh(std::vector<Keyed>& keys) {
  const size_t n = keys.size();
  std::vector<std::array<uint32_t, 256>> counts(8);
  for (auto& c : counts) c.fill(0);
  for (const Keyed& k : keys) {
    for (int b = 0; b < 8; ++b) ++counts[static_cast<size_t>(b)][k.high >> (8 * b) & 255];
  }
  std::vector<Keyed> other(n);
  for (int b = 0; b < 8; ++b) {
    std::array<uint32_t, 256>& count = counts[static_cast<size_t>(b)];
    if (count[keys[0].high >> (8 * b) & 255] == n) continue;
    uint32_t sum = 0;
    for (uint32_t& c : count) {
      uint32_t here = c;
      c = sum;
      sum += here;
    }
    for (const Keyed& k : keys) other[count[k.high >> (8 * b) & 255]++] = k;
    keys.swap(other);
  }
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

  // entries[k]: the entry k-th in (rank, position) order, as its current offset in
  // the high half and its offset before sorting in the low half. Groups of equal
  // names, as [first, last) of k.
  std::vector<uint64_t> entries(n);
  std::vector<std::pair<uint32_t, uint32_t>> ties;
  {
    std::vector<Keyed> keys(n);
    for (size_t i = 0; i < n; ++i) keys[i] = KeyOf(names[i], static_cast<uint32_t>(i));
    RadixSortByHigh(keys);
    // Runs of equal high words are ordered by the rest of the name, then by offset.
    auto rest = [names](const Keyed& a, const Keyed& b) {
      if (a.low != b.low) return a.low < b.low;
      int c = CompareNames(names[a.index], names[b.index]);
      return c != 0 ? c < 0 : a.index < b.index;
    };
    for (size_t first = 0; first < n;) {
      size_t last = first + 1;
      while (last < n && keys[last].high == keys[first].high) ++last;
      if (last - first > 1) std::sort(keys.begin() + static_cast<std::ptrdiff_t>(first), keys.begin() + static_cast<std::ptrdiff_t>(last), rest);
      first = last;
    }
    size_t groupStart = 0;
    for (size_t k = 0; k < n; ++k) {
      entries[k] = uint64_t{keys[k].index} << 32 | keys[k].index;
      bool same = k > 0 && keys[k].high == keys[k - 1].high && keys[k].low == keys[k - 1].low &&
                  CompareNames(names[keys[k].index], names[keys[k - 1].index]) == 0;
      if (!same) {
        if (k - groupStart > 1) ties.emplace_back(static_cast<uint32_t>(groupStart), static_cast<uint32_t>(k));
        groupStart = k;
      }
    }
    if (n - groupStart > 1) ties.emplace_back(static_cast<uint32_t>(groupStart), static_cast<uint32_t>(n));
  }

  constexpr uint64_t kLow = 0xFFFFFFFFu;
  std::vector<uint32_t> nextPlace(n / 2);
  for (size_t gap = n / 2; gap > 0; gap /= 2) {
    const uint32_t g = static_cast<uint32_t>(gap);
    if (g == 1) {
      for (size_t k = 0; k < n; ++k) entries[k] = uint64_t{k} << 32 | (entries[k] & kLow);
      break;  // the last pass leaves every entry in (rank, position) order
    }
    for (uint32_t c = 0; c < g; ++c) nextPlace[c] = c;
    const FastModulo chainOf(g);
    for (size_t k = 0; k < n; ++k) {
      uint32_t& place = nextPlace[chainOf.Of(static_cast<uint32_t>(entries[k] >> 32))];
      entries[k] = uint64_t{place} << 32 | (entries[k] & kLow);
      place += g;
    }
    // Current offsets are distinct, so ordering a group by the whole word orders it
    // by offset.
    for (auto [first, last] : ties) {
      uint64_t* group = entries.data() + first;
      size_t size = last - first;
      if (size > 16) {
        std::sort(group, group + size);
        continue;
      }
      for (size_t k = 1; k < size; ++k) {
        uint64_t moving = group[k];
        size_t hole = k;
        while (hole > 0 && group[hole - 1] > moving) {
          group[hole] = group[hole - 1];
          --hole;
        }
        group[hole] = moving;
      }
    }
  }

  // Position k now holds the entry that started at offset entries[k] & kLow.
  std::vector<std::string> sorted(list.names.size());
  std::vector<int32_t> sortedRecords(list.recordOf.size());
  for (size_t k = 0; k < n; ++k) {
    if (k + 16 < n) __builtin_prefetch(&names[entries[k + 16] & kLow]);
    size_t source = entries[k] & kLow;
    sorted[k + 1] = std::move(names[source]);
    sortedRecords[k + 1] = recordOf[source];
  }
  sorted[0] = std::move(list.names[0]);
  sortedRecords[0] = list.recordOf[0];
  for (size_t i = n + 1; i < sorted.size(); ++i) sorted[i] = std::move(list.names[i]);
  for (size_t i = n + 1; i < sortedRecords.size(); ++i) sortedRecords[i] = list.recordOf[i];
  list.names.swap(sorted);
  list.recordOf.swap(sortedRecords);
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
