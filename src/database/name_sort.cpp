#include "database/name_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "system/name_order.h"
#include "system/parallel_parts.h"
#include "system/scratch_memory.h"

namespace vex {

namespace {

inline uint64_t BigEndianWord(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return __builtin_bswap64(word);
}

// Of a big-endian word, the first k bytes (k = 0 to 8).
constexpr std::array<uint64_t, 9> kLeadingBytes = {0,
                                                   0xFF00000000000000ull,
                                                   0xFFFF000000000000ull,
                                                   0xFFFFFF0000000000ull,
                                                   0xFFFFFFFF00000000ull,
                                                   0xFFFFFFFFFF000000ull,
                                                   0xFFFFFFFFFFFF0000ull,
                                                   0xFFFFFFFFFFFFFF00ull,
                                                   0xFFFFFFFFFFFFFFFFull};

// The names being sorted, for either storage. Words gives a name's length and its
// bytes 0 to 7, 8 to 15 and 16 to 23 as big-endian words, zero bytes past the name's
// end: words that differ order their names as the name order does.
template <class Text>
struct NameArray {
  const Text* names;
  std::string_view operator[](size_t i) const { return names[i]; }
  static uint64_t WordAt(std::string_view name, size_t from) {
    if (name.size() <= from) return 0;
    size_t length = name.size() - from;
    if (length >= 8) return BigEndianWord(name.data() + from);
    uint64_t word = 0;
    for (size_t k = 0; k < length; ++k) word |= uint64_t{static_cast<unsigned char>(name[from + k])} << (56 - 8 * k);
    return word;
  }
  void Words(size_t i, size_t& length, uint64_t (&words)[3]) const {
    std::string_view name = names[i];
    length = name.size();
    for (size_t w = 0; w < 3; ++w) words[w] = WordAt(name, 8 * w);
  }
};

// Packed names may be read a whole word past any byte of a name (the block's slack),
// so a short name costs a mask instead of a byte loop.
struct PackedArray {
  const char* text;
  const uint32_t* bounds;
  std::string_view operator[](size_t i) const { return std::string_view(text + bounds[i], bounds[i + 1] - bounds[i]); }
  void Words(size_t i, size_t& length, uint64_t (&words)[3]) const {
    const size_t start = bounds[i];
    length = bounds[i + 1] - start;
    const size_t past8 = length > 8 ? length - 8 : 0;
    const size_t past16 = length > 16 ? length - 16 : 0;
    words[0] = BigEndianWord(text + start) & kLeadingBytes[std::min<size_t>(length, 8)];
    words[1] = BigEndianWord(text + start + 8) & kLeadingBytes[std::min<size_t>(past8, 8)];
    words[2] = BigEndianWord(text + start + 16) & kLeadingBytes[std::min<size_t>(past16, 8)];
  }
};

// A name's first eight bytes folded, and its offset.
struct PrefixKey {
  uint64_t prefix;
  uint64_t index;
};

// What else the order needs when first words are equal: bytes 8 to 15 and 16 to 23
// folded, the length capped at 25 (up to 24 bytes the three words hold the whole
// name), the offset.
struct LaterWords {
  uint64_t second;
  uint64_t third;
  uint32_t length;
  uint32_t index;
};
constexpr uint32_t kWordBytes = 24;
constexpr uint32_t kLongName = kWordBytes + 1;

constexpr int kDigitBits = 11;
constexpr int kDigits = 6;  // 6 x 11 bits cover the 64
constexpr size_t kBuckets = size_t{1} << kDigitBits;
inline size_t DigitOf(uint64_t prefix, int d) { return static_cast<size_t>(prefix >> (d * kDigitBits)) & (kBuckets - 1); }

// A list is ranked, and its passes run, by several threads once each would take this
// many names.
constexpr size_t kLeastNamesPerThread = size_t{1} << 15;
// A large group's entries are counted into slots when the slots span at most this many
// times its size (a wider table would be mostly empty) ...
constexpr size_t kMostSlotsPerEntry = 4;
// ... and hold at most this many entries on average (more would leave too much to the
// insertion sort within a slot).
constexpr size_t kMostEntriesPerSlot = 8;
// Otherwise a group of more than this many is radix-sorted by position, a smaller one
// compared.
constexpr size_t kLeastForRadixSort = 256;
// A run of names with equal first words up to this long is insertion-sorted.
constexpr size_t kMostForInsertionSort = 16;

// a mod d for 32-bit values through one multiplication by a precomputed inverse.
struct FastModulo {
  explicit FastModulo(uint32_t divisor) : d(divisor), m(~uint64_t{0} / divisor + 1) {}
  uint32_t Of(uint32_t a) const {
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<uint32_t>((static_cast<Wide>(m * a) * d) >> 64);
  }
  uint32_t Quotient(uint32_t a) const {
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<uint32_t>((static_cast<Wide>(m) * a) >> 64);
  }
  uint64_t d;
  uint64_t m;
};

// The groups of equal names, by size: after each pass their entries go back in the
// order of their new positions, pairs and triples without a branch.
struct EqualGroups {
  std::vector<uint32_t> pairs;                          // first entry of each group of 2
  std::vector<uint32_t> triples;                        // of 3
  std::vector<std::pair<uint32_t, uint32_t>> larger;    // [first, last) of the others

  void Add(size_t first, size_t last) {
    size_t size = last - first;
    if (size == 2) pairs.push_back(static_cast<uint32_t>(first));
    if (size == 3) triples.push_back(static_cast<uint32_t>(first));
    if (size > 3) larger.emplace_back(static_cast<uint32_t>(first), static_cast<uint32_t>(last));
  }
  // The groups of a later stretch of entries.
  void Append(const EqualGroups& other) {
    pairs.insert(pairs.end(), other.pairs.begin(), other.pairs.end());
    triples.insert(triples.end(), other.triples.begin(), other.triples.end());
    larger.insert(larger.end(), other.larger.begin(), other.larger.end());
  }
};

// An entry as one word, position above offset: ordering words orders positions.
inline uint64_t WordOf(const uint32_t* position, const uint32_t* offset, size_t k) {
  return uint64_t{position[k]} << 32 | offset[k];
}
inline void Store(uint32_t* position, uint32_t* offset, size_t k, uint64_t word) {
  position[k] = static_cast<uint32_t>(word >> 32);
  offset[k] = static_cast<uint32_t>(word);
}
// Puts the smaller of a and b in a, through a mask rather than a branch (which the
// compiler may emit for min and max, and which these data mispredict).
inline void Exchange(uint64_t& a, uint64_t& b) {
  uint64_t x = a;
  uint64_t y = b;
  uint64_t swap = (x ^ y) & (uint64_t{0} - static_cast<uint64_t>(y < x));
  a = x ^ swap;
  b = y ^ swap;
}

// Sorts words[0..size) through spare[0..size): a radix sort on the positions
// (below 2^bits), at most kDigitBits bits a pass. Leaves the result in words.
void RadixSortByPosition(uint64_t* words, uint64_t* spare, size_t size, int bits) {
  const int passes = std::max(1, (bits + kDigitBits - 1) / kDigitBits);
  const int width = (bits + passes - 1) / passes;
  const size_t buckets = size_t{1} << width;
  uint32_t count[kBuckets];
  uint64_t* from = words;
  uint64_t* to = spare;
  for (int pass = 0; pass < passes; ++pass) {
    const int shift = 32 + pass * width;
    std::fill(count, count + buckets, 0);
    for (size_t k = 0; k < size; ++k) ++count[(from[k] >> shift) & (buckets - 1)];
    uint32_t sum = 0;
    for (size_t b = 0; b < buckets; ++b) {
      uint32_t here = count[b];
      count[b] = sum;
      sum += here;
    }
    for (size_t k = 0; k < size; ++k) to[count[(from[k] >> shift) & (buckets - 1)]++] = from[k];
    std::swap(from, to);
  }
  if (from != words) std::copy(from, from + size, words);
}

// Sorts the words[0..size) of a large group after a pass with the given gap, through
// spare[0..size). A new position is chain + gap * slot, and the entries of one rank
// take neighbouring slots in every chain, so the slots of a group mostly span a
// narrow range: counting by slot then leaves a few entries per slot to order by
// chain. When many share a slot (a gap wider than the group), a radix sort on the
// positions does it.
void SortLargeGroup(uint64_t* words, uint64_t* spare, size_t size, const FastModulo& gap, int positionBits,
                    std::vector<uint32_t>& count) {
  uint32_t low = UINT32_MAX;
  uint32_t high = 0;
  for (size_t k = 0; k < size; ++k) {
    uint32_t slot = gap.Quotient(static_cast<uint32_t>(words[k] >> 32));
    low = std::min(low, slot);
    high = std::max(high, slot);
  }
  const size_t range = size_t{high} - low + 1;
  if (range * kMostEntriesPerSlot < size || range > kMostSlotsPerEntry * size) {
    if (size > kLeastForRadixSort) {
      RadixSortByPosition(words, spare, size, positionBits);
    } else {
      std::sort(words, words + size);
    }
    return;
  }
  count.assign(range + 1, 0);
  for (size_t k = 0; k < size; ++k) ++count[gap.Quotient(static_cast<uint32_t>(words[k] >> 32)) - low + 1];
  for (size_t b = 1; b <= range; ++b) count[b] += count[b - 1];
  for (size_t k = 0; k < size; ++k) spare[count[gap.Quotient(static_cast<uint32_t>(words[k] >> 32)) - low]++] = words[k];
  for (size_t k = 1; k < size; ++k) {
    uint64_t moving = spare[k];
    size_t hole = k;
    for (; hole > 0 && spare[hole - 1] > moving; --hole) spare[hole] = spare[hole - 1];
    spare[hole] = moving;
  }
  std::copy(spare, spare + size, words);
}

// Batcher's odd-even merge sort as a fixed list of compare-exchanges for `size`
// (a power of two) words: a group of up to 16 is sorted without a branch that
// depends on the data.
template <size_t size>
constexpr auto MakeNetwork() {
  constexpr size_t kCount = [] {
    size_t count = 0;
    for (size_t p = 1; p < size; p <<= 1)
      for (size_t k = p; k >= 1; k >>= 1)
        for (size_t j = k % p; j + k < size; j += 2 * k)
          for (size_t i = 0; i < k && i + j + k < size; ++i)
            if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) ++count;
    return count;
  }();
  std::array<std::pair<uint8_t, uint8_t>, kCount> network{};
  size_t at = 0;
  for (size_t p = 1; p < size; p <<= 1)
    for (size_t k = p; k >= 1; k >>= 1)
      for (size_t j = k % p; j + k < size; j += 2 * k)
        for (size_t i = 0; i < k && i + j + k < size; ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) {
            network[at++] = {static_cast<uint8_t>(i + j), static_cast<uint8_t>(i + j + k)};
          }
  return network;
}
constexpr auto kNetwork4 = MakeNetwork<4>();
constexpr auto kNetwork8 = MakeNetwork<8>();
constexpr auto kNetwork16 = MakeNetwork<16>();
constexpr auto kNetwork32 = MakeNetwork<32>();
constexpr auto kNetwork64 = MakeNetwork<64>();

// Sorts the entries first..first+size of a group of up to `width` as words, padded
// with the largest word; the exchanges are unrolled so that the words stay in registers.
template <size_t width, const auto& network, size_t... step>
inline void SortByNetwork(uint32_t* position, uint32_t* offset, size_t first, size_t size, std::index_sequence<step...>) {
  uint64_t w[width];
  for (size_t k = 0; k < size; ++k) w[k] = WordOf(position, offset, first + k);
  for (size_t k = size; k < width; ++k) w[k] = ~uint64_t{0};
  (Exchange(w[network[step].first], w[network[step].second]), ...);
  for (size_t k = 0; k < size; ++k) Store(position, offset, first + k, w[k]);
}
template <size_t width, const auto& network>
inline void SortByNetwork(uint32_t* position, uint32_t* offset, size_t first, size_t size) {
  SortByNetwork<width, network>(position, offset, first, size, std::make_index_sequence<network.size()>());
}

// Which groups have been put back in order in the current pass.
struct GroupCursor {
  size_t pair = 0;
  size_t triple = 0;
  size_t larger = 0;
};

// Puts back in order every group that ends at or before entry `end` and is not done yet.
void OrderGroupsUpTo(const EqualGroups& groups, GroupCursor& done, size_t end, uint32_t* position, uint32_t* offset,
                     const FastModulo& gap, int positionBits, std::vector<uint64_t>& spare,
                     std::vector<uint32_t>& count) {
  for (; done.pair < groups.pairs.size() && groups.pairs[done.pair] + 2 <= end; ++done.pair) {
    const size_t first = groups.pairs[done.pair];
    uint64_t a = WordOf(position, offset, first);
    uint64_t b = WordOf(position, offset, first + 1);
    Exchange(a, b);
    Store(position, offset, first, a);
    Store(position, offset, first + 1, b);
  }
  for (; done.triple < groups.triples.size() && groups.triples[done.triple] + 3 <= end; ++done.triple) {
    const size_t first = groups.triples[done.triple];
    uint64_t a = WordOf(position, offset, first);
    uint64_t b = WordOf(position, offset, first + 1);
    uint64_t c = WordOf(position, offset, first + 2);
    Exchange(a, b);
    Exchange(b, c);
    Exchange(a, b);
    Store(position, offset, first, a);
    Store(position, offset, first + 1, b);
    Store(position, offset, first + 2, c);
  }
  for (; done.larger < groups.larger.size() && groups.larger[done.larger].second <= end; ++done.larger) {
    const auto [first, last] = groups.larger[done.larger];
    const size_t size = last - first;
    if (size <= 4) {
      SortByNetwork<4, kNetwork4>(position, offset, first, size);
      continue;
    }
    if (size <= 8) {
      SortByNetwork<8, kNetwork8>(position, offset, first, size);
      continue;
    }
    if (size <= 16) {
      SortByNetwork<16, kNetwork16>(position, offset, first, size);
      continue;
    }
    if (size <= 32) {
      SortByNetwork<32, kNetwork32>(position, offset, first, size);
      continue;
    }
    if (size <= 64) {
      SortByNetwork<64, kNetwork64>(position, offset, first, size);
      continue;
    }
    spare.resize(2 * size);
    uint64_t* words = spare.data();
    for (size_t k = 0; k < size; ++k) words[k] = WordOf(position, offset, first + k);
    SortLargeGroup(words, words + size, size, gap, positionBits, count);
    for (size_t k = 0; k < size; ++k) Store(position, offset, first + k, words[k]);
  }
}

// The working tables of one sort, carved from one block of scratch memory.
class SortTables {
 public:
  explicit SortTables(size_t bytes) : memory_(bytes + kAlign * 4) {}
  // Room for count values of T, uninitialised.
  template <class T>
  T* Take(size_t count) {
    used_ = (used_ + kAlign - 1) & ~(kAlign - 1);
    T* at = reinterpret_cast<T*>(memory_.data() + used_);
    used_ += count * sizeof(T);
    return at;
  }
  template <class T>
  static size_t Bytes(size_t count) {
    return count * sizeof(T) + kAlign;
  }

 private:
  static constexpr size_t kAlign = 64;  // a cache line: each table starts on one
  ScratchMemory memory_;
  size_t used_ = 0;
};

// The radix-sorted entries as the runs see them: the key of the first eight folded
// bytes, and the entry's offset; wide keys, or keys packed with the offset in one word.
struct WideSorted {
  const PrefixKey* keys;
  uint64_t KeyAt(size_t k) const { return keys[k].prefix; }
  uint32_t IndexAt(size_t k) const { return static_cast<uint32_t>(keys[k].index); }
};
struct PackedSorted {
  const uint64_t* words;
  int indexBits;
  uint64_t KeyAt(size_t k) const { return words[k] >> indexBits; }
  uint32_t IndexAt(size_t k) const { return static_cast<uint32_t>(words[k] & ((uint64_t{1} << indexBits) - 1)); }
};

// The byte values that occur among the first eight folded bytes of a list's names
// (and 0, which pads a short name) numbered in order: with A of them, a name's first
// eight bytes are an eight-digit number to base A that orders as they do. Names use a
// few dozen byte values, so that number and the entry's offset fit in one word, and the
// radix sort moves half the bytes in fewer passes.
struct Alphabet {
  std::array<uint8_t, 256> code{};
  uint64_t size = 0;
  explicit Alphabet(const std::array<bool, 256>& seen) {
    for (size_t v = 0; v < 256; ++v) {
      if (v == 0 || seen[v]) code[v] = static_cast<uint8_t>(size++);
    }
  }
  uint64_t Number(uint64_t folded) const {
    uint64_t number = 0;
    for (int shift = 56; shift >= 0; shift -= 8) number = number * size + code[(folded >> shift) & 255];
    return number;
  }
  // The bits the numbers take, or 0 when they do not fit beside offsetBits.
  int Bits(int offsetBits) const {
    __extension__ typedef unsigned __int128 Wide;
    Wide largest = 1;
    for (int k = 0; k < 8; ++k) largest *= size;  // one past the largest number
    int bits = 0;
    while ((Wide{1} << bits) < largest) ++bits;
    return bits + offsetBits <= 64 ? bits : 0;
  }
};

// One part of the ranking: its radix digit counts (of every digit over its share of
// the names, then of one pass's digit in the current order), the groups of equal
// names it found, and what went wrong.
struct RankPart {
  std::vector<uint32_t> counts;
  std::array<bool, 256> seen{};  // folded byte values among the first eight of its names
  EqualGroups groups;
  std::exception_ptr failure;
};

// Ranks the entries sorted[first..last) (runs of equal first words, whole), writing
// position[k] and order[k] for each and adding the groups of equal names to the part.
template <class Names, class Sorted>
void RankRuns(const Names& names, const Sorted& sorted, const LaterWords* later, size_t first, size_t last, size_t n,
              uint32_t* position, uint32_t* order, RankPart& part) {
  EqualGroups& groups = part.groups;
  auto before = [&names](const LaterWords& a, const LaterWords& b) {
    if (a.second != b.second) return a.second < b.second;
    if (a.third != b.third) return a.third < b.third;
    if (a.length != b.length) return a.length < b.length;
    if (a.length == kLongName) {
      int c = CompareNamesFolded(names[a.index].substr(kWordBytes), names[b.index].substr(kWordBytes));
      if (c != 0) return c < 0;
    }
    return a.index < b.index;
  };
  auto same = [&names](const LaterWords& a, const LaterWords& b) {
    if (a.second != b.second || a.third != b.third || a.length != b.length) return false;
    return a.length < kLongName || CompareNamesFolded(names[a.index].substr(kWordBytes), names[b.index].substr(kWordBytes)) == 0;
  };
  std::vector<LaterWords> run;
  constexpr size_t kAhead = 16;  // keeps many loads of later words in flight
  size_t fetched = first;
  for (size_t at = first; at < last;) {
    const uint64_t prefix = sorted.KeyAt(at);
    size_t end = at + 1;
    while (end < n && sorted.KeyAt(end) == prefix) ++end;
    for (size_t ahead = std::min(last, end + kAhead); fetched < ahead; ++fetched) {
      __builtin_prefetch(&later[sorted.IndexAt(fetched)]);
    }
    if (end - at == 1) {
      position[at] = order[at] = sorted.IndexAt(at);
      at = end;
      continue;
    }
    if (end - at == 2) {  // the common case, without the general machinery
      LaterWords a = later[sorted.IndexAt(at)];
      LaterWords b = later[sorted.IndexAt(at + 1)];
      if (before(b, a)) std::swap(a, b);
      position[at] = order[at] = a.index;
      position[at + 1] = order[at + 1] = b.index;
      if (same(a, b)) groups.Add(at, end);
      at = end;
      continue;
    }
    run.clear();
    bool allSame = true;  // often so: a run of equal names, already in offset order
    for (size_t k = at; k < end; ++k) {
      run.push_back(later[sorted.IndexAt(k)]);
      if (k > at) allSame = allSame && same(run[k - at - 1], run[k - at]);
    }
    if (allSame) {
      for (size_t k = at; k < end; ++k) position[k] = order[k] = run[k - at].index;
      groups.Add(at, end);
      at = end;
      continue;
    }
    if (run.size() <= kMostForInsertionSort) {
      for (size_t k = 1; k < run.size(); ++k) {
        LaterWords moving = run[k];
        size_t hole = k;
        for (; hole > 0 && before(moving, run[hole - 1]); --hole) run[hole] = run[hole - 1];
        run[hole] = moving;
      }
    } else {
      std::sort(run.begin(), run.end(), before);
    }
    size_t groupStart = at;
    for (size_t k = 0; k < run.size(); ++k) {
      position[at + k] = order[at + k] = run[k].index;
      if (k > 0 && !same(run[k - 1], run[k])) {
        groups.Add(groupStart, at + k);
        groupStart = at + k;
      }
    }
    groups.Add(groupStart, end);
    at = end;
  }
}

// The first entry of the groups not put back in order yet in a pass, or n.
size_t PendingFrom(const EqualGroups& groups, const GroupCursor& done, size_t n) {
  size_t first = n;
  if (done.pair < groups.pairs.size()) first = std::min<size_t>(first, groups.pairs[done.pair]);
  if (done.triple < groups.triples.size()) first = std::min<size_t>(first, groups.triples[done.triple]);
  if (done.larger < groups.larger.size()) first = std::min<size_t>(first, groups.larger[done.larger].first);
  return first;
}

// The passes of the gap procedure with gaps n div 2, n div 4, ..., 2 over the entries
// in (rank, position) order: at[k] the current position of entry k, offset[k] its
// offset. Each pass takes the entries in order, a block at a time, and needs of the pass
// before only the blocks it has finished: so on a long list the passes run side by
// side, one team member taking every team-th pass a few blocks behind the one before.
// nextPlace: room for n div 2 counters for each of `parts` members.
void RunPasses(uint32_t* at, uint32_t* offset, size_t n, const EqualGroups& groups, uint32_t* nextPlaces, size_t parts) {
  std::vector<uint32_t> gaps;
  for (size_t gap = n / 2; gap > 1; gap /= 2) gaps.push_back(static_cast<uint32_t>(gap));
  if (gaps.empty()) return;
  parts = std::max<size_t>(1, std::min(parts, gaps.size()));
  // What each pass has finished: its entries before that are final.
  PassProgress finished(gaps.size());
  // The group sorts' buffers, made large enough beforehand: nothing below allocates.
  size_t largest = 0;
  for (const auto& [first, last] : groups.larger) largest = std::max<size_t>(largest, last - first);
  std::vector<std::vector<uint64_t>> spares(parts);
  std::vector<std::vector<uint32_t>> counts(parts);
  for (size_t p = 0; p < parts; ++p) {
    spares[p].reserve(2 * largest);
    counts[p].reserve(kMostSlotsPerEntry * largest + 1);
  }
  const int positionBits = 64 - __builtin_clzll(n - 1);  // every position is below 2^positionBits
  RunTogether(parts, [&](size_t p, size_t team, const auto&) {
    uint32_t* nextPlace = nextPlaces + p * (n / 2);
    for (size_t t = p; t < gaps.size(); t += team) {
      const uint32_t g = gaps[t];
      for (uint32_t c = 0; c < g; ++c) nextPlace[c] = c;
      const FastModulo chainOf(g);
      // A block at a time, so that the groups in it are re-ordered while it is in the cache.
      constexpr size_t kBlock = 2048;
      GroupCursor done;
      for (size_t block = 0; block < n; block += kBlock) {
        const size_t end = std::min(n, block + kBlock);
        if (t > 0) finished.WaitFor(t - 1, end);
        for (size_t k = block; k < end; ++k) {
          uint32_t& place = nextPlace[chainOf.Of(at[k])];
          at[k] = place;
          place += g;
        }
        OrderGroupsUpTo(groups, done, end, at, offset, chainOf, positionBits, spares[p], counts[p]);
        finished.Finish(t, std::min(end, PendingFrom(groups, done, n)));
      }
    }
  });
}

// The order of equal names depends on the exact swaps of the gap procedure, so the
// procedure's result is computed exactly, but without comparing names in it:
//
// 1. Every entry is ranked under the name order (equal names share a rank): a radix
//    sort on the first eight folded bytes, then the few entries whose first eight
//    bytes agree are ordered by the rest.
// 2. One pass with a gap g swaps entry j and entry j + g only while the earlier one
//    is strictly greater: an insertion sort of each chain of entries g apart, so a
//    stable sort of each chain by rank. Taking the entries in the order (rank,
//    position) and giving each the next free place of its chain does that pass in
//    one sweep; afterwards only groups of equal rank need re-ordering by their new
//    positions, for the next pass to take them in the same (rank, position) order.
template <class Names>
std::vector<uint32_t> OrderOf(const Names& names, size_t n) {
  std::vector<uint32_t> order(n);  // in the end: the entry at each sorted position
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  if (n < 2) return order;

  // Ranking, by as many threads as a long list is worth, all of them through each step.
  const size_t passParts = PartsFor(n, kLeastNamesPerThread);
  SortTables tables(SortTables::Bytes<PrefixKey>(2 * n) + SortTables::Bytes<LaterWords>(n) +
                    SortTables::Bytes<uint32_t>(n) + SortTables::Bytes<uint32_t>(passParts * (n / 2)));
  PrefixKey* keys = tables.Take<PrefixKey>(2 * n);  // and the radix sort's buffer
  LaterWords* later = tables.Take<LaterWords>(n);
  // position[k] and order[k]: the entry k-th in (rank, position) order, its current
  // position and its offset before sorting.
  uint32_t* position = tables.Take<uint32_t>(n);
  uint32_t* nextPlace = tables.Take<uint32_t>(passParts * (n / 2));
  std::vector<RankPart> parts(passParts);
  for (RankPart& part : parts) part.counts.assign(2 * kDigits * kBuckets, 0);
  RunTogether(parts.size(), [&](size_t p, size_t team, const auto& sync) {
    RankPart& mine = parts[p];
    const size_t from = n * p / team;
    const size_t to = n * (p + 1) / team;
    // 1. The keys of this part's names: the first eight bytes folded, and the rest.
    for (size_t i = from; i < to; ++i) {
      size_t length;
      uint64_t words[3];
      names.Words(i, length, words);
      const uint64_t prefix = FoldNameWord(words[0]);
      keys[i] = {prefix, i};
      later[i] = {FoldNameWord(words[1]), FoldNameWord(words[2]), static_cast<uint32_t>(std::min<size_t>(length, kLongName)),
                 static_cast<uint32_t>(i)};
      for (int shift = 56; shift >= 0; shift -= 8) mine.seen[(prefix >> shift) & 255] = true;
    }
    sync();
    std::array<bool, 256> seen{};
    for (size_t q = 0; q < team; ++q) {
      for (size_t v = 0; v < 256; ++v) seen[v] = seen[v] || parts[q].seen[v];
    }
    const Alphabet alphabet(seen);
    const int offsetBits = std::max(1, 64 - __builtin_clzll(n - 1));
    const int numberBits = alphabet.Bits(offsetBits);
    // 2. A stable least-significant-digit radix sort by those bytes, 11 bits a pass,
    // each part moving its share; a digit the same in every key is skipped. Packed
    // keys when they fit (in the second half of the buffer), else the wide ones.
    uint32_t* count = mine.counts.data();
    auto radix = [&](auto* source, auto* target, int digits, auto digitOf) {
      uint32_t* pass = count + kDigits * kBuckets;  // this part's counts of one digit, in the current order
      for (size_t i = from; i < to; ++i) {
        for (int d = 0; d < digits; ++d) ++count[static_cast<size_t>(d) * kBuckets + digitOf(source[i], d)];
      }
      sync();
      bool first = true;
      for (int d = 0; d < digits; ++d) {
        const size_t row = static_cast<size_t>(d) * kBuckets;
        uint32_t sameAsFirst = 0;
        for (size_t q = 0; q < team; ++q) sameAsFirst += parts[q].counts[row + digitOf(source[0], d)];
        if (sameAsFirst == n) continue;
        if (first) {
          std::copy(count + row, count + row + kBuckets, pass);
        } else {
          std::fill(pass, pass + kBuckets, 0);
          for (size_t i = from; i < to; ++i) ++pass[digitOf(source[i], d)];
        }
        first = false;
        sync();
        uint32_t start[kBuckets];
        uint32_t below = 0;  // keys with a smaller digit
        for (size_t b = 0; b < kBuckets; ++b) {
          uint32_t earlier = 0;  // keys with this digit in earlier parts
          uint32_t all = 0;
          for (size_t q = 0; q < team; ++q) {
            const uint32_t here = parts[q].counts[kDigits * kBuckets + b];
            if (q < p) earlier += here;
            all += here;
          }
          start[b] = below + earlier;
          below += all;
        }
        for (size_t i = from; i < to; ++i) target[start[digitOf(source[i], d)]++] = source[i];
        sync();
        std::swap(source, target);
      }
      return source;
    };
    // 3. Runs of equal first words, ordered by the rest; each part takes the runs that
    // begin in its share.
    auto rank = [&](const auto& sorted) {
      auto runStart = [&](size_t k) {
        while (k > 0 && k < n && sorted.KeyAt(k) == sorted.KeyAt(k - 1)) ++k;
        return k;
      };
      try {
        RankRuns(names, sorted, later, runStart(from), p + 1 == team ? n : runStart(to), n, position, order.data(), mine);
      } catch (...) {
        mine.failure = std::current_exception();
      }
    };
    if (numberBits > 0) {
      uint64_t* packed = reinterpret_cast<uint64_t*>(keys + n);
      for (size_t i = from; i < to; ++i) packed[i] = alphabet.Number(keys[i].prefix) << offsetBits | i;
      const int digits = (numberBits + kDigitBits - 1) / kDigitBits;
      auto digitOf = [offsetBits](uint64_t word, int d) {
        return static_cast<size_t>(word >> (offsetBits + d * kDigitBits)) & (kBuckets - 1);
      };
      const uint64_t* sorted = radix(packed, packed + n, digits, digitOf);
      rank(PackedSorted{sorted, offsetBits});
    } else {
      auto digitOf = [](const PrefixKey& key, int d) { return DigitOf(key.prefix, d); };
      const PrefixKey* sorted = radix(keys, keys + n, kDigits, digitOf);
      rank(WideSorted{sorted});
    }
  });
  EqualGroups groups;
  for (RankPart& part : parts) {
    if (part.failure) std::rethrow_exception(part.failure);
    groups.Append(part.groups);
  }
  parts = {};

  RunPasses(position, order.data(), n, groups, nextPlace, passParts);
  // The last pass (gap 1) sorts by (rank, position), the order the entries are in.
  return order;
}

}  // namespace

std::vector<uint32_t> ShellSortOrder(std::span<const std::string_view> names) {
  return OrderOf(NameArray<std::string_view>{names.data()}, names.size());
}

std::vector<uint32_t> ShellSortOrder(const PackedNames& names) {
  return OrderOf(PackedArray{names.text.data(), names.bounds.data()}, names.size());
}

std::vector<uint32_t> PlainShellSortOrder(std::span<const std::string_view> names) {
  std::vector<uint32_t> order(names.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  auto at = [&](ptrdiff_t k) -> uint32_t& { return order[static_cast<size_t>(k)]; };
  const auto n = static_cast<ptrdiff_t>(names.size());
  for (ptrdiff_t gap = n / 2; gap > 0; gap /= 2) {
    for (ptrdiff_t i = 0; i <= n - gap - 1; ++i) {
      for (ptrdiff_t j = i; j >= 0 && CompareNamesFolded(names[at(j)], names[at(j + gap)]) > 0; j -= gap) {
        std::swap(at(j), at(j + gap));
      }
    }
  }
  return order;
}

}  // namespace vex
