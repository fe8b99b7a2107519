#pragma once
// Record index files (one line per record: the byte offset of the record's first
// line, written " 4 " CR LF) and the common loading procedure that turns an indexed
// record file into its NameList.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/name_list.h"

namespace vex {

// Receives the first line of each record the index builder passes (record numbers
// from 1), so that a caller needing the names has them without a second pass.
using FirstLineSink = std::function<void(int64_t record, std::string_view firstLine)>;

// Scans the record text (headerLines lines, then records of linesPerRecord lines
// back to back up to the end of the text or a 1Ah byte) and writes the index file
// to indexFile (a failed write never leaves a partial file). Every record counts,
// a short last one included. offsets is resized to keep records 1 to maxRecords
// (entry 0 unused); the index file lists them all. Returns the number of records
// found. Throws OutputError when the index file cannot be written; offsets are
// filled by then. An empty indexFile scans without writing. onRecord, when given,
// receives the first lines of records 1 to maxRecords.
int64_t BuildRecordIndex(std::string_view recordText, int linesPerRecord, int headerLines,
                         const std::string& indexFile, std::vector<int64_t>& offsets, int64_t maxRecords,
                         const FirstLineSink& onRecord = {});

// The same scan with the text cut into `parts` pieces that threads scan side by side
// (the loader scans a large record file so): the offsets of all records (entry 0
// unused) and the first lines of records 1 to namesWanted, the same for any number of
// parts. Returns the number of records.
int64_t ScanRecordsInParts(std::string_view recordText, int linesPerRecord, int headerLines, size_t parts,
                           std::vector<int64_t>& offsets, int64_t namesWanted, std::vector<std::string_view>& firstLines);

// Reads index text into offsets (line r into record number r, at most maxRecords
// lines kept). Returns false, leaving offsets as they were, when the index cannot be
// right for a record file of recordSize bytes: fewer than recordsNeeded lines, a line
// that is not a number, an offset outside the file, or offsets that do not increase.
// A long index is read by several threads, `parts` of them (0: as many as its length
// is worth); the result is the same for any number.
bool LoadRecordIndex(std::string_view indexText, int64_t recordSize, int64_t recordsNeeded,
                     std::vector<int64_t>& offsets, int64_t maxRecords, size_t parts = 0);

// The parameters of one indexed category.
struct IndexedFile {
  const char* category;      // "wrestler", for messages
  const char* recordFile;    // "wrestlrs.dat", below root/data
  const char* indexFile;     // "wrestlrs.idx"
  int linesPerRecord;
  bool stripArticle;         // names pass through StripLeadingArticle
};

// The most records a list may count, in data/vex.inf or on a record file's first line:
// a larger count is refused before any table is sized. A smaller one is taken even when
// the file holds fewer records; the entries it lacks are empty.
inline constexpr int64_t kMostRecords = 10'000'000;

// How the entry count n of a list is known.
struct ListCount {
  bool fromHeader = false;  // true: n is the record count on the record file's first line
  int64_t value = 0;        // otherwise n (from data/vex.inf)
};

// The common loading procedure: size the tables for n entries, load the index file
// (or build it, and write it when it is missing), read the names of records 1 to
// min(header count, n), sort them and build the positions. Records the file does not
// hold get the offset of the file's end (they read as empty lines) and keep empty
// names; entries between the header count and n carry record number 0.
// recordPath, when given, receives the record file as found on disk.
// A record file that holds fewer of those records than its first line counts is
// noted in the list's shortfall.
// Throws DataError naming the file and the problem for a missing record file, a first
// line without a record count, or a count above kMostRecords.
NameList LoadNameList(const std::string& root, const IndexedFile& file, ListCount count,
                      std::string* recordPath = nullptr);

// The same procedure in two steps: ReadNameList does everything that touches the
// files (and throws what LoadNameList throws); FinishNameList sorts the names and
// builds the tables, which needs no file, so that it may run on another thread while
// the next list is read.
class PendingList {
 public:
  PendingList(PendingList&&) noexcept;
  PendingList& operator=(PendingList&&) noexcept;
  ~PendingList();

 private:
  struct State;
  explicit PendingList(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  friend PendingList ReadNameList(const std::string&, const IndexedFile&, ListCount, std::string*);
  friend NameList FinishNameList(PendingList pending);
};
PendingList ReadNameList(const std::string& root, const IndexedFile& file, ListCount count,
                         std::string* recordPath = nullptr);
NameList FinishNameList(PendingList pending);

// The name of a file below root as the user knows it ("data/wrestlrs.dat").
std::string ShownName(const std::string& root, const std::string& path);

}  // namespace vex
