#include "database/name_list.h"

#include <algorithm>
#include <array>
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

// The first 8 folded bytes, big-endian, padded with zero bytes: whenever two keys
// differ, they order the names as CompareNames does; equal keys need the full compare.
uint64_t PrefixKey(std::string_view name) {
  uint64_t key = 0;
  size_t length = std::min<size_t>(name.size(), 8);
  for (size_t i = 0; i < length; ++i) key |= uint64_t{kFold[static_cast<unsigned char>(name[i])]} << (56 - 8 * i);
  return key;
}

struct Keyed {
  uint64_t prefix;
  uint32_t index;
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
// procedure itself runs, but on integer ranks: every name is first ranked under the
// name order (equal names share a rank), and comparing ranks makes exactly the
// comparisons, and so the swaps, that comparing the names would.
void SortByName(NameList& list) {
  const size_t n = list.count > 0 ? static_cast<size_t>(list.count) : 0;
  if (n < 2) return;
  std::string* names = list.names.data() + 1;
  int32_t* recordOf = list.recordOf.data() + 1;

  std::vector<uint64_t> entries(n);  // rank in the high half, original offset in the low
  {
    std::vector<Keyed> keyed(n);
    for (size_t i = 0; i < n; ++i) keyed[i] = {PrefixKey(names[i]), static_cast<uint32_t>(i)};
    std::sort(keyed.begin(), keyed.end(), [names](const Keyed& a, const Keyed& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return CompareNames(names[a.index], names[b.index]) < 0;
    });
    uint64_t rank = 0;
    for (size_t k = 0; k < n; ++k) {
      if (k > 0 && (keyed[k].prefix != keyed[k - 1].prefix ||
                    CompareNames(names[keyed[k].index], names[keyed[k - 1].index]) != 0)) {
        ++rank;
      }
      entries[keyed[k].index] = rank << 32 | keyed[k].index;
    }
  }

  // Each step of the inner loop swaps entry j with entry j + gap while the earlier
  // one is strictly greater; shifting the hole along the chain is the same sequence
  // of swaps with fewer writes.
  for (size_t gap = n / 2; gap > 0; gap /= 2) {
    for (size_t i = 0; i + gap < n; ++i) {
      uint64_t moving = entries[i + gap];
      uint64_t rank = moving >> 32;
      size_t hole = i + gap;
      while (hole >= gap && (entries[hole - gap] >> 32) > rank) {
        entries[hole] = entries[hole - gap];
        hole -= gap;
      }
      entries[hole] = moving;
    }
  }

  // Apply the permutation in place, cycle by cycle: position i takes the entry that
  // started at offset source(i). A taken position is marked in the high half.
  constexpr uint64_t kDone = ~uint64_t{0};
  for (size_t start = 0; start < n; ++start) {
    if (entries[start] == kDone) continue;
    size_t source = static_cast<uint32_t>(entries[start]);
    if (source == start) {
      entries[start] = kDone;
      continue;
    }
    std::string name = std::move(names[start]);
    int32_t record = recordOf[start];
    size_t at = start;
    while (source != start) {
      names[at] = std::move(names[source]);
      recordOf[at] = recordOf[source];
      entries[at] = kDone;
      at = source;
      source = static_cast<uint32_t>(entries[at]);
    }
    names[at] = std::move(name);
    recordOf[at] = record;
    entries[at] = kDone;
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
