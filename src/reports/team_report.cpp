/*
 * Streams team records from the data file into a report, one at a time, so no list of teams is
 * held. Each record passes through the name fallback, then the detail choice, and its finisher
 * through FormatFinisher, which turns the parsed notation into text. An exception before the
 * closing call drops the output.
 */
#include "reports/team_report.h"

#include "database/category_table.h"
#include "database/finisher_notation.h"
#include "database/move_list.h"
#include "database/record_fields.h"
#include "database/record_index.h"
#include "reports/report_common.h"

namespace vex {

namespace {

// Tab ends the line first if over 10 characters are on it; a 9-character label and colon gets one
// blank.
constexpr int32_t kValueColumn = 11;

// A null member adds nothing, so an uncredited move stands alone.
void AppendCredit(std::string& text, const std::string* member) {
  if (member) text.append(" (").append(*member).append(")");
}

}  // namespace

std::string FormatFinisher(const Database& db, const TeamRecord& team) {
  FinisherNotation finisher = ParseFinisher(team.finisher);
  if (finisher.kind != FinisherKind::DoubleTeam) return finisher.name;
  const MoveCredits credits = CreditedMembers(finisher, team.firstMember, team.secondMember);
  std::string text(MoveName(db, finisher.firstMove));
  AppendCredit(text, credits.firstMoveBy);
  text.append(" -> ");
  // The second part is either a move reference, looked up by number, or literal text.
  if (SecondPartIsMove(finisher, db.moveCount)) {
    text.append(MoveName(db, finisher.secondMove));
  } else {
    text.append(StripLeadingArticle(finisher.secondPart));
  }
  AppendCredit(text, credits.secondMoveBy);
  return text;
}

void WriteTeamReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format) {
  std::string teamFile = FindDataFile(db.root, std::string(InfoOf(Category::Teams).recordFile));
  GroupFile teams = OpenGroupFile(teamFile, ShownName(db.root, teamFile));
  ReportWriter writer(path, format);
  TeamRecord team;
  while (ReadTeamRecord(teams, team)) {
    // Stored back in the record so that the underline below matches the substituted name.
    if (team.name.empty()) team.name = team.firstMember + " and " + team.secondMember;
    Write(writer, team.name);
    EndLine(writer);
    // Also skips the blank separator line, so names follow on consecutive lines.
    if (detail == 0) continue;
    WriteUnderline(writer, team.name);
    Write(writer, FieldOf(kTeamFields, "first_member").label);
    Write(writer, ":");
    Tab(writer, kValueColumn);
    Write(writer, team.firstMember);
    EndLine(writer);
    Write(writer, FieldOf(kTeamFields, "second_member").label);
    Write(writer, ":");
    Tab(writer, kValueColumn);
    Write(writer, team.secondMember);
    EndLine(writer);
    if (!team.finisher.empty()) {
      Write(writer, FieldOf(kTeamFields, "finisher").label);
      Write(writer, ":");
      Tab(writer, kValueColumn);
      Write(writer, FormatFinisher(db, team));
      EndLine(writer);
    }
    EndLine(writer);
  }
  CloseGroupReport(writer, teams);
}

}  // namespace vex
