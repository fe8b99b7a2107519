#pragma once
// Record index files (one line per record: the byte offset of the record's first
// line, written " 4 " CR LF): reading them, and the scan of a record file that finds
// its records and writes the index.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vex {

class MappedFile;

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

// The path of the index file indexName beside the record file recordPath, in the
// letter case of the record file's name ("WRESTLRS.DAT" gives "WRESTLRS.IDX").
std::string IndexPathBeside(const std::string& recordPath, std::string_view indexName);

// Gives back the pages of a mapped record file that a long pass has gone by, a stretch
// at a time, so that a large file never stays in memory whole.
class PassedPages {
 public:
  // file null: nothing is given back. from: where the pass starts.
  PassedPages(const MappedFile* file, size_t from) : file_(file), from_(from) {}
  void Reached(size_t offset) {
    if (Due(offset)) GiveBackTo(offset);
  }
  // Whether the pass has gone a whole stretch since the pages last given back.
  bool Due(size_t offset) const { return file_ && offset >= from_ + kStretch; }
  void GiveBackTo(size_t offset);
  static constexpr size_t kStretch = size_t{1} << 20;

 private:
  const MappedFile* file_;
  size_t from_;
};

// Receives first lines of records a batch at a time, in record order (one call for
// many records: the scan passes a record in a few nanoseconds).
using FirstLineBatches = std::function<void(std::span<const std::string_view> firstLines)>;
// Where the loader's scan puts the first lines of records: the sink of each part of the
// text, given the part's number and about how many records it holds, asked for in part
// order before the parts are scanned. A part's sink receives its first lines in record
// order; the parts follow each other in the order of the text, part 0 first.
using PartFirstLines = std::function<FirstLineBatches(size_t part, size_t expectedRecords)>;

// The loader's scan of a record file with one header line: the offsets as
// BuildRecordIndex leaves them, the index file written when indexFile is not empty
// (an OutputError when it cannot be, the rest done by then), and the first lines of
// records 1 to namesWanted handed to the parts' sinks. A large file is scanned in parts
// side by side; pages of `pages` (when not null) are given back as the scan goes.
void ScanRecordFile(std::string_view text, int linesPerRecord, const std::string& indexFile,
                    std::vector<int64_t>& offsets, int64_t maxRecords, int64_t namesWanted, const MappedFile* pages,
                    const PartFirstLines& sinks);

}  // namespace vex
