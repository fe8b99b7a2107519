#include "reports/wrestler_report.h"

#include <array>

#include "database/wrestler_record.h"
#include "reports/report_common.h"

namespace vex {

namespace {

constexpr int32_t kValueColumn = 21;
constexpr int32_t kPushColumn = 34;
constexpr int32_t kCharismaColumn = 50;
constexpr int32_t kRightMargin = 80;

void Labelled(ReportWriter& writer, std::string_view label) {
  Write(writer, label);
  Tab(writer, kValueColumn);
}

void LabelledLine(ReportWriter& writer, std::string_view label, std::string_view value) {
  Labelled(writer, label);
  Write(writer, value);
  EndLine(writer);
}

std::string StylesText(const WrestlerRecord& record) {
  std::string text;
  for (int i = 0; i < kStyleCount; ++i) {
    if (record.styles[static_cast<size_t>(i)]) text.append(kStyleNames[static_cast<size_t>(i)]).append(", ");
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.pop_back();
  return text;
}

// The names the wrestler entries refer to.
struct ReferencedNames {
  NameTable moves;
  NameTable dives;
  NameTable managers;
};

void WriteEntry(ReportWriter& writer, const ReferencedNames& lists, const WrestlerRecord& record,
                std::vector<std::string_view>& names) {
  Write(writer, record.name);
  EndLine(writer);
  WriteUnderline(writer, record.name);

  Write(writer, "Work Rate: ");
  Write(writer, record.workRate);
  Tab(writer, kValueColumn);
  Write(writer, "Push: ");
  Write(writer, record.push);
  Tab(writer, kPushColumn);
  Write(writer, "Stamina: ");
  Write(writer, record.stamina);
  Tab(writer, kCharismaColumn);
  Write(writer, "Charisma: ");
  Write(writer, record.charisma);
  EndLine(writer);

  LabelledLine(writer, "Sex:", record.female ? "Female" : "Male");
  if (!record.nickname.empty()) LabelledLine(writer, "Nickname:", record.nickname);
  if (!record.hometown.empty()) LabelledLine(writer, "Hometown: ", record.hometown);
  LabelledLine(writer, "Height: ", record.height);
  if (record.weightIsClass) {
    LabelledLine(writer, "Weight Class: ", record.weight);
  } else {
    Labelled(writer, "Weight: ");
    Write(writer, record.weight);
    Write(writer, " lbs");
    EndLine(writer);
  }
  LabelledLine(writer, "Styles: ", StylesText(record));

  Labelled(writer, "Moves:");
  names.clear();
  for (uint32_t move : record.moveSet) {
    if (move != 0) names.push_back(NameIn(lists.moves, move));
  }
  WrapList(writer, names);
  EndLine(writer);

  Labelled(writer, "Finisher: ");
  Write(writer, record.finisherName);
  if (record.finisherIsSubmission) Write(writer, " (submission move)");
  EndLine(writer);

  Labelled(writer, "Counters: ");
  Write(writer, record.finisherCounters[0] != 0 ? NameIn(lists.moves, record.finisherCounters[0]) : "block");
  for (size_t i = 1; i < record.finisherCounters.size(); ++i) {
    if (record.finisherCounters[i] == 0) continue;
    Write(writer, ", ");
    Write(writer, NameIn(lists.moves, record.finisherCounters[i]));
  }
  EndLine(writer);

  if (record.similarMove != 0) {
    std::string_view similar = NameIn(lists.moves, record.similarMove);
    if (!SameWhenFolded(record.finisherName, similar)) LabelledLine(writer, "Similar To:", similar);
  }
  if (record.setupMove != 0) LabelledLine(writer, "Setup Move: ", NameIn(lists.moves, record.setupMove));
  if (record.secondaryFinisher != 0) LabelledLine(writer, "Secondary Finisher: ", NameIn(lists.moves, record.secondaryFinisher));

  names.clear();
  for (uint32_t dive : record.dives) {
    if (dive != 0) names.push_back(NameIn(lists.dives, dive));
  }
  if (!names.empty()) {
    Labelled(writer, "Dives:");
    WrapList(writer, names);
    EndLine(writer);
  }

  switch (record.specialItemKind) {
    case SpecialItemKind::None: break;
    case SpecialItemKind::ForeignObject: LabelledLine(writer, "Foreign Object: ", record.specialItem); break;
    case SpecialItemKind::SpecialDive: LabelledLine(writer, "Special Dive: ", record.specialItem); break;
  }

  bool anyManager = false;
  for (uint32_t manager : record.managers) anyManager = anyManager || manager != 0;
  if (anyManager) {
    Labelled(writer, "Managers: ");
    bool first = true;
    for (uint32_t manager : record.managers) {
      if (manager == 0) continue;
      if (!first) Write(writer, ", ");
      Write(writer, NameIn(lists.managers, manager));
      first = false;
    }
    EndLine(writer);
  }
  EndLine(writer);
}

}  // namespace

void WrapList(ReportWriter& writer, const std::vector<std::string_view>& names) {
  // c is the column where the next name will start; the ", " before a name is
  // written before the fit test, so a broken line ends with it.
  int64_t c = kValueColumn;
  bool first = true;
  for (std::string_view name : names) {
    if (!first) Write(writer, ", ");
    first = false;
    int64_t length = static_cast<int64_t>(name.size());
    if (length + c + 2 > kRightMargin) {
      EndLine(writer);
      c = 1;
    }
    if (c == 1) {
      Tab(writer, kValueColumn);
      c = kValueColumn;
    }
    Write(writer, name);
    c += length + 2;
  }
}

namespace {

constexpr std::array<unsigned char, 256> kFolded = [] {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) table[static_cast<size_t>(b)] = static_cast<unsigned char>(b);
  for (int b = 'A'; b <= 'Z'; ++b) table[static_cast<size_t>(b)] = static_cast<unsigned char>(b - 'A' + 'a');
  const unsigned char capitals[] = {0x8E, 0x99, 0x9A, 0x90, 0xA5, 0x8F, 0x80};  // Ä Ö Ü É Ñ Å Ç
  const unsigned char smalls[] = {0x84, 0x94, 0x81, 0x82, 0xA4, 0x86, 0x87};    // ä ö ü é ñ å ç
  for (size_t i = 0; i < 7; ++i) table[capitals[i]] = smalls[i];
  return table;
}();

}  // namespace

bool SameWhenFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (kFolded[static_cast<unsigned char>(a[i])] != kFolded[static_cast<unsigned char>(b[i])]) return false;
  }
  return true;
}

void WriteWrestlerReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format) {
  RecordReader records = OpenReportRecords(db, db.wrestlerFile, db.wrestlers);
  ReportWriter writer(path, format);
  const NameList& list = db.wrestlers;
  ReferencedNames lists;
  if (detail != 0) lists = {BuildNameTable(db.moves), BuildNameTable(db.dives), BuildNameTable(db.managers)};
  WrestlerRecord record;
  std::vector<std::string_view> names;
  names.reserve(50);
  for (int32_t k = 1; k <= list.count; ++k) {
    int32_t r = list.recordOf[static_cast<size_t>(k)];
    // The records come in name order, scattered over the file: start loading the
    // ones a few entries ahead while this one is written.
    PrefetchOffset(list, k + 16);
    if (k + 4 <= list.count) PrefetchRecord(records, list.recordOf[static_cast<size_t>(k + 4)]);
    if (detail == 0) {
      // The name line only: the rest of the record shows nowhere in a Quick Reference.
      Write(writer, ReadWrestlerName(records, r));
      EndLine(writer);
      continue;
    }
    ReadWrestlerRecord(records, r, record);
    WriteEntry(writer, lists, record, names);
  }
  CloseReport(writer);
}

}  // namespace vex
