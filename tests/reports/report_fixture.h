#pragma once
// Small database folders for the report tests: records given by the lines that
// matter, every other line empty; checked-in fixture folders copied to a temporary
// place (loading writes index files beside the record files).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "database/database.h"
#include "reports/report_category.h"
#include "support/temp_dir.h"

namespace vex::testing {

using Lines = std::map<int, std::string>;  // line number (1-based) -> text

// A record file: the header line, then each record of linesPerRecord lines.
inline std::string RecordText(int linesPerRecord, const std::vector<Lines>& records, std::string header = "-") {
  std::string text = (header == "-" ? std::to_string(records.size()) : header) + "\r\n";
  for (const Lines& record : records) {
    for (int n = 1; n <= linesPerRecord; ++n) {
      auto it = record.find(n);
      if (it != record.end()) text += it->second;
      text += "\r\n";
    }
  }
  return text;
}

inline std::vector<Lines> NamedRecords(const std::vector<std::string>& names) {
  std::vector<Lines> records;
  for (const std::string& name : names) records.push_back({{1, name}});
  return records;
}

// A database folder: the four indexed files from the records given, vex.inf counting
// them unless counts are set.
struct ReportDatabase {
  std::vector<Lines> wrestlers;
  std::vector<Lines> moves;
  std::vector<Lines> managers;
  std::vector<Lines> dives;
  std::string counts;  // vex.inf text; empty: the record counts

  void WriteTo(const TempDir& dir) const {
    dir.Write("data/vex.inf", !counts.empty() ? counts
                                               : std::to_string(wrestlers.size()) + "\r\n" + std::to_string(moves.size()) +
                                                     "\r\n" + std::to_string(managers.size()) + "\r\n");
    dir.Write("data/wrestlrs.dat", RecordText(120, wrestlers));
    dir.Write("data/moves.dat", RecordText(27, moves));
    dir.Write("data/managers.dat", RecordText(10, managers));
    dir.Write("data/dives.dat", RecordText(10, dives));
  }
};

inline std::string FixturePath(const std::string& name) {
  return std::string(VEX_SOURCE_DIR) + "/tests/reports/fixtures/" + name;
}

// Copies a checked-in fixture folder into dir.
inline void CopyFixture(const std::string& name, const TempDir& dir) {
  std::filesystem::copy(FixturePath(name), dir.path(), std::filesystem::copy_options::recursive);
}

// Loads the database in dir, writes the report of the category to dir/report.txt
// and returns its bytes.
inline std::string RunReport(const TempDir& dir, std::string_view category, int32_t detail,
                             const ReportFormat& format = {}) {
  Database db = LoadDatabase(dir.path());
  const CategoryInfo* found = FindCategoryByName(category);
  if (!found) throw std::runtime_error("no category " + std::string(category));
  ReportGeneratorOf(found->category)(db, dir / "report.txt", detail, format);
  return dir.Read("report.txt");
}

}  // namespace vex::testing
