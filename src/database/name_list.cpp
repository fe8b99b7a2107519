/*
 * Packs a list's names back to back in one text with an array of bounds, sorts them together with
 * their record numbers, and maps record numbers back to sorted positions. Entry 0 is a
 * placeholder, so positions count from 1 and position 0 can mean that a record has no entry.
 * BuildPositions reads recordOf as it stands, so it has to run after SortByName, and NameOf finds
 * a name only once the positions are built.
 */
#include "database/name_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "database/name_sort.h"
#include "system/errors.h"
#include "system/parallel_parts.h"

namespace vex {

// A single bound means no names, since size() is the number of bounds less one.
NameBlock::NameBlock() : text_(kPackedNameSlack, '\0'), bounds_{0} {}

NameBlock::NameBlock(std::initializer_list<std::string_view> names)
    : NameBlock(std::span<const std::string_view>(names.begin(), names.size())) {}

NameBlock::NameBlock(std::span<const std::string> names) {
  bounds_.reserve(names.size() + 1);
  bounds_.push_back(0);
  for (const std::string& name : names) {
    text_.append(name);
    bounds_.push_back(static_cast<uint32_t>(text_.size()));
  }
  text_.append(kPackedNameSlack, '\0');
}

NameBlock::NameBlock(std::span<const std::string_view> names) {
  bounds_.reserve(names.size() + 1);
  bounds_.push_back(0);
  for (std::string_view name : names) {
    text_.append(name);
    bounds_.push_back(static_cast<uint32_t>(text_.size()));
  }
  text_.append(kPackedNameSlack, '\0');
}

NameBlock NameBlock::InOrder(const PackedNames& names, std::span<const uint32_t> order, size_t size) {
  const uint32_t* bounds = names.bounds.data();
  // A long list is copied in parts side by side, each part knowing where its names go.
  const size_t parts = PartsFor(order.size(), size_t{1} << 15);
  auto firstOf = [&](size_t part) { return order.size() * part / parts; };
  // Running byte totals: a part writes only from its own start up to the next part's, so the parts
  // need no lock. Parts of 10, 20 and 5 bytes give 0, 10, 30, 35.
  std::vector<uint64_t> startOf(parts + 1, 0);
  for (size_t part = 0; part < parts; ++part) {
    uint64_t bytes = 0;
    for (size_t k = firstOf(part); k < firstOf(part + 1); ++k) bytes += bounds[order[k] + 1] - bounds[order[k]];
    startOf[part + 1] = startOf[part] + bytes;
  }
  const uint64_t total = startOf[parts];
  constexpr size_t kCopy = kPackedNameSlack;  // a name that fits is copied as a fixed 32 bytes
  // Bounds are 32-bit, so the text with its spare room has to fit their range.
  if (total + kCopy + kPackedNameSlack > UINT32_MAX) {
    throw DataError("the names of one list take more than 4 GB (" + std::to_string(total) + " bytes)");
  }
  NameBlock block;
  block.text_.assign(static_cast<size_t>(total) + kCopy + kPackedNameSlack, '\0');
  block.bounds_.resize(std::max(size, order.size() + 1) + 1);
  char* to = block.text_.data();
  const char* from = names.text.data();
  uint32_t* blockBounds = block.bounds_.data();
  blockBounds[0] = 0;
  blockBounds[1] = 0;  // entry 0: the empty name
  RunParts(parts, [&](size_t part) {
    uint32_t at = static_cast<uint32_t>(startOf[part]);
    const uint64_t partEnd = startOf[part + 1];
    for (size_t k = firstOf(part); k < firstOf(part + 1); ++k) {
      const uint32_t start = bounds[order[k]];
      const uint32_t length = bounds[order[k] + 1] - start;
      // The slack keeps 32 bytes readable from any start; the copy's overrun lands on
      // names of this part written after it, never on the next part's.
      if (length <= kCopy && at + kCopy <= partEnd) {
        std::memcpy(to + at, from + start, kCopy);
      } else {
        std::memcpy(to + at, from + start, length);
      }
      at += length;
      // Name order[k] becomes entry k + 1, whose end is the bound after it, hence k + 2.
      blockBounds[k + 2] = at;
    }
  });
  const uint32_t end = static_cast<uint32_t>(total);
  // Entries past the order start and end where the last name ends, so they read as empty.
  for (size_t k = order.size() + 2; k < block.bounds_.size(); ++k) blockBounds[k] = end;
  // Trimmed to the layout the other constructors leave, because operator== compares the whole
  // text, slack included.
  block.text_.resize(end + kPackedNameSlack);
  std::memset(block.text_.data() + end, 0, kPackedNameSlack);
  return block;
}

void SortByName(NameList& list) {
  size_t n = list.count > 0 ? static_cast<size_t>(list.count) : 0;
  n = std::min({n, list.names.empty() ? 0 : list.names.size() - 1, list.recordOf.empty() ? 0 : list.recordOf.size() - 1});
  if (n < 2) return;
  // The order counts from 0 within the range while entries count from 1, hence the 1 + order[k]
  // below.
  std::vector<uint32_t> order = ShellSortOrder(list.names.Range(1, n));
  std::vector<std::string_view> sorted;
  sorted.reserve(list.names.size());
  sorted.push_back(list.names[0]);
  std::vector<int32_t> records(list.recordOf.size());
  records[0] = list.recordOf[0];
  for (size_t k = 0; k < n; ++k) {
    sorted.push_back(list.names[1 + order[k]]);
    records[1 + k] = list.recordOf[1 + order[k]];
  }
  for (size_t i = n + 1; i < list.names.size(); ++i) sorted.push_back(list.names[i]);
  for (size_t i = n + 1; i < list.recordOf.size(); ++i) records[i] = list.recordOf[i];
  // The views in sorted point into the old block, so the new one is built whole before it replaces
  // that block.
  list.names = NameBlock(std::span<const std::string_view>(sorted));
  list.recordOf.swap(records);
}

void BuildPositions(NameList& list) {
  const size_t n = list.count > 0 ? static_cast<size_t>(list.count) : 0;
  list.positionOf.assign(n + 1, 0);
  // Walking down leaves the lowest position that carries each record number.
  for (size_t p = std::min(n, list.recordOf.empty() ? 0 : list.recordOf.size() - 1); p >= 1; --p) {
    // With count 3 and recordOf {0, 3, 1, 3}, record 3 gets position 3 and then 1, record 1 gets
    // 2, and record 2 keeps 0, meaning no entry.
    int32_t r = list.recordOf[p];
    if (r >= 1 && static_cast<size_t>(r) <= n) list.positionOf[static_cast<size_t>(r)] = static_cast<int32_t>(p);
  }
}

std::string_view NameOf(const NameList& list, int64_t recordNumber) {
  if (recordNumber < 1 || recordNumber > list.count || static_cast<size_t>(recordNumber) >= list.positionOf.size()) return {};
  size_t position = static_cast<size_t>(list.positionOf[static_cast<size_t>(recordNumber)]);
  if (position == 0 || position >= list.names.size()) return {};
  return list.names[position];
}

}  // namespace vex
