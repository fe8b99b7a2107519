/*
 * Walks a text file of records from front to back, keeping the position and both counts in one
 * GroupFile. OpenGroupFile has to come first, since it leaves the position just behind the header
 * count. The record readers then move it on, and raise `read` only for a record whose needed lines
 * were all there. Once they return false, ShortfallOf compares `read` with `count` to tell a
 * finished file from one that ended early.
 */
#include "database/team_stable_records.h"

#include "system/errors.h"

namespace vex {

int64_t SkipRecordLines(TextReader& text, int64_t n) {
  const size_t start = text.pos;
  const int64_t passed = SkipLines(text, n);
  // The byte before the position is looked at only when lines are lacking and the position has
  // moved within the text, so the index below is in range.
  if (passed == n || text.pos == start || text.pos > text.text.size()) return passed;
  const char last = text.text[text.pos - 1];
  // With "a", CR LF, "b" left and 6 lines asked for, one ended line is passed and the last byte is
  // "b": the result is 2, not 1.
  return last == '\r' || last == '\n' ? passed : passed + 1;
}

GroupFile OpenGroupFile(const std::string& path, const std::string& shownAs) {
  GroupFile group;
  group.shownAs = shownAs;
  group.file = MappedFile::Open(path, shownAs);
  group.text = TextReader{group.file.bytes(), 0};
  if (AtTextEnd(group.text)) throw DataError(shownAs + ": empty file, no record count");
  bool ok = false;
  group.count = ReadNumber(group.text, &ok);
  if (!ok) throw DataError(shownAs + ": the first line holds no record count");
  if (group.count < 0) throw DataError(shownAs + ": negative record count " + std::to_string(group.count));
  return group;
}

namespace {

// A line that is there (the text has not ended) is read into `out`.
bool ReadPresentLine(TextReader& text, std::string& out) {
  if (AtTextEnd(text)) return false;
  out.assign(ReadLine(text));
  return true;
}

// Only the end of the text gives false; a line that holds no number is not told apart here.
bool ReadPresentNumber(TextReader& text, int64_t& out) {
  if (AtTextEnd(text)) return false;
  out = ReadNumber(text);
  return true;
}

}  // namespace

bool ReadTeamRecord(GroupFile& file, TeamRecord& record) {
  if (file.read >= file.count) return false;
  TextReader& text = file.text;
  if (!ReadPresentLine(text, record.firstMember) || !ReadPresentLine(text, record.secondMember) ||
      !ReadPresentLine(text, record.name) || !ReadPresentLine(text, record.finisher)) {
    return false;
  }
  // Lines 5 to 10 are not used: a file that ends among them still holds the record.
  file.lastShort = SkipRecordLines(text, kTeamLines - 4) < kTeamLines - 4;
  // Counted only here, so a record cut off in its first four lines leaves `read` below `count`.
  ++file.read;
  return true;
}

bool ReadStableRecord(GroupFile& file, StableRecord& record) {
  if (file.read >= file.count) return false;
  TextReader& text = file.text;
  if (!ReadPresentLine(text, record.name)) return false;
  int64_t members = 0;
  if (!ReadPresentNumber(text, members)) return false;
  // The caller may pass the same record again, and without this the previous stable's members
  // would stay in front.
  record.members.clear();
  // A count of zero or less goes straight on to the managers. Nothing is reserved from the count,
  // so one larger than the file just runs into the end of the text.
  for (int64_t i = 0; i < members; ++i) {
    int64_t member = 0;
    if (!ReadPresentNumber(text, member)) return false;
    record.members.push_back(member);
  }
  for (int64_t& manager : record.managers) {
    if (!ReadPresentNumber(text, manager)) return false;
  }
  // The lines after the managers are not used: a file that ends among them still holds
  // the record.
  file.lastShort = SkipRecordLines(text, kStableSkippedLines) < kStableSkippedLines;
  ++file.read;
  return true;
}

std::string ShortfallOf(const GroupFile& file) {
  if (file.read >= file.count) return {};
  return file.shownAs + ": ends after " + std::to_string(file.read) + " of " + std::to_string(file.count) + " records";
}

}  // namespace vex
