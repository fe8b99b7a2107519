// The finisher notation of a tag team: ParseFinisher, CreditOf and the report's
// FormatFinisher against a move list. The input's first byte sizes the move list;
// then come the first member's name, the second member's name and the finisher
// text, separated by line ends (the record's lines cannot hold one).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/finisher_notation.h"
#include "database/name_list.h"
#include "harness.h"
#include "reports/team_report.h"

namespace {

using vex::fuzz::Check;

// A move list of n moves named "m1" ... "mn", some of them with an article.
vex::Database MovesOnly(int n) {
  vex::Database db;
  db.moveCount = n;
  vex::NameList& list = db.moves;
  list.count = n;
  list.offsets.assign(static_cast<size_t>(n) + 3, 0);
  std::vector<std::string> names(static_cast<size_t>(n) + 3);
  list.recordOf.assign(static_cast<size_t>(n) + 3, 0);
  for (int r = 1; r <= n; ++r) {
    names[static_cast<size_t>(r)] = (r % 3 == 0 ? "the m" : "m") + std::to_string(r);
    list.recordOf[static_cast<size_t>(r)] = r;
  }
  list.names = vex::NameBlock(names);
  vex::SortByName(list);
  vex::BuildPositions(list);
  return db;
}

std::string_view NextLine(std::string_view& rest) {
  size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static vex::Database lists[4] = {MovesOnly(0), MovesOnly(3), MovesOnly(40), MovesOnly(250)};
  const vex::Database& db = lists[data[0] % 4];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  vex::TeamRecord team;
  team.firstMember = std::string(NextLine(rest));
  team.secondMember = std::string(NextLine(rest));
  team.finisher = std::string(rest);

  vex::FinisherNotation f = vex::ParseFinisher(team.finisher);
  const std::string_view text = team.finisher;
  switch (f.kind) {
    case vex::FinisherKind::None:
      Check(text.empty(), "a finisher text that is not empty parsed as none");
      break;
    case vex::FinisherKind::Named:
      Check(!text.empty(), "an empty finisher text parsed as named");
      Check(f.name.find('/') == std::string::npos, "a named finisher kept a '/'");
      Check(text.find(f.name) != std::string_view::npos, "a named finisher is not part of its text");
      break;
    case vex::FinisherKind::DoubleTeam:
      Check(text[0] == '!' && text.find('-') != std::string_view::npos, "a double-team finisher without '!' and '-'");
      Check(f.secondPart.find('/') == std::string::npos, "the second part of a double-team finisher kept a '/'");
      break;
  }
  vex::FinisherCredit credit = vex::CreditOf(f, team.firstMember);
  Check(f.code.empty() == (credit == vex::FinisherCredit::Nobody), "credit given without a code, or none with one");

  std::string shown = vex::FormatFinisher(db, team);
  if (f.kind == vex::FinisherKind::DoubleTeam) {
    Check(shown.find(" -> ") != std::string::npos, "a double-team finisher shown without its arrow");
  } else {
    Check(shown == f.name, "a named finisher shown as something else");
  }
  return 0;
}
