// The database loaders and all six reports on a fuzzed database. One input holds
// the files of data/ as "%%name" sections (see harness.h): vex.inf, the six
// record files and, when given, index files; a name ending in "/" is a directory.
//
// Properties beyond "no crash, no hang, no sanitizer report":
// - a bad database is a DataError, never any other exception;
// - loading twice gives the same lists (so an index written by the first load
//   reads back to the same offsets), and every list keeps its invariants;
// - a report either ends normally with its file in place, ends with the data's
//   shortfall after its file is in place, or fails with a DataError and creates
//   no file; writing to a healthy folder never gives an OutputError;
// - the report's line ends are all CR LF (all LF with the LF option), and the
//   UTF-8 option writes valid UTF-8.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "database/database.h"
#include "harness.h"
#include "platform/errors.h"
#include "platform/name_order.h"
#include "platform/text_reader.h"
#include "reports/report_category.h"
#include "reports/report_writer.h"

namespace {

using vex::fuzz::Check;
using vex::fuzz::Fail;

// The plain form of the name sort, the reference for the fast one: a Shell sort
// with gaps n/2, n/4, ... that swaps only when the earlier entry is strictly
// greater. Returns the record numbers in sorted order.
std::vector<int32_t> LiteralShellSort(std::vector<std::string> names, std::vector<int32_t> records) {
  const int64_t n = static_cast<int64_t>(names.size());
  for (int64_t gap = n / 2; gap > 0; gap /= 2) {
    for (int64_t i = 0; i <= n - gap - 1; ++i) {
      for (int64_t j = i; j >= 0; j -= gap) {
        const auto a = static_cast<size_t>(j);
        const auto b = static_cast<size_t>(j + gap);
        if (vex::CompareNames(names[a], names[b]) <= 0) break;
        std::swap(names[a], names[b]);
        std::swap(records[a], records[b]);
      }
    }
  }
  return records;
}

// The list's order is the one the plain sort gives, ties included: entries
// 1 to c (c names read) start as records 1 to c, entries c+1 to n as empty names
// without a record.
void CheckSortOrder(const vex::NameList& list, const std::string& name) {
  const int64_t n = list.count;
  std::vector<std::string> names;
  std::vector<int32_t> records;
  int64_t withRecord = 0;
  for (int64_t p = 1; p <= n; ++p) withRecord += list.recordOf[static_cast<size_t>(p)] != 0;
  for (int64_t r = 1; r <= n; ++r) {
    if (r <= withRecord) {
      names.emplace_back(vex::NameOf(list, r));
      records.push_back(static_cast<int32_t>(r));
    } else {
      names.emplace_back();
      records.push_back(0);
    }
  }
  std::vector<int32_t> expected = LiteralShellSort(std::move(names), std::move(records));
  for (int64_t p = 1; p <= n; ++p) {
    if (list.recordOf[static_cast<size_t>(p)] != expected[static_cast<size_t>(p - 1)]) {
      Fail(name + ": the sorted order differs from the plain Shell sort at position " + std::to_string(p));
    }
  }
}

void CheckList(const vex::NameList& list, const char* which) {
  const std::string name = which;
  const int64_t n = list.count;
  if (n < 0) Fail(name + ": a negative count");
  if (static_cast<int64_t>(list.names.size()) < n + 1 || static_cast<int64_t>(list.recordOf.size()) < n + 1 ||
      static_cast<int64_t>(list.positionOf.size()) < n + 1) {
    Fail(name + ": a table smaller than the count");
  }
  if (!list.names[0].empty() || list.positionOf[0] != 0) Fail(name + ": entry 0 is not the empty name of record 0");
  for (int64_t p = 2; p <= n; ++p) {
    if (vex::CompareNames(list.names[static_cast<size_t>(p - 1)], list.names[static_cast<size_t>(p)]) > 0) {
      Fail(name + ": names out of order at position " + std::to_string(p));
    }
  }
  for (int64_t r = 1; r <= n; ++r) {
    int64_t p = list.positionOf[static_cast<size_t>(r)];
    if (p < 0 || p > n) Fail(name + ": a position outside the list");
    if (p != 0 && list.recordOf[static_cast<size_t>(p)] != r) Fail(name + ": positionOf and recordOf disagree");
    // The lookup by record number gives the name at the record's position.
    if (vex::NameOf(list, r) != list.names[static_cast<size_t>(p)]) Fail(name + ": NameOf differs from the sorted entry");
  }
  CheckSortOrder(list, name);
  if (!vex::NameOf(list, 0).empty() || !vex::NameOf(list, -1).empty() || !vex::NameOf(list, n + 1).empty() ||
      !vex::NameOf(list, INT64_MAX).empty()) {
    Fail(name + ": a number outside the list has a name");
  }
}

void CheckSameList(const vex::NameList& a, const vex::NameList& b, const char* which) {
  if (a.count != b.count || a.names != b.names || a.recordOf != b.recordOf || a.positionOf != b.positionOf ||
      a.offsets != b.offsets) {
    Fail(std::string(which) + ": a second load (with the index files now present) gives another list");
  }
}

bool ValidUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (extra == 4 || i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += extra + 1;
  }
  return true;
}

void CheckLineEnds(const std::string& report, bool lf, const std::string& what) {
  for (size_t i = 0; i < report.size(); ++i) {
    if (lf) {
      if (report[i] == '\r') Fail(what + ": a CR in a report with LF line ends");
    } else if (report[i] == '\n') {
      if (i == 0 || report[i - 1] != '\r') Fail(what + ": an LF without its CR");
    } else if (report[i] == '\r') {
      if (i + 1 >= report.size() || report[i + 1] != '\n') Fail(what + ": a CR without its LF");
    }
  }
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void RunReports(const vex::Database& db, const std::string& out) {
  struct Variant {
    int32_t detail;
    vex::ReportFormat format;
  };
  // The full report in the game's own bytes, and the names-only one through both
  // conversions (UTF-8, line feeds).
  const Variant variants[] = {{1, {false, false}}, {0, {true, true}}};
  for (const vex::ReportCategory& category : vex::ReportCategories()) {
    for (const Variant& v : variants) {
      const std::string what = std::string(category.name) + (v.detail ? "" : " (quick, utf8, lf)");
      ::unlink(out.c_str());
      bool kept = true;
      try {
        category.write(db, out, v.detail, v.format);
      } catch (const vex::IncompleteDataError&) {
        kept = true;
      } catch (const vex::DataError&) {
        kept = false;
      } catch (const vex::OutputError& e) {
        Fail(what + ": an output error in a healthy folder: " + e.what());
      }
      if (!kept) {
        if (Exists(out)) Fail(what + ": a failed report left its file behind");
        continue;
      }
      std::string report;
      if (!vex::fuzz::ReadFileBytes(out, report)) Fail(what + ": the report file is missing after the report");
      CheckLineEnds(report, v.format.lfLineEnds, what);
      if (v.format.utf8 && !ValidUtf8(report)) Fail(what + ": the UTF-8 report is not valid UTF-8");
    }
  }
}

}  // namespace

bool SameNameFolded(std::string_view a, std::string_view b) { return vex::CompareNamesFolded(a, b) == 0; }

// The counts that size the tables: the three of vex.inf and the first line of dives.dat.
// Counts up to the loader's limit of ten million are taken whatever the files hold,
// and tables that large only make an input slow: those above 65,536 are left to the
// tests and benchmarks.
bool CountsTooLargeToFuzz(const std::vector<vex::fuzz::Section>& sections) {
  constexpr int64_t kMostFuzzed = 1 << 16;
  for (const vex::fuzz::Section& section : sections) {
    vex::TextReader reader{section.bytes};
    if (SameNameFolded(section.name, "vex.inf")) {
      for (int found = 0; found < 3 && !vex::AtTextEnd(reader);) {
        std::string_view item = vex::ReadItem(reader);
        if (item.empty()) continue;
        ++found;
        if (vex::ParseNumber(item) > kMostFuzzed) return true;
      }
    } else if (SameNameFolded(section.name, "dives.dat")) {
      if (vex::ParseNumber(vex::ReadLine(reader)) > kMostFuzzed) return true;
    }
  }
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = vex::fuzz::ScratchDir();
  vex::fuzz::EmptyDir(root);
  const std::string dataDir = root + "/data";
  ::mkdir(dataDir.c_str(), 0755);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<vex::fuzz::Section> sections = vex::fuzz::SplitSections(input);
  if (CountsTooLargeToFuzz(sections)) return 0;
  int files = 0;
  for (const vex::fuzz::Section& section : sections) {
    if (++files > 24) break;
    std::string path = dataDir + "/" + section.name;
    if (section.directory) {
      ::mkdir(path.c_str(), 0755);
    } else {
      vex::fuzz::WriteFileBytes(path, section.bytes);
    }
  }

  vex::Database first;
  try {
    first = vex::LoadDatabase(root);
  } catch (const vex::DataError&) {
    return 0;
  }
  CheckList(first.wrestlers, "wrestlers");
  CheckList(first.moves, "moves");
  CheckList(first.managers, "managers");
  CheckList(first.dives, "dives");
  Check(first.wrestlers.count == first.wrestlerCount && first.moves.count == first.moveCount &&
            first.managers.count == first.managerCount,
        "a list count differs from data/vex.inf");

  vex::Database second;
  try {
    second = vex::LoadDatabase(root);
  } catch (const vex::DataError& e) {
    Fail(std::string("the database loaded once but not twice: ") + e.what());
  }
  CheckSameList(first.wrestlers, second.wrestlers, "wrestlers");
  CheckSameList(first.moves, second.moves, "moves");
  CheckSameList(first.managers, second.managers, "managers");
  CheckSameList(first.dives, second.dives, "dives");

  RunReports(first, root + "/report.txt");
  return 0;
}
