#pragma once
// The database as a static, linked reference: index.html and the pages of every
// category in one folder, readable offline and without scripts.
#include <string>

#include "database/database.h"

namespace vex {

// Writes the site into folder (made when missing). Throws OutputError naming the
// page that could not be written, DataError for data the site cannot read.
void WriteHtmlSite(const Database& db, const std::string& folder);

}  // namespace vex
