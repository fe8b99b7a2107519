#pragma once
// The entries of the JSON export: one object per record, with every decoded field,
// every reference by record number and name, and what refers to the record.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "database/category_table.h"
#include "database/database.h"
#include "database/manager_record.h"
#include "database/move_record.h"
#include "database/record_fields.h"
#include "database/record_reader.h"
#include "database/team_stable_records.h"
#include "database/wrestler_record.h"
#include "reports/packed_wrestlers.h"
#include "reports/references.h"
#include "reports/report_common.h"

namespace vex::json {

// The reference objects of one list, record 1 to n, made once: a large export names
// each record many times over, and copying its object is far cheaper than making it.
using RefTable = NameTable;

RefTable BuildRefTable(const NameList& list);
RefTable BuildRefTable(const NameBlock& names);

// Everything an entry is made from: the database, what points at each record and
// the references of each category by record number.
struct ExportInputs {
  const Database* db = nullptr;
  std::vector<std::string> styleLists;  // by style bits: the JSON array of their names
  References refs;
  std::array<RefTable, kCategoryCount> tables;
};

inline const RefTable& TableOf(const ExportInputs& in, Category category) { return in.tables[IndexOf(category)]; }

// The JSON arrays of the style names, one for each set of style bits.
std::vector<std::string> BuildStyleLists();

// Each entry is appended to out: k is its place in its section (1 for the first),
// r its record number.

// A wrestler entry from its record as packed (an entry the file holds no record for
// has record number 0 and every field empty).
void AppendWrestler(std::string& out, const ExportInputs& in, int64_t k, int64_t r, const WrestlerRecord& record);

// The entries of a category with a name list other than the wrestlers, each read
// from its record file by a reader of the caller's and written from its fields'
// description.
template <Category kList, class Record, void (*kRead)(RecordReader&, int64_t, Record&), const auto& kFields>
struct ListEntries {
  static constexpr Category kCategory = kList;
  Record record;
  void Append(std::string& out, const ExportInputs& in, RecordReader& reader, int64_t k, int32_t r);
};

using MoveEntries = ListEntries<Category::Moves, MoveRecord, ReadMoveRecord, kMoveFields>;
using ManagerEntries = ListEntries<Category::Managers, ManagerRecord, ReadManagerRecord, kManagerFields>;
using DiveEntries = ListEntries<Category::Dives, DiveRecord, ReadDiveRecord, kDiveFields>;

// The entries of the group files, in file order (k is also the record number).
void AppendTeam(std::string& out, const ExportInputs& in, int64_t k, const TeamRecord& team);
void AppendStable(std::string& out, const ExportInputs& in, int64_t k, const StableRecord& stable);

}  // namespace vex::json
