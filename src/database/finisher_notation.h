#pragma once
// The finisher notation of a tag team (line 4 of its record), decided by its first
// character:
//   "!" first "-" second ["/" code]  a double-team finisher of two moves
//   "&" name ["/" ignored]           a named finisher
//   name ["/" ignored]               a named finisher
// A "!" text without a "-" is a named finisher: the text after the "!" up to the
// first "/".
#include <cstdint>
#include <string>
#include <string_view>

namespace vex {

enum class FinisherKind { None, Named, DoubleTeam };

struct FinisherNotation {
  FinisherKind kind = FinisherKind::None;
  std::string name;        // Named: the text shown
  int64_t firstMove = 0;   // DoubleTeam: the first move's record number (0 when it has no number)
  std::string secondPart;  // DoubleTeam: the text after the "-" up to the code
  int64_t secondMove = 0;  // DoubleTeam: the leading number of secondPart (0 when none)
  std::string code;        // DoubleTeam: the text after the "/", empty when absent
};

// Who performs each move of a double-team finisher.
enum class FinisherCredit {
  Nobody,               // no code
  SecondMemberFirst,    // the code names the first member: first move by the second member, second by the first
  FirstMemberFirst,     // any other code: first move by the first member, second by the second
};

FinisherNotation ParseFinisher(std::string_view text);
// The credit of a double-team finisher for the team's first member's name: the code
// is compared, exactly, with the name's first two characters followed by its last two
// (each the whole name when it is shorter than two characters).
FinisherCredit CreditOf(const FinisherNotation& finisher, std::string_view firstMember);

// The member who performs each move of a double-team finisher: one of the two names
// passed in, or nullptr for both when the finisher credits nobody.
struct MoveCredits {
  const std::string* firstMoveBy = nullptr;
  const std::string* secondMoveBy = nullptr;
};
MoveCredits CreditedMembers(const FinisherNotation& finisher, const std::string& firstMember,
                            const std::string& secondMember);

// Whether the second part of a double-team finisher names a move: its leading number
// lies between 1 and the move count. Otherwise it is the free-text name of the move.
inline bool SecondPartIsMove(const FinisherNotation& finisher, int64_t moveCount) {
  return finisher.secondMove >= 1 && finisher.secondMove <= moveCount;
}

}  // namespace vex
