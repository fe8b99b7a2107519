/*
 * Exercises AcceptInput, which passes decoded events through an InputGate and puts what the
 * program may see on a queue. Each test fills a DecodedInput, hands it over with an empty queue,
 * then checks the queue, the suspend or beep result, or the ProgramExit thrown. The first two
 * tests run both with the screen showing and with the notice up in its place.
 */
#include "terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "system/errors.h"

namespace vex {
namespace {

using Kind = InputEvent::Kind;

InputEvent Key(std::string key) { return InputEvent{Kind::Key, std::move(key), 0, 0, 0}; }
InputEvent Mouse(Kind kind, int row, int column) { return InputEvent{kind, "", row, column, 0}; }

// An event as a printable tuple, so that a failure shows what arrived.
using Seen = std::tuple<Kind, std::string, int, int>;
// The fifth field of InputEvent is left out, so these tests say nothing about its value.
std::vector<Seen> Project(const std::deque<InputEvent>& queue) {
  std::vector<Seen> seen;
  seen.reserve(queue.size());
  for (const InputEvent& e : queue) seen.emplace_back(e.kind, e.key, e.row, e.column);
  return seen;
}

// The screen sits 3 rows down and 10 columns in; the suspend key is Ctrl+Z.
TEST(TerminalInput, WhatReachesTheProgram) {
  struct Case {
    const char* what;
    std::vector<InputEvent> events;
    std::vector<Seen> queued;
    // False puts the notice up instead of the screen, which changes what may be queued.
    bool fits;
    bool suspend;
  } cases[] = {
      {"keys pass; mouse cells move to the screen's, clamped to it",
       {Key("a"), Mouse(Kind::MousePress, 4, 11), Mouse(Kind::MouseRelease, 30, 95)},
       {{Kind::Key, "a", 0, 0}, {Kind::MousePress, "", 1, 1}, {Kind::MouseRelease, "", 25, 80}},
       true, false},
      {"a press beside the screen hits nothing; a move there is clamped to its edge",
       {Mouse(Kind::MousePress, 2, 11), Mouse(Kind::MouseMove, 4, 5)},
       {{Kind::MouseMove, "", 1, 1}},
       true, false},
      {"the suspend key goes, and what came after it but a release",
       {Key("x"), Key("\x1a"), Key("\x1a"), Key("y"), Mouse(Kind::MousePress, 5, 15), Mouse(Kind::MouseRelease, 5, 15)},
       {{Kind::Key, "x", 0, 0}, {Kind::MouseRelease, "", 2, 5}},
       true, true},
      {"the notice takes neither keys nor presses, only releases",
       {Key("a"), Mouse(Kind::MousePress, 5, 15), Mouse(Kind::MouseMove, 5, 15), Mouse(Kind::MouseRelease, 5, 15)},
       {{Kind::MouseRelease, "", 2, 5}},
       false, false},
      {"the suspend key still suspends under the notice", {Key("\x1a")}, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedInput decoded;
    decoded.events = c.events;
    std::deque<InputEvent> queue;
    // The offsets are subtracted before clamping: a release at 30, 95 becomes 27, 85 and is then
    // held to 25, 80, while a press at 5, 15 becomes 2, 5.
    const AcceptedInput accepted = AcceptInput(InputGate{3, 10, c.fits, "\x1a"}, decoded, queue);
    EXPECT_EQ(Project(queue), c.queued);
    EXPECT_EQ(accepted.suspend, c.suspend);
  }
}

TEST(TerminalInput, RefusedCharactersBeepOnlyWhileTheScreenShows) {
  for (bool fits : {true, false}) {
    DecodedInput decoded;
    // No events go with the count, so a beep can only come from the refused characters.
    decoded.refused = 2;
    std::deque<InputEvent> queue;
    EXPECT_EQ(AcceptInput(InputGate{0, 0, fits, ""}, decoded, queue).beep, fits);
  }
}

// The notice's way out: q (either case) ends with status 0, Ctrl+C with 130, and
// nothing queued before it is left for anyone.
TEST(TerminalInput, TheNoticeEndsOnQOrCtrlC) {
  for (auto [key, status] : {std::pair{"q", 0}, std::pair{"Q", 0}, std::pair{"\x03", 130}}) {
    DecodedInput decoded;
    decoded.events = {Mouse(Kind::MouseRelease, 1, 1), Key(key), Key("z")};
    // Declared outside the try block so that it can still be inspected after the throw.
    std::deque<InputEvent> queue;
    try {
      AcceptInput(InputGate{0, 0, false, ""}, decoded, queue);
      ADD_FAILURE() << "no exit for " << testing::PrintToString(std::string(key));
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, status);
    }
    // The release ahead of the key would normally be queued even under the notice, so an empty
    // queue shows that the exit discards it.
    EXPECT_TRUE(queue.empty());
  }
}

}  // namespace
}  // namespace vex
