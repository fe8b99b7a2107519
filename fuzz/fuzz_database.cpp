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
//   UTF-8 option writes valid UTF-8;
// - the check always writes its findings (never an exception), in valid UTF-8, its
//   summary and status agreeing, and the same findings as a JSON array;
// - the JSON export and the site behave as a report does (written, written with the
//   shortfall said, or a DataError and no file); the JSON is one well-formed
//   document of valid UTF-8, and every page of the site is valid UTF-8.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "database/database.h"
#include "harness.h"
#include "system/errors.h"
#include "system/name_order.h"
#include "system/text_reader.h"
#include "reports/database_check.h"
#include "reports/html_site.h"
#include "reports/json_export.h"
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
  for (const vex::CategoryInfo& category : vex::kCategoryTable) {
    for (const Variant& v : variants) {
      const std::string what = std::string(category.name) + (v.detail ? "" : " (quick, utf8, lf)");
      ::unlink(out.c_str());
      bool kept = true;
      try {
        vex::ReportGeneratorOf(category.category)(db, out, v.detail, v.format);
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

// A JSON value from text[pos] (blanks around it allowed), well formed as RFC 8259
// has it; moves pos past it. The export nests a few levels deep only.
bool JsonValue(std::string_view text, size_t& pos, int depth = 0) {
  auto blanks = [&] {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\r' || text[pos] == '\t')) ++pos;
  };
  auto take = [&](char c) {
    blanks();
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
  };
  auto string = [&] {
    if (!take('"')) return false;
    while (pos < text.size() && text[pos] != '"') {
      const unsigned char c = static_cast<unsigned char>(text[pos]);
      if (c < 0x20) return false;
      if (c == '\\') {
        if (++pos >= text.size()) return false;
        if (text[pos] == 'u') {
          if (pos + 4 >= text.size()) return false;
          for (size_t i = 1; i <= 4; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(text[pos + i]))) return false;
          }
          pos += 4;
        } else if (std::string_view("\"\\/bfnrt").find(text[pos]) == std::string_view::npos) {
          return false;
        }
      }
      ++pos;
    }
    return take('"');
  };
  // A list of items between open and close, separated by commas.
  auto items = [&](char close, const auto& item) {
    blanks();
    if (pos < text.size() && text[pos] == close) return take(close);
    do {
      if (!item()) return false;
    } while (take(','));
    return take(close);
  };
  if (depth > 16) return false;
  blanks();
  if (pos >= text.size()) return false;
  const char c = text[pos];
  if (c == '{') {
    ++pos;
    return items('}', [&] { return string() && take(':') && JsonValue(text, pos, depth + 1); });
  }
  if (c == '[') {
    ++pos;
    return items(']', [&] { return JsonValue(text, pos, depth + 1); });
  }
  if (c == '"') return string();
  for (std::string_view word : {"true", "false", "null"}) {
    if (text.substr(pos, word.size()) == word) {
      pos += word.size();
      return true;
    }
  }
  // A number: the export writes integers only.
  if (text[pos] == '-') ++pos;
  const size_t digits = pos;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos > digits && (text[digits] != '0' || pos == digits + 1);
}

bool WellFormedJson(std::string_view text) {
  size_t pos = 0;
  if (!JsonValue(text, pos)) return false;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n')) ++pos;
  return pos == text.size();
}

void RunCheck(const std::string& root, const std::string& out) {
  std::string text;
  std::string json;
  int textStatus = 0;
  int jsonStatus = 0;
  try {
    textStatus = vex::RunDatabaseCheck(root, out, vex::FindingsFormat::Text);
    if (!vex::fuzz::ReadFileBytes(out, text)) Fail("check: no findings file");
    jsonStatus = vex::RunDatabaseCheck(root, out, vex::FindingsFormat::Json);
    if (!vex::fuzz::ReadFileBytes(out, json)) Fail("check: no findings file in JSON");
  } catch (const vex::OutputError& e) {
    Fail(std::string("check: an output error in a healthy folder: ") + e.what());
  }
  if (!ValidUtf8(text) || !ValidUtf8(json)) Fail("check: findings that are not valid UTF-8");
  const bool none = text == "no problems found\n";
  if (none != (textStatus == 0) || textStatus != jsonStatus || none != (json == "[]\n")) {
    Fail("check: the summary, the status and the JSON findings disagree");
  }
  if (!none && !text.ends_with(" found\n")) Fail("check: the findings end without their summary");
  if (!WellFormedJson(json)) Fail("check: the JSON findings are not well-formed JSON");
}

// Runs an export; false when it failed with a DataError (it must then leave nothing).
bool RunExport(const char* what, const std::string& made, const std::function<void()>& write) {
  try {
    write();
  } catch (const vex::IncompleteDataError&) {
  } catch (const vex::DataError&) {
    if (Exists(made)) Fail(std::string(what) + ": a failed export left its file behind");
    return false;
  } catch (const vex::OutputError& e) {
    Fail(std::string(what) + ": an output error in a healthy folder: " + e.what());
  }
  if (!Exists(made)) Fail(std::string(what) + ": the export's file is missing after the export");
  return true;
}

void RunExports(const vex::Database& db, const std::string& root) {
  const std::string json = root + "/export.json";
  if (RunExport("JSON export", json, [&] { vex::WriteJsonExport(db, "all", json); })) {
    std::string document;
    if (!vex::fuzz::ReadFileBytes(json, document)) Fail("JSON export: the document cannot be read back");
    if (!ValidUtf8(document)) Fail("JSON export: the document is not valid UTF-8");
    if (!WellFormedJson(document)) Fail("JSON export: the document is not well-formed JSON");
  }
  const std::string site = root + "/site";
  if (RunExport("site", site + "/index.html", [&] { vex::WriteHtmlSite(db, site); })) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(site, error)) {
      std::string page;
      if (!entry.is_regular_file(error) || !vex::fuzz::ReadFileBytes(entry.path().string(), page)) continue;
      if (!ValidUtf8(page)) Fail("site: " + entry.path().filename().string() + " is not valid UTF-8");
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
  RunExports(first, root);
  RunCheck(root, root + "/check.txt");
  return 0;
}
