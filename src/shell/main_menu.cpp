#include "shell/main_menu.h"

namespace vex {

namespace {

// The main menu in its stored form: the header record, then one record per
// element (row, column, text, type, initial value, help topic). The result keys are
// the categories' menu keys in table order, then Quit's.
constexpr std::string_view kMainMenu =
    "17,66,2,13,9,wmadtsq,\"\",ringside.hlp\n"
    "12,21,\"Q&uick Reference\",-2,\"\",-1\n"
    "7,20,&Wrestlers,-1,\"\",-1\n"
    "7,34,&Moves,-1,\"\",-1\n"
    "7,44,M&anagers,-1,\"\",-1\n"
    "7,57,&Dives,-1,\"\",-1\n"
    "9,20,\"&Tag Teams\",-1,\"\",-1\n"
    "9,34,&Stables,-1,\"\",-1\n"
    "12,58,&Quit,-1,\"\",-1\n"
    "4,21,\"Please select a cross-reference to generate.\",-3,\"\",-1\n";

}  // namespace

std::string_view MainMenuDefinitionText() { return kMainMenu; }

const DialogDefinition& MainMenuDefinition() {
  static const DialogDefinition menu = ParseDialogDefinition(kMainMenu);
  return menu;
}

}  // namespace vex
