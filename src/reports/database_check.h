#pragma once
// vexreport check: reads everything the reports read and lists what is wrong with
// the database, one finding per line, so a hand-edited database can be checked
// before it is shared.
#include <string>

namespace vex {

enum class FindingsFormat { Text, Json };

// Checks the database below root and writes the findings to output ("-" for
// standard output). Returns 0 when nothing was found, 1 when something was. When no
// check can be made nothing is written and it throws: DataError when there is no
// database (no data/vex.inf), MemoryShortage naming the file being read when memory
// runs out, OutputError when the findings cannot be written or output is a file of
// the database.
int RunDatabaseCheck(const std::string& root, const std::string& output, FindingsFormat format);

}  // namespace vex
