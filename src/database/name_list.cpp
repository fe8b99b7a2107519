#include "database/name_list.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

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
  if (length > 0) std::memcpy(buffer, bytes, std::min<size_t>(length, 8));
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

// Byte d of a key's 12 leading name bytes, least significant first: bytes 8 to 11
// of the name (the high half of next), then bytes 0 to 7 (high).
inline unsigned DigitOf(const Keyed& key, size_t d) {
  return static_cast<unsigned>(d < 4 ? key.next >> (32 + 8 * d) : key.high >> (8 * (d - 4))) & 255;
}

// A stable least-significant-digit radix sort of keys[0..n) on their 12 name bytes, a
// byte per pass, through the buffer spare[0..n); a pass whose byte is the same for
// every key is skipped. Returns the array that holds the result.
Keyed* RadixSortByPrefix(Keyed* keys, Keyed* spare, size_t n) {
  constexpr size_t kDigits = 12;
  std::array<std::array<uint32_t, 256>, kDigits> counts{};
  for (size_t i = 0; i < n; ++i) {
    for (size_t d = 0; d < kDigits; ++d) ++counts[d][DigitOf(keys[i], d)];
  }
  for (size_t d = 0; d < kDigits; ++d) {
    std::array<uint32_t, 256>& count = counts[d];
    if (count[DigitOf(keys[0], d)] == n) continue;
    uint32_t sum = 0;
    for (uint32_t& c : count) {
      uint32_t here = c;
      c = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) spare[count[DigitOf(keys[i], d)]++] = keys[i];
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

// Orders the entries of one group of equal names by their current offsets, which are
// distinct: ordering the whole words does it.
void OrderByOffset(uint64_t* group, size_t size) {
  if (size == 2) {  // the common case, without a branch to mispredict
    uint64_t a = group[0];
    uint64_t b = group[1];
    group[0] = std::min(a, b);
    group[1] = std::max(a, b);
  } else if (size > 16) {
    std::sort(group, group + size);
  } else {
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
std::vector<uint32_t> ShellSortOrder(std::span<const std::string_view> names) {
  const size_t n = names.size();
  std::vector<uint32_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  if (n < 2) return order;

  // The keys and the radix sort's buffer.
  constexpr size_t kAhead = 16;
  std::unique_ptr<Keyed[]> scratch(new Keyed[2 * n]);  // left uninitialised: every key is written
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(names[i + kAhead].data());
    std::string_view name = names[i];
    uint64_t second = name.size() > 8 ? FoldedWord(name.data() + 8, name.size() - 8) >> 32 : 0;
    scratch[i] = {FoldedWord(name.data(), name.size()), second << 32 | i};
  }
  Keyed* ranked = RadixSortByPrefix(scratch.get(), scratch.get() + n, n);
  auto samePrefix = [](const Keyed& a, const Keyed& b) { return a.high == b.high && a.next >> 32 == b.next >> 32; };
  auto sameName = [names](const Keyed& a, const Keyed& b) { return CompareNames(names[a.Index()], names[b.Index()]) == 0; };

  // entries[k]: the entry k-th in (rank, position) order, its current offset in the
  // high half and its offset before sorting in the low half. Groups of equal names,
  // as [first, last) of k.
  constexpr uint64_t kLow = 0xFFFFFFFFu;
  std::vector<uint64_t> entries(n);
  std::vector<std::pair<uint32_t, uint32_t>> ties;
  auto addGroup = [&ties](size_t first, size_t last) {
    if (last - first > 1) ties.emplace_back(static_cast<uint32_t>(first), static_cast<uint32_t>(last));
  };
  // Runs of equal 12-byte prefixes are in offset order already; one whose names
  // differ further on is ordered by the whole name, then by offset.
  for (size_t first = 0; first < n;) {
    size_t last = first + 1;
    bool allEqual = true;
    for (; last < n && samePrefix(ranked[last], ranked[first]); ++last) {
      allEqual = allEqual && sameName(ranked[last], ranked[last - 1]);
    }
    if (allEqual) {
      addGroup(first, last);
    } else {
      std::sort(ranked + first, ranked + last, [names](const Keyed& a, const Keyed& b) {
        int c = CompareNames(names[a.Index()], names[b.Index()]);
        return c != 0 ? c < 0 : a.Index() < b.Index();
      });
      size_t groupStart = first;
      for (size_t k = first + 1; k < last; ++k) {
        if (!sameName(ranked[k], ranked[k - 1])) {
          addGroup(groupStart, k);
          groupStart = k;
        }
      }
      addGroup(groupStart, last);
    }
    for (size_t k = first; k < last; ++k) entries[k] = uint64_t{ranked[k].Index()} << 32 | ranked[k].Index();
    first = last;
  }
  scratch.reset();

  std::vector<uint32_t> nextPlace(n / 2);
  uint64_t* entry = entries.data();
  const size_t noGroup = n + 1;
  for (size_t gap = n / 2; gap > 1; gap /= 2) {
    const uint32_t g = static_cast<uint32_t>(gap);
    for (uint32_t c = 0; c < g; ++c) nextPlace[c] = c;
    const FastModulo chainOf(g);
    // Each group is put back in offset order as soon as the sweep has placed it,
    // while its entries are at hand.
    size_t tie = 0;
    size_t groupEnd = ties.empty() ? noGroup : ties[0].second;
    for (size_t k = 0; k < n; ++k) {
      uint32_t& place = nextPlace[chainOf.Of(static_cast<uint32_t>(entry[k] >> 32))];
      entry[k] = uint64_t{place} << 32 | (entry[k] & kLow);
      place += g;
      if (k + 1 == groupEnd) {
        OrderByOffset(entry + ties[tie].first, groupEnd - ties[tie].first);
        ++tie;
        groupEnd = tie < ties.size() ? ties[tie].second : noGroup;
      }
    }
  }
  // The last pass (gap 1) sorts by (rank, position), the order the entries are in.
  for (size_t k = 0; k < n; ++k) order[k] = static_cast<uint32_t>(entry[k] & kLow);
  return order;
}

void SortByName(NameList& list) {
  size_t n = list.count > 0 ? static_cast<size_t>(list.count) : 0;
  n = std::min({n, list.names.empty() ? 0 : list.names.size() - 1, list.recordOf.empty() ? 0 : list.recordOf.size() - 1});
  if (n < 2) return;
  std::vector<std::string_view> views(list.names.begin() + 1, list.names.begin() + 1 + static_cast<std::ptrdiff_t>(n));
  std::vector<uint32_t> order = ShellSortOrder(views);
  views = {};
  std::vector<std::string> sorted;
  sorted.reserve(list.names.size());
  sorted.push_back(std::move(list.names[0]));
  std::vector<int32_t> records(list.recordOf.size());
  records[0] = list.recordOf[0];
  for (size_t k = 0; k < n; ++k) {
    sorted.push_back(std::move(list.names[1 + order[k]]));
    records[1 + k] = list.recordOf[1 + order[k]];
  }
  for (size_t i = n + 1; i < list.names.size(); ++i) sorted.push_back(std::move(list.names[i]));
  for (size_t i = n + 1; i < list.recordOf.size(); ++i) records[i] = list.recordOf[i];
  list.names.swap(sorted);
  list.recordOf.swap(records);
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
