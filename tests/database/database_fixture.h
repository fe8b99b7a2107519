#pragma once
// Small database folders for the loader tests.
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vex::testing {

using Record = std::vector<std::string>;  // the leading lines of one record

// A record file: the header line, then every record padded with "0" lines to
// linesPerRecord, CR LF throughout.
inline std::string RecordFile(int linesPerRecord, const std::vector<Record>& records, std::string header = "-") {
  std::string text = (header == "-" ? std::to_string(records.size()) : header) + "\r\n";
  for (const Record& record : records) {
    for (int i = 0; i < linesPerRecord; ++i) {
      text += i < static_cast<int>(record.size()) ? record[static_cast<size_t>(i)] : std::string("0");
      text += "\r\n";
    }
  }
  return text;
}

inline std::vector<Record> Named(const std::vector<std::string>& names) {
  std::vector<Record> records;
  for (const std::string& name : names) records.push_back({name});
  return records;
}

// A database folder with the given names in each list (vex.inf counts the files' records).
struct SmallDatabase {
  std::vector<std::string> wrestlers = {"Rex Rey", "duke norton", "Big Tom", "DUKE NORTON"};
  std::vector<std::string> moves = {"the Claw", "The Claw", "a  Body Slam", "Theater Drop", "a", "Arm Drag"};
  std::vector<std::string> managers = {"Lady Vesper", "Doc Harmon", "the Manager"};
  std::vector<std::string> dives = {"an Elbow", "Plancha", "Tope"};

  void WriteTo(const TempDir& dir) const {
    dir.Write("data/vex.inf", std::to_string(wrestlers.size()) + "\r\n" + std::to_string(moves.size()) + "\r\n" +
                                  std::to_string(managers.size()) + "\r\n");
    dir.Write("data/wrestlrs.dat", RecordFile(120, Named(wrestlers)));
    dir.Write("data/moves.dat", RecordFile(27, Named(moves)));
    dir.Write("data/managers.dat", RecordFile(10, Named(managers)));
    dir.Write("data/dives.dat", RecordFile(10, Named(dives)));
  }
};

}  // namespace vex::testing
