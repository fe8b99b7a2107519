#pragma once
// The database as JSON: one object per record, in report order, with every decoded
// field, every reference by record number and name, and what refers to the record.
#include <string>
#include <string_view>

#include "database/database.h"
#include "reports/packed_wrestlers.h"

namespace vex {

// Writes the records of one category ("wrestlers", ...) or of "all" to output ("-"
// for standard output). Throws OutputError when the output cannot be written and
// DataError for data the export cannot read.
// `limits` bounds the memory and threads the wrestler records are read with.
void WriteJsonExport(const Database& db, std::string_view categoryOrAll, const std::string& output,
                     const PackingLimits& limits = {});

}  // namespace vex
