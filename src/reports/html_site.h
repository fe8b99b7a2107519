#pragma once
// The database as a static, linked reference: index.html and the pages of every
// category in one folder, readable offline and without scripts.
//
// Each category is cut into pages of kHtmlEntriesPerPage entries in report order,
// named by a letter for the kind and the page number ("w1.html", "w2.html" for the
// wrestlers; m moves, g managers, d dives, t tag teams, s stables), every page with
// the category's alphabetical index. Every entry is an anchor named by that letter
// and its record number ("w123" for wrestler record 123; teams and stables by their
// place in their file), and every reference and every entry that refers to it is a
// link to that anchor.
#include <cstddef>
#include <string>

#include "database/database.h"
#include "reports/packed_wrestlers.h"

namespace vex {

inline constexpr size_t kHtmlEntriesPerPage = 2000;

// Writes the site into folder (made when missing): every page first, index.html last,
// each page whole or not at all. Throws OutputError naming the page that could not be
// written, DataError for data the site cannot read; IncompleteDataError once the site
// is written when a record file ended before its count (the site shows the records
// that are there).
// `limits` bounds the memory and threads the wrestler records are read with.
void WriteHtmlSite(const Database& db, const std::string& folder, const PackingLimits& limits = {});

}  // namespace vex
