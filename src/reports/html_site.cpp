#include "reports/html_site.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "system/errors.h"
#include "system/parallel_parts.h"
#include "system/staged_folder.h"
#include "reports/html_site_pages.h"
#include "reports/html_site_shape.h"
#include "reports/packed_wrestlers.h"
#include "reports/references.h"

namespace vex {

namespace html {
namespace {

// The first entry of each bucket of a kind.
void FindBuckets(Site& site, Category kind) {
  std::string scratch;
  for (int64_t position = site.counts[IndexOf(kind)]; position >= 1; --position) {
    site.firstInBucket[IndexOf(kind)][BucketOf(EntryName(site, kind, position, scratch))] = position;
  }
}

struct PageJob {
  Category kind;
  int64_t page;
};

// What one page thread keeps from page to page: its readers, its buffer, and what the
// wrestlers of its pages name, gathered as they are written.
struct PageThread {
  Readers readers;
  WrestlerUses uses;
};

// What the wrestlers name, as their pages are written: put in its place in the tables
// of `refs` (counted beforehand, in `slots`), or else left in `pages` page by page.
struct UsesOfPages {
  WrestlerUseSlots* slots = nullptr;
  References* refs = nullptr;
  std::vector<WrestlerUses> pages;
};

// Page threads at most: each page goes to a file of its own, so more threads pay
// than for one output.
constexpr size_t kMostPageThreads = 8;

// Writes the pages of `jobs`: a few threads take them one after another.
void WritePages(const Site& site, const std::vector<PageJob>& jobs, UsesOfPages& uses) {
  RunJobs<PageThread>(jobs.size(), PartsFor(jobs.size(), 2, kMostPageThreads), [&](PageThread& thread, size_t job) {
    const PageJob& j = jobs[job];
    if (j.kind != Category::Wrestlers) {
      WriteCategoryPage(site, thread.readers, j.kind, j.page, nullptr);
      return;
    }
    // A position is gathered once: what the gatherer remembers of earlier pages
    // stays valid.
    if (thread.uses.namedBy[0].empty()) StartWrestlerUses(site.db, thread.uses);
    WriteCategoryPage(site, thread.readers, j.kind, j.page, &thread.uses);
    WrestlerUses gathered = TakeGatheredUses(thread.uses);
    if (uses.slots) {
      PutUses(site.db, *uses.slots, FirstOnPage(j.page), gathered, *uses.refs);
    } else {
      uses.pages[static_cast<size_t>(j.page - 1)] = std::move(gathered);
    }
  });
}

// Whether a file of this name is one the site is made of ("index.html", "w12.html"):
// a folder holding only such files is a site of an earlier export, of this version
// or an older one, and may be replaced.
bool IsSitePage(std::string_view name) {
  if (name == "index.html") return true;
  if (!name.ends_with(".html") || name.size() < 7) return false;
  bool kind = false;
  for (const CategoryInfo& info : kCategoryTable) kind |= name.substr(0, 1) == info.sitePrefix;
  const std::string_view number = name.substr(1, name.size() - 6);
  if (!kind || number.front() == '0') return false;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The records of a category without a name list, as the references hold them.
int64_t GroupCount(const References& refs, Category kind) {
  return static_cast<int64_t>(kind == Category::Teams ? refs.teams.size() : refs.stables.size());
}

// The entries of a batch of wrestler records: whole pages.
int64_t WholePages(int64_t entries) {
  constexpr int64_t kPage = static_cast<int64_t>(kHtmlEntriesPerPage);
  return std::max(kPage, entries / kPage * kPage);
}

}  // namespace
}  // namespace html

void WriteHtmlSite(const Database& db, const std::string& folder, const PackingLimits& limits) {
  using namespace html;
  Site site{db, {}, folder, -1, {}, {}, {}, {}};
  // The categories with a name list are read in report order; the others, the group
  // files, whole and in file order with the references.
  std::vector<Category> listed, grouped;
  for (const CategoryInfo& info : kCategoryTable) {
    if (!HasNameList(info)) {
      grouped.push_back(info.category);
      continue;
    }
    listed.push_back(info.category);
    const NameList& list = NameListOf(db, info.category);
    site.lists[IndexOf(info.category)] = &list;
    site.counts[IndexOf(info.category)] = list.count;
  }
  const int64_t n = std::max<int64_t>(db.wrestlers.count, 0);
  // The wrestler records are read front to back and packed, for the wrestler pages
  // and for what the wrestlers name; the rest of what refers to what is read
  // meanwhile, with the team and stable records, and the links and buckets of the
  // four record files are made.
  PackedBatches wrestlers;
  StartPacking(wrestlers, db, false, limits);
  wrestlers.leastBatch = static_cast<int64_t>(kHtmlEntriesPerPage);  // a page is written from one batch
  site.wrestlers = &wrestlers;
  int64_t batch = std::max<int64_t>(n, 1);
  bool firstPacked = false;
  RunParts(3, [&](size_t task) {
    if (task == 0) {
      site.refs = BuildReferencesButWrestlers(site.db, true);
    } else if (task == 1) {
      RunParts(listed.size(), [&](size_t i) {
        site.links[IndexOf(listed[i])] = BuildLinks(site, listed[i]);
        FindBuckets(site, listed[i]);
      });
    } else if (n > 0) {
      const int64_t fits = PackBatch(wrestlers, 1, n);
      firstPacked = fits == 0;
      if (fits != 0) batch = WholePages(fits);
    }
  });
  for (Category kind : grouped) site.counts[IndexOf(kind)] = GroupCount(site.refs, kind);
  RunParts(grouped.size(), [&](size_t i) {
    site.links[IndexOf(grouped[i])] = BuildLinks(site, grouped[i]);
    FindBuckets(site, grouped[i]);
  });
  // Made beside the folder and put in its place whole: an export that fails or is
  // killed leaves the old site as it was, and one that ends leaves none of its pages.
  StagedFolder made(folder, IsSitePage, "which is not a page of a site: left as it is");
  site.pages = made.fd();

  // The wrestler pages batch by batch, the team and stable pages (which need nothing
  // of what the wrestlers name) with the first; then, with what the wrestlers name,
  // the pages of what they name, the move pages first: with every wrestler that uses
  // each move they are the largest, and taken last they would leave the other threads
  // idle at the end.
  // With every record packed at once, what the wrestlers name is counted first, page
  // by page, and put in its place as the pages are written.
  UsesOfPages uses;
  WrestlerUseSlots slots;
  if (firstPacked && batch >= n && UseSlotsFit(db, static_cast<size_t>(PagesOf(site, Category::Wrestlers)))) {
    std::vector<int64_t> pageStarts;
    for (int64_t page = 1; page <= PagesOf(site, Category::Wrestlers); ++page) {
      pageStarts.push_back(FirstOnPage(page));
    }
    pageStarts.push_back(n + 1);
    CountPackedUses(db, wrestlers, std::move(pageStarts), slots, site.refs);
    uses.slots = &slots;
    uses.refs = &site.refs;
  } else {
    uses.pages.resize(static_cast<size_t>(PagesOf(site, Category::Wrestlers)));
  }
  for (int64_t first = 1;;) {
    const int64_t last = std::min(n, first + batch - 1);
    if (n > 0 && !(first == 1 && firstPacked)) {
      if (int64_t fits = PackBatch(wrestlers, first, last); fits != 0) {
        batch = WholePages(fits);
        continue;
      }
    }
    std::vector<PageJob> jobs;
    for (int64_t page = PageOf(first); page <= PageOf(std::max<int64_t>(last, 1)); ++page) jobs.push_back({Category::Wrestlers, page});
    if (first == 1) {
      for (Category kind : grouped) {
        for (int64_t page = 1; page <= PagesOf(site, kind); ++page) jobs.push_back({kind, page});
      }
    }
    // Pages made of a file cut short while it was read would not be its.
    CheckPackedFile(wrestlers);
    WritePages(site, jobs, uses);
    EndBatch(wrestlers);
    first = last + 1;
    if (first > n) break;
  }
  FinishPacking(wrestlers);
  site.wrestlers = nullptr;
  if (!uses.slots) SetWrestlerReferences(db, uses.pages, site.refs);
  uses = {};
  slots = {};

  std::vector<PageJob> jobs;
  for (Category kind : listed) {
    if (kind == Category::Wrestlers) continue;
    for (int64_t page = 1; page <= PagesOf(site, kind); ++page) jobs.push_back({kind, page});
  }
  WritePages(site, jobs, uses);
  WriteIndexPage(site);
  made.Commit();

  for (const CategoryInfo& info : kCategoryTable) {
    const std::string& shortfall =
        HasNameList(info) ? NameListOf(db, info.category).shortfall : GroupShortfallOf(site.refs, info.category);
    if (!shortfall.empty()) throw IncompleteDataError(shortfall);
  }
}

}  // namespace vex
