#pragma once
// The wrestler record of data/wrestlrs.dat (120 lines; the first 90 are read),
// decoded into plain fields: every reference is a record number (0 = none).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "database/record_reader.h"

namespace vex {

inline constexpr int kWrestlerLinesRead = 90;
inline constexpr int kStyleCount = 9;
// The wrestling styles in bit order (bits 1 to 9 of a wrestler's style line) and in
// the order of a move's style lines.
inline constexpr std::array<const char*, kStyleCount> kStyleNames = {
    "Technician", "Brawler", "High-Flyer", "Powerhouse", "Wrestler", "Heel", "Old Style", "Martial Artist", "Shooter"};

enum class SpecialItemKind { None, ForeignObject, SpecialDive };

// The texts are views of the bytes read: valid until the reader's next read.
struct WrestlerRecord {
  std::string_view name;                          // line 1, as stored
  std::array<uint32_t, 50> moveSet{};        // move references of the 50 slots; 0 = empty slot
  std::string_view finisherName;                  // line 53, the finisher's own name
  bool finisherIsSubmission = false;
  std::array<uint32_t, 3> finisherCounters{};  // move references; a first of 0: can only be blocked
  uint32_t similarMove = 0;
  std::string_view workRate;
  std::string_view push;
  std::string_view charisma;
  SpecialItemKind specialItemKind = SpecialItemKind::None;
  std::string_view specialItem;                   // the foreign object's name (without "[") or the special dive
  std::array<uint32_t, 4> managers{};        // manager references
  std::string_view stamina;
  uint32_t setupMove = 0;
  std::string_view weight;                        // shown as stored
  bool weightIsClass = false;                // its number is below 10: a weight class, else pounds
  uint32_t secondaryFinisher = 0;
  std::string_view nickname;
  bool female = false;
  std::string_view hometown;
  std::string_view height;
  std::array<uint32_t, 5> dives{};           // dive references
  std::array<bool, kStyleCount> styles{};    // in the order of kStyleNames
};

// Decodes lines 1 to 90 of a wrestler record (lines[0] is line 1; lines beyond the
// span read as empty).
void DecodeWrestlerRecord(std::span<const std::string_view> lines, WrestlerRecord& record);
// Decodes the same lines straight from the bytes of a record, as RecordBytes gives
// them (followed by a 1Ah byte and padding). Returns false when the lines go on past
// the bytes in view, which then must be read again with more.
bool ScanWrestlerRecord(std::string_view bytes, WrestlerRecord& record);
// Only the name line, likewise.
bool ScanWrestlerName(std::string_view bytes, std::string_view& name);
// Reads wrestler record `recordNumber` (its first 90 lines) and decodes it. A record
// number with no record behind it decodes as a record of empty lines.
void ReadWrestlerRecord(RecordReader& reader, int64_t recordNumber, WrestlerRecord& record);

}  // namespace vex
