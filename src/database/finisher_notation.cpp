/*
 * Splits a team's finisher text into its parts and works out which member performs each move.
 * CreditedMembers relies on CreditOf, which looks only at the code ParseFinisher stored. A named
 * finisher has no code, so it credits nobody.
 */
#include "database/finisher_notation.h"

#include "system/text_reader.h"

namespace vex {

namespace {

// Without a slash, find returns npos and substr keeps the whole text.
std::string_view UpToSlash(std::string_view text) { return text.substr(0, text.find('/')); }

}  // namespace

FinisherNotation ParseFinisher(std::string_view text) {
  FinisherNotation finisher;
  if (text.empty()) return finisher;
  if (text[0] == '!') {
    size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
      finisher.kind = FinisherKind::Named;
      finisher.name.assign(UpToSlash(text.substr(1)));
      return finisher;
    }
    finisher.kind = FinisherKind::DoubleTeam;
    // "!12-34/HoAn" gives first move 12, second part "34" and code "HoAn".
    finisher.firstMove = ParseNumber(text.substr(1, dash - 1));
    std::string_view rest = text.substr(dash + 1);
    size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
      finisher.secondPart.assign(rest.substr(0, slash));
      finisher.code.assign(rest.substr(slash + 1));
    } else {
      finisher.secondPart.assign(rest);
    }
    finisher.secondMove = ParseNumber(finisher.secondPart);
    return finisher;
  }
  finisher.kind = FinisherKind::Named;
  finisher.name.assign(UpToSlash(text[0] == '&' ? text.substr(1) : text));
  return finisher;
}

FinisherCredit CreditOf(const FinisherNotation& finisher, std::string_view firstMember) {
  if (finisher.code.empty()) return FinisherCredit::Nobody;
  std::string_view head = firstMember.substr(0, 2);
  // The length test keeps size() - 2 from wrapping round, which would make substr throw. Short
  // names overlap: "Abe" expects "Abbe", "X" expects "XX".
  std::string_view tail = firstMember.size() < 2 ? firstMember : firstMember.substr(firstMember.size() - 2);
  std::string expected;
  expected.append(head).append(tail);
  return finisher.code == expected ? FinisherCredit::SecondMemberFirst : FinisherCredit::FirstMemberFirst;
}

MoveCredits CreditedMembers(const FinisherNotation& finisher, const std::string& firstMember,
                            const std::string& secondMember) {
  switch (CreditOf(finisher, firstMember)) {
    case FinisherCredit::Nobody: break;
    // The result points at the caller's strings, so they must outlive it.
    case FinisherCredit::SecondMemberFirst: return {&secondMember, &firstMember};
    case FinisherCredit::FirstMemberFirst: return {&firstMember, &secondMember};
  }
  return {};
}

}  // namespace vex
