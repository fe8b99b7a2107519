#pragma once
// The pages of the HTML site: a category's pages of entries, each with the navigation
// between its pages and by letter, and the index page. Each page is made whole in the
// staged folder of the site or not at all.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "database/record_reader.h"
#include "reports/html_site_shape.h"
#include "reports/packed_wrestlers.h"

namespace vex::html {

// What one thread keeps from page to page: its readers of the record files of the
// categories read here, each opened on first use, and the buffer of its pages.
struct Readers {
  std::array<std::unique_ptr<RecordReader>, kCategoryCount> records;
  std::string buffer;
};

// Writes one page; a wrestler page gathers what its wrestlers name into uses.
void WriteCategoryPage(const Site& site, Readers& readers, Category kind, int64_t page, WrestlerUses* uses);

// Writes index.html, which links to the first page of each category.
void WriteIndexPage(const Site& site);

}  // namespace vex::html
